#!/usr/bin/env bash
# The real vexlo program started without usable icon sheets, or without a
# display: it must print the fatal report on standard error and exit with
# the error's number. The icon sheet cases run on SDL's dummy video driver,
# named on purpose, so they need no display; the last case names no driver
# and has no display, where SDL would fall back to a driver that shows
# nothing.
# Usage: vexlo_startup_failures.sh <vexlo> <folder with the generated sheets>
set -euo pipefail
vexlo=$1
sheets=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect <case name> <exit status> <report start> <text named in the report>
# (the environment comes from $run_env, SDL's dummy driver unless set)
run_env=(SDL_VIDEODRIVER=dummy)
expect() {
  local name=$1 want_status=$2 want_report=$3 want_file=$4 status=0
  (cd "$work/$name" && env "${run_env[@]}" timeout -k 5 20 "$vexlo" >stdout.txt 2>stderr.txt) || status=$?
  local report
  report=$(cat "$work/$name/stderr.txt")
  if [ "$status" -ne "$want_status" ]; then
    echo "FAIL $name: exit status $status, expected $want_status; stderr: $report"
    failures=$((failures + 1))
  elif ! grep -q "^$want_report" <<<"$report" || ! grep -q "$want_file" <<<"$report"; then
    echo "FAIL $name: report was: $report"
    failures=$((failures + 1))
  else
    echo "ok   $name: $report"
  fi
}

mkdir -p "$work/no-second" "$work/no-first" "$work/unreadable"
cp "$sheets/qzicons1.bmp" "$work/no-second/"
cp "$sheets/qzicons2.bmp" "$work/no-first/"
cp "$sheets/qzicons1.bmp" "$work/unreadable/"
printf 'not a bitmap' >"$work/unreadable/qzicons2.bmp"

expect no-second 2 "Aborting due to runtime error 2 (file not found)" qzicons2.bmp
expect no-first 2 "Aborting due to runtime error 2 (file not found)" qzicons1.bmp
expect unreadable 3 "Aborting due to runtime error 3 (file I/O error)" qzicons2.bmp

mkdir -p "$work/no-display"
cp "$sheets/qzicons1.bmp" "$sheets/qzicons2.bmp" "$work/no-display/"
run_env=(-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER)
expect no-display 1 "Aborting due to runtime error 1 (graphics window unavailable)" "no display"

passed=$((4 - failures))
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
