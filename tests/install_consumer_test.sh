#!/usr/bin/env bash
# Installs this build's library (the kestrum component) into a scratch prefix,
# then builds and runs a tiny consumer against it as other projects would:
# through find_package(Kestrum) with no language standard of its own, with an
# older one (the package must raise it to C++20) and with a newer one (the
# package must keep it), and through pkg-config, whose flags must leave the
# standard to the program.
# Usage: install_consumer_test.sh <build dir> <consumer source dir> <extra compile/link flags>
set -euo pipefail
build=$1
source=$2
flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --component kestrum >/dev/null
passed=0
failed=0
pass() { echo "ok   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; failed=$((failed + 1)); }

# Runs a built consumer and checks its answers and the standard it was built
# with: at least C++20, and above it when the build asked for more.
check_run() {
  local name=$1 program=$2 want=$3 output value
  if ! output=$("$program"); then
    echo "$output"
    fail "$name"
    return
  fi
  echo "$output"
  value=$(sed -n 's/^__cplusplus //p' <<<"$output")
  local least=202002
  [ "$want" = newer ] && least=202003
  if [ "${value:-0}" -ge "$least" ]; then
    pass "$name"
  else
    fail "$name (__cplusplus ${value:-missing}, wanted $want)"
  fi
}

# find_package(Kestrum) with CMAKE_CXX_STANDARD unset, 14 and 23.
for standard in none 14 23; do
  name="cmake package, standard $standard"
  dir="$work/cmake-$standard"
  args=(-DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags")
  [ "$standard" != none ] && args+=(-DCMAKE_CXX_STANDARD="$standard")
  if cmake -S "$source" -B "$dir" "${args[@]}" >"$work/configure.log" 2>&1 &&
     cmake --build "$dir" >"$work/build.log" 2>&1; then
    check_run "$name" "$dir/consumer" "$([ "$standard" = 23 ] && echo newer || echo c++20)"
  else
    cat "$work/configure.log" "$work/build.log" 2>/dev/null || true
    fail "$name"
  fi
done

# pkg-config: no -std in its flags; the program's own -std holds.
libdir=$(find "$work/prefix" -name kestrum.pc -printf '%h\n' | head -n 1)
cflags=$(PKG_CONFIG_PATH="$libdir" pkg-config --cflags kestrum)
if [[ " $cflags " == *" -std="* ]]; then
  fail "pkg-config --cflags names no standard (it gives: $cflags)"
else
  pass "pkg-config --cflags names no standard"
fi
for standard in c++20 c++23; do
  # shellcheck disable=SC2046,SC2086
  if PKG_CONFIG_PATH="$libdir" c++ -std=$standard $flags "$source/consumer.cpp" \
        $(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs kestrum) -o "$work/consumer-$standard"; then
    check_run "pkg-config, -std=$standard" "$work/consumer-$standard" "$([ "$standard" = c++23 ] && echo newer || echo c++20)"
  else
    fail "pkg-config, -std=$standard"
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
