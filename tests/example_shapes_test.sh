#!/usr/bin/env bash
# The drift example's shape files are the editor's own output: replaying
# examples/shapes/draw-shapes.vxs in Vexlo saves files byte for byte equal
# to those in examples/shapes.
# Usage: example_shapes_test.sh <vexlo-replay> <examples/shapes dir>
set -euo pipefail
replay=$1
shapes=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$replay" "$shapes/draw-shapes.vxs" --dir "$work" >/dev/null
status=0
for expected in "$shapes"/*.poly; do
  name=$(basename "$expected")
  if ! cmp -s "$expected" "$work/$name"; then
    echo "FAIL $name: the replay saved something else (or nothing)"
    status=1
  fi
done
for drawn in "$work"/*.poly; do
  [ -e "$shapes/$(basename "$drawn")" ] || { echo "FAIL $(basename "$drawn") is drawn but not in $shapes"; status=1; }
done
exit $status
