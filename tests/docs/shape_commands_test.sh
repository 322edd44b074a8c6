#!/usr/bin/env bash
# Runs every vexlo-shape command line of the README and docs/*.md on the
# example shapes: each line of a ```sh block that calls vexlo-shape, and each
# `vexlo-shape ...` span of the text that is a whole command (arguments and
# no "…", [optional] parts or placeholders in capitals), in
# page order, in one folder holding examples/shapes/*.poly and the other
# inputs the pages name, made from those shapes: a triangle (tri.poly), a
# shape file with commas (messy.poly), a copy of the star (drawing.poly), an
# SVG and a .svgz of the star, a PNG of the ship, a BMP sprite sheet (the
# editor's icon sheet) and a text file; a path into the repository (such as
# a test's picture) is copied into the folder at the same place. Each must
# end with status 0.
#
# Usage: shape_commands_test.sh <vexlo-shape> <source dir> <folder of the icon sheets>
set -euo pipefail
tool=$(realpath "$1")
source=$(realpath "$2")
sheets=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=$work/run
mkdir -p "$run/bin"
ln -s "$tool" "$run/bin/vexlo-shape"
export PATH="$run/bin:$PATH"

cp "$source"/examples/shapes/*.poly "$run/"
(
  cd "$run"
  printf ' 0\r\n-40\r\n4294967295\r\n 1\r\n 40\r\n 30\r\n4294967295\r\n 0\r\n-40\r\n 30\r\n4294967295\r\n 0\r\n 0\r\n-40\r\n4294967295\r\n 0\r\n' >tri.poly
  tr -d '\r' <star.poly | awk '{ printf "%s%s", $1, (NR % 4 ? "," : "\r\n") }' >messy.poly
  cp star.poly drawing.poly
  printf 'Notes on the star: 12 points, 7 colours.\n' >notes.txt
  vexlo-shape export star.poly --to svg -o logo.svg
  gzip -9 -c logo.svg >icon.svgz
  vexlo-shape render ship.poly -o ship.png --background FF00FF
  cp "$sheets/qzicons1.bmp" sheet.bmp
)

# The command lines, as "page:line<TAB>command".
pages=("$source/README.md" "$source"/docs/*.md)
awk -v root="$source/" '
  function emit(command) {
    where = FILENAME
    sub("^" root, "", where)
    print where ":" FNR "\t" command
  }
  FNR == 1 { fence = 0 }
  /^```/ {
    if (!fence) { fence = 1; shell = substr($0, 4) ~ /^(sh|bash|shell|console)$/ } else { fence = 0; shell = 0 }
    next
  }
  fence && shell {
    line = $0
    sub(/^[[:space:]]*\$?[[:space:]]*/, "", line)
    if (line ~ /^([^[:space:]]*\/)?vexlo-shape([[:space:]]|$)/) emit(line)
    next
  }
  !fence {
    rest = $0
    while (match(rest, /`[^`]*`/)) {
      span = substr(rest, RSTART + 1, RLENGTH - 2)
      rest = substr(rest, RSTART + RLENGTH)
      # A whole command: a subcommand and its arguments, no "…", no
      # [optional] parts, no placeholder in capitals (IN, OUT, FILE).
      if (span ~ /^(\.\/)?vexlo-shape [a-z]+ [^ ]/ && span !~ /…|\.\.\.|\[|(^| )[A-Z][A-Z]+( |$)/) emit(span)
    }
  }
' "${pages[@]}" >"$work/commands"

passed=0
failed=0
while IFS=$'\t' read -r where command; do
  # A path before the program's name (build/…/bin/, ./) is where a reader's
  # build put it; here it is on PATH.
  command=$(sed -E 's#(^|&& |; )[^[:space:]]*/vexlo-shape#\1vexlo-shape#g' <<<"$command")
  # Paths into the repository (a test's picture, docs/…) as from its root:
  # inputs copied into the folder at the same place, outputs' folders made.
  read -ra words <<<"$command"
  for word in "${words[@]}"; do
    [[ $word == */* && $word != -* && $word != /* && $word != *..* ]] || continue
    mkdir -p "$run/$(dirname "$word")"
    if [ -f "$source/$word" ]; then cp "$source/$word" "$run/$word"; fi
  done
  if (cd "$run" && timeout 120 bash -c "$command") >"$work/out" 2>&1 </dev/null; then
    echo "ok   $where: $command"
    passed=$((passed + 1))
  else
    status=$?
    cat "$work/out"
    echo "FAIL $where: $command (status $status)"
    failed=$((failed + 1))
  fi
done <"$work/commands"

echo "$passed command lines ran, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
