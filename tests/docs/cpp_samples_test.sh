#!/usr/bin/env bash
# Compiles and runs every C++ sample of the README and docs/*.md against the
# installed Kestrum, as a reader would use it: the build's kestrum component
# installed into a scratch prefix, each sample built with pkg-config's flags
# and -std=c++20, then run in a folder holding the example shapes
# (examples/shapes/*.poly), where it must end with status 0.
#
# A ```cpp block is a sample. One with a main function is a whole program;
# any other is the body of main, its #include lines put before it. A sample
# whose first line is "// Continues the sample above." is added to the one
# before it on the same page. A sample whose first line starts with
# "// Partial:" is deliberately incomplete and only listed (the rest of that
# line says what it lacks).
#
# Usage: cpp_samples_test.sh <build dir> <source dir> <extra compile/link flags>
set -euo pipefail
build=$1
source=$(realpath "$2")
flags=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" --component kestrum >/dev/null
libdir=$(find "$work/prefix" -name kestrum.pc -printf '%h\n' | head -n 1)
# shellcheck disable=SC2207
kestrum_flags=($(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs kestrum))
mkdir -p "$work/samples" "$work/run"

# Every sample as a file of its own, named by page and line:
# samples/NNN.cpp, with samples/NNN.where holding "page:line".
pages=("$source/README.md" "$source"/docs/*.md)
awk -v out="$work/samples" -v root="$source/" '
  FNR == 1 { fence = 0 }
  /^```/ {
    if (!fence) {
      fence = 1
      lang = substr($0, 4)
      if (lang == "cpp" || lang == "c++") {
        ++n
        name = sprintf("%s/%03d", out, n)
        where = FILENAME
        sub("^" root, "", where)
        print where ":" FNR + 1 > (name ".where")
        close(name ".where")
        printf "" > (name ".cpp")
        inside = 1
      }
    } else {
      fence = 0
      if (inside) close(name ".cpp")
      inside = 0
    }
    next
  }
  inside { print > (name ".cpp") }
' "${pages[@]}"

passed=0
failed=0
partial=0
pass() { echo "ok      $1"; passed=$((passed + 1)); }
fail() { echo "FAIL    $1"; failed=$((failed + 1)); }

# The program for a sample body: its includes first, the rest in main.
as_program() {
  local body=$1
  if grep -Eq '(^|[^[:alnum:]_])int[[:space:]]+main[[:space:]]*\(' "$body"; then
    cat "$body"
    return
  fi
  grep -E '^[[:space:]]*#[[:space:]]*include' "$body" || true
  echo 'int main() {'
  grep -Ev '^[[:space:]]*#[[:space:]]*include' "$body" || true
  echo 'return 0;'
  echo '}'
}

cp "$source"/examples/shapes/*.poly "$work/run/"
programs=()
previous_page=
for sample in "$work"/samples/*.cpp; do
  where=$(cat "${sample%.cpp}.where")
  page=${where%%:*}
  first=$(head -n 1 "$sample")
  if [[ $first == "// Partial:"* ]]; then
    echo "partial $where: ${first#// Partial:}"
    partial=$((partial + 1))
    continue
  fi
  if [[ $first == "// Continues the sample above."* ]]; then
    if [ ${#programs[@]} -eq 0 ] || [ "$page" != "$previous_page" ]; then
      fail "$where continues a sample, but none comes before it on its page"
      continue
    fi
    last=${programs[-1]}
    cat "$sample" >>"$last.body"
    echo " $where" >>"$last.where"
    continue
  fi
  cp "$sample" "$sample.body"
  echo "$where" >"$sample.where"
  programs+=("$sample")
  previous_page=$page
done

for program in "${programs[@]}"; do
  where=$(tr -d '\n' <"$program.where")
  as_program "$program.body" >"$program.full.cpp"
  # shellcheck disable=SC2086
  if ! c++ -std=c++20 -Wall -Wextra $flags "$program.full.cpp" "${kestrum_flags[@]}" -o "$program.bin" \
        >"$program.log" 2>&1; then
    cat -n "$program.full.cpp"
    cat "$program.log"
    fail "$where does not compile"
    continue
  fi
  if (cd "$work/run" && timeout 60 "$program.bin") >"$program.out" 2>&1; then
    pass "$where"
  else
    status=$?
    cat "$program.out"
    fail "$where ends with status $status"
  fi
done

echo "$passed samples compiled and ran, $failed failed, $partial partial (not compiled)"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
