#!/usr/bin/env bash
# Installs this build's library (the kestrum component) into a scratch prefix, then builds and runs a tiny
# consumer against it twice: through find_package(Kestrum) and through
# pkg-config.
# Usage: install_consumer_test.sh <build dir> <consumer source dir> <extra compile/link flags>
set -euo pipefail
build=$1
source=$2
flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --component kestrum >/dev/null
failed=0

echo "-- find_package(Kestrum)"
if cmake -S "$source" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" \
      -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log" 2>&1 &&
   cmake --build "$work/cmake-build" >"$work/build.log" 2>&1 &&
   "$work/cmake-build/consumer"; then
  echo "ok   cmake package"
else
  cat "$work/configure.log" "$work/build.log" 2>/dev/null || true
  echo "FAIL cmake package"
  failed=$((failed + 1))
fi

echo "-- pkg-config kestrum"
libdir=$(find "$work/prefix" -name kestrum.pc -printf '%h\n' | head -n 1)
# shellcheck disable=SC2046,SC2086
if PKG_CONFIG_PATH="$libdir" c++ $flags "$source/consumer.cpp" \
      $(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs kestrum) -o "$work/consumer-pc" &&
   "$work/consumer-pc"; then
  echo "ok   pkg-config"
else
  echo "FAIL pkg-config"
  failed=$((failed + 1))
fi

echo "$((2 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
