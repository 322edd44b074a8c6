#!/usr/bin/env bash
# The real vexlo program started without usable icon sheets: it must print
# the fatal report on standard error and exit with the error's number.
# Runs on SDL's dummy video driver, so it needs no display.
# Usage: vexlo_startup_failures.sh <vexlo> <folder with the generated sheets>
set -euo pipefail
vexlo=$1
sheets=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect <case name> <exit status> <report start> <file named in the report>
expect() {
  local name=$1 want_status=$2 want_report=$3 want_file=$4 status=0
  (cd "$work/$name" && SDL_VIDEODRIVER=dummy timeout 20 "$vexlo" >stdout.txt 2>stderr.txt) || status=$?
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

passed=$((3 - failures))
echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
