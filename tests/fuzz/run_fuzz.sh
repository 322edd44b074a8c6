#!/usr/bin/env bash
# Builds the shape file reader's fuzz target with clang (libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for a bounded
# time, starting from seed files made here from known shape files.
#
#   tests/fuzz/run_fuzz.sh [seconds]      seconds of fuzzing, 60 by default
#
# The build goes to build/fuzz, or to VEXLO_FUZZ_BUILD_DIR when set; the
# corpus grown there is kept for the next run. Exits non-zero when the
# fuzzer finds a crash, a sanitizer report or a broken invariant; the input
# that did it is left in the build folder's fuzz-artifacts/.
set -euo pipefail

seconds=${1:-60}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: $0 [seconds]" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${VEXLO_FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

# clang and its runtime libraries (libFuzzer, the sanitizers) come from
# Debian's clang and libclang-rt-14-dev, which tools/dev installs.
if ! command -v clang++ >/dev/null; then
  echo "run_fuzz.sh: clang++ is missing (Debian packages clang and libclang-rt-14-dev; tools/dev installs them)" >&2
  exit 2
fi

cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXLO_FUZZ=ON -DVEXLO_BENCHMARKS=OFF
cmake --build "$build" --target shape_reader_fuzz -j "$jobs"

# Seeds: the shapes and numbers a shape file is known to hold, made afresh
# each run; the corpus the fuzzer grows lives beside them.
seeds=$build/fuzz-seeds
corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$artifacts"
seed() { printf '%b' "$2" >"$seeds/$1"; }
seed two-vertices ' 12\r\n-7.25\r\n4294901760\r\n 0\r\n 0.1\r\n 30\r\n0\r\n 1\r\n'
seed one-line '10,20,4294901760,0'
seed one-line-crlf '10,20,4294901760,0\r\n'
seed six-numbers '1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n'
seed colours '0,0,-1,1.6\n0,0,&HFFFFFFFF,-1\n0,0,4294967296,2.5\n'
seed doubles ' 0.3333333333333333\r\n 0.3\r\n 1e+020\r\n 1.5e-005\r\n-0\r\n 1.797693134862316e+308\r\n 4.940656458412465e-324\r\n-inf\r\n nan\r\n'
seed bases '&HFF &hff &O17 &17 &B101 &H &8 1d3 1D-2 +3 --1 1.5x\t,,\r\r\n'
seed long-number "$(printf '1%.0s' {1..70}),&B$(printf '1%.0s' {1..70})"
seed sixteen-digits '10000000000000003d33\r\n1e49\r\n9.999999999999999e+048\r\n0.30000000000000004\r\n'
seed blank-tail ' 1\r\n 2\r\n3\r\n 4\r\n\r\n  \t\n'
seed empty ''

dictionary=$build/fuzz-dictionary.txt
printf '%s\n' '"&H"' '"&h"' '"&O"' '"&B"' '"&"' '"e+"' '"e-"' '"d-"' '"D+"' '"."' '","' \
  '"\x0d\x0a"' '"\x0a"' '"\x0d"' '"\x09"' '"inf"' '"nan"' '"-"' '"+"' '"4294967295"' \
  '"4294967296"' '"-2147483648"' '"1e+308"' '"1e-324"' >"$dictionary"

# The fuzzer's progress goes to a log; its end is shown, all of it on a finding.
log=$build/fuzz.log
status=0
"$build/bin/shape_reader_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -dict="$dictionary" -artifact_prefix="$artifacts/" \
  "$corpus" "$seeds" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "run_fuzz.sh: the fuzzer found a fault (status $status); the input is in $artifacts" >&2
  exit "$status"
fi
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$log" || tail -n 5 "$log"
echo "run_fuzz.sh: ${seconds} s of fuzzing, nothing found"
