#!/usr/bin/env bash
# The Godot 3 export in Godot 3 itself (Debian's godot3) under a virtual X
# server: for each test sprite, vexlo-shape writes the scene into a small
# project and godot3_check.gd loads it and compares its CollisionPolygon2D
# nodes with its outline on a fine grid.
# Usage: godot3_test.sh VEXLO_SHAPE
set -euo pipefail
tool=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/godot3_check.gd" "$work/"
printf 'config_version=4\n\n[application]\n\nconfig/name="vexlo engine test"\n' >"$work/project.godot"
for sprite in sprite-exact sprite-simplified; do
  "$tool" export "$here/$sprite.poly" --to godot --godot-version 3 -o "$work/$sprite.tscn"
  grep -q "^\[gd_scene format=2\]" "$work/$sprite.tscn"
  # Godot keeps its settings and logs under HOME; a fresh one per run.
  HOME="$work/home" xvfb-run -a godot3 --path "$work" --audio-driver Dummy --video-driver GLES2 \
    -s godot3_check.gd "--scene=res://$sprite.tscn" 2>&1 | tee "$work/out.txt"
  grep -q " 0 disagree" "$work/out.txt" || { echo "godot3_test: $sprite: the scene does not match its outline" >&2; exit 1; }
done
echo "godot3_test: both scenes match their outlines"
