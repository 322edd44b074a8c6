#!/usr/bin/env bash
# Installs this build's library (the kestrum component) into a scratch
# prefix, builds examples/drift against it through find_package(Kestrum), as
# a game would be built, runs it headless and checks its picture.
# Usage: example_drift_test.sh <build dir> <example source dir> <picture checker> <extra compile/link flags>
set -euo pipefail
build=$1
source=$2
checker=$3
flags=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --component kestrum >/dev/null
if ! cmake -S "$source" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
       -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log" 2>&1 ||
   ! cmake --build "$work/build" >"$work/build.log" 2>&1; then
  cat "$work/configure.log" "$work/build.log" 2>/dev/null || true
  echo "FAIL building the example against the installed package"
  exit 1
fi

# No window: SDL is never started in this mode; the dummy driver makes sure
# nothing could reach a display anyway.
SDL_VIDEODRIVER=dummy "$work/build/drift" --frames 90 --shot "$work/drift.png"
"$checker" "$work/drift.png"

# Two long thin bars laid in an X: no vertex of either lies inside the other,
# but their outlines cross, so both light up.
mkdir "$work/bar"
for p in "-50 -3" "50 -3" "50 3" "-50 3" "-50 -3"; do
  set -- $p
  printf '%s\n%s\n4294902015\n0\n' "$1" "$2"
done >"$work/bar/bar.poly"
SDL_VIDEODRIVER=dummy "$work/build/drift" --shapes "$work/bar" --cross --frames 1 --shot "$work/cross.png"
"$checker" --all-lit "$work/cross.png"

# Wrong usage and a missing shape folder are refused with a message.
if "$work/build/drift" --frames 3 >/dev/null 2>&1; then echo "FAIL --frames without --shot accepted"; exit 1; fi
if "$work/build/drift" --frames 3 --shot "$work/x.png" --shapes "$work/none" 2>/dev/null; then
  echo "FAIL a missing shape folder accepted"
  exit 1
fi
echo "ok   example built from the install and its picture checked"
