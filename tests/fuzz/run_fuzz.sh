#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, starting from
# seed files and a dictionary made here:
#   shape_reader_fuzz    the shape file reader (and writer)
#   shape_check_fuzz     the strict shape text check, held to the reader
#   bmp_fuzz             BMP loading: the header check, SDL2's decoding, the
#                        backdrop's loading and drawing
#   png_fuzz             PNG loading: the check, libpng's decoding, the
#                        backdrop's loading
#   replay_script_fuzz   the replay tool's script reader
#   svg_import_fuzz      SVG import for the shape tool
#
#   tests/fuzz/run_fuzz.sh [seconds] [target...]
#
# seconds: fuzzing time per target, 60 by default; targets: all six by
# default. The build goes to build/fuzz, or to VEXLO_FUZZ_BUILD_DIR when set;
# the corpus each target grows there (fuzz-corpus/TARGET) is kept for the
# next run. Exits non-zero as soon as a target finds a crash, a sanitizer
# report or a broken invariant; the input that did it is left in the build
# folder's fuzz-artifacts/, the whole log is shown.
set -euo pipefail

all_targets=(shape_reader_fuzz shape_check_fuzz bmp_fuzz png_fuzz replay_script_fuzz svg_import_fuzz)
seconds=${1:-60}
[[ $seconds =~ ^[0-9]+$ ]] || { echo "usage: $0 [seconds] [${all_targets[*]}]..." >&2; exit 2; }
shift $(($# > 0 ? 1 : 0))
targets=("$@")
((${#targets[@]} > 0)) || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "run_fuzz.sh: unknown target $t (${all_targets[*]})" >&2; exit 2; }
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${VEXLO_FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=$(nproc 2>/dev/null || echo 2)

# clang and its runtime libraries (libFuzzer, the sanitizers) come from
# Debian's clang and libclang-rt-14-dev, which tools/dev installs.
if ! command -v clang++ >/dev/null; then
  echo "run_fuzz.sh: clang++ is missing (Debian packages clang and libclang-rt-14-dev; tools/dev installs them)" >&2
  exit 2
fi

build_targets=("${targets[@]}")
[[ " ${targets[*]} " == *" bmp_fuzz "* ]] && build_targets+=(bmp_fuzz_seeds)
[[ " ${targets[*]} " == *" png_fuzz "* ]] && build_targets+=(png_fuzz_seeds)
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXLO_FUZZ=ON -DVEXLO_BENCHMARKS=OFF
cmake --build "$build" --target "${build_targets[@]}" -j "$jobs"

artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

# Seeds (made afresh each run) and the dictionary of each target.
seeds_shape_reader_fuzz() {
  local seeds=$1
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
}
dictionary_shape_reader_fuzz() {
  printf '%s\n' '"&H"' '"&h"' '"&O"' '"&B"' '"&"' '"e+"' '"e-"' '"d-"' '"D+"' '"."' '","' \
    '"\x0d\x0a"' '"\x0a"' '"\x0d"' '"\x09"' '"inf"' '"nan"' '"-"' '"+"' '"4294967295"' \
    '"4294967296"' '"-2147483648"' '"1e+308"' '"1e-324"'
}

# The strict check reads the same text as the reader.
seeds_shape_check_fuzz() { seeds_shape_reader_fuzz "$@"; }
dictionary_shape_check_fuzz() { dictionary_shape_reader_fuzz; }

# Small bitmaps of every depth, both orientations, the header versions, both
# run-length compressions and a forged header, written by bmp_fuzz_seeds.
seeds_bmp_fuzz() { "$build/bin/bmp_fuzz_seeds" "$1"; }
dictionary_bmp_fuzz() {
  # "BM"; info header sizes; depths; compressions; run-length escapes; sides
  # at and beyond the limit, negative heights, offsets.
  printf '%s\n' '"BM"' \
    '"\x0c\x00\x00\x00"' '"\x28\x00\x00\x00"' '"\x38\x00\x00\x00"' '"\x40\x00\x00\x00"' \
    '"\x6c\x00\x00\x00"' '"\x7c\x00\x00\x00"' \
    '"\x01\x00"' '"\x02\x00"' '"\x04\x00"' '"\x08\x00"' '"\x10\x00"' '"\x18\x00"' '"\x20\x00"' \
    '"\x01\x00\x00\x00"' '"\x02\x00\x00\x00"' '"\x03\x00\x00\x00"' '"\x00\x00\x00\x00"' \
    '"\x00\x00"' '"\x00\x01"' '"\x00\x02"' '"\x00\x03"' '"\xff"' \
    '"\x00\x40\x00\x00"' '"\x01\x40\x00\x00"' '"\xff\x3f\x00\x00"' '"\x00\xc0\xff\xff"' '"\xff\xff\xff\xff"' \
    '"\x00\x00\x00\x80"' '"\x36\x00\x00\x00"' '"\x36\x04\x00\x00"' '"\x00\x00\xff\x00"' '"\xff\x00\x00\x00"' \
    '"\x00\xf8\x00\x00"' '"\xe0\x07\x00\x00"' '"\x1f\x00\x00\x00"'
}

# Pictures of every colour type, depth and interlacing, with transparency,
# gamma and text chunks, and damaged copies, written by png_fuzz_seeds.
seeds_png_fuzz() { "$build/bin/png_fuzz_seeds" write "$1" >/dev/null; }
dictionary_png_fuzz() {
  # The signature; chunk types; IHDR's depths and colour types; sides at
  # and beyond the limit; zlib headers; the end chunk whole.
  printf '%s\n' '"\x89PNG\x0d\x0a\x1a\x0a"' '"IHDR"' '"PLTE"' '"IDAT"' '"IEND"' '"tRNS"' '"gAMA"' '"iCCP"' \
    '"sRGB"' '"zTXt"' '"tEXt"' '"iTXt"' '"\x00\x00\x00\x0d"' '"\x01\x00"' '"\x02\x00"' '"\x04\x00"' \
    '"\x08\x00"' '"\x10\x00"' '"\x08\x02"' '"\x08\x03"' '"\x08\x04"' '"\x08\x06"' '"\x10\x06"' \
    '"\x00\x00\x40\x00"' '"\x00\x00\x40\x01"' '"\x00\x01\x86\xa0"' '"\x78\x9c"' '"\x78\xda"' '"\x78\x01"' \
    '"\x00\x00\x00\x00IEND\xaeB`\x82"'
}

seeds_replay_script_fuzz() {
  local seeds=$1
  cp "$root"/tools/replay/examples/*.vxs "$seeds"/
  seed() { printf '%b' "$2" >"$seeds/$1"; }
  seed every-command 'wait 2\nframe 5\nclick 1 2\nclick 639 479 both\npointer 3 4 right\noutside\n'\
'hold Q Enter F1 pgdn KpPlus\nrelease Alt 7\nrelease all\npress y\ntype a b # c\ntype-no-enter x\ntype\n'\
'close\nafter 100 press Y\nafter 0 type z\nafter 3600000 pointer 1 2 left\nshot a/b.PNG\nexpect-exit\n# done\n'
  seed faults 'jump\nwait 0\nframe -1\nclick 640 0\npointer 1 2 middle\nhold Ctrl\nafter 5 wait 1\n'\
'after after 1 close\nshot x.gif\nrelease\nwait 1 2\n'
  seed limits 'frame 999998\nclick 1 1\nwait 1\nafter 3600001 close\nwait 9223372036854775807\n'
  seed crlf 'wait 1\r\n\t# tab\r\n  click 5 6 0\r\ntype with cr\r\r\n'
}
dictionary_replay_script_fuzz() {
  local word
  for word in frame wait click hold release press pointer outside type type-no-enter close shot expect-exit \
    after all left right both none Enter PgUp pgdn KpPlus kp- Esc F9 .png .bmp 639 479 1000000 999999 \
    3600000 3600001 9223372036854775807 -9223372036854775808 '#' ' ' '\x09' '\x0d\x0a' '\x0a'; do
    printf '"%s"\n' "$word"
  done
}

seeds_svg_import_fuzz() {
  local seeds=$1 icons=/usr/share/icons/Adwaita/scalable
  seed() { printf '%b' "$2" >"$seeds/$1"; }
  seed shapes '<svg viewBox="0 0 10 10"><g transform="translate(1 2) rotate(30 5 5) scale(2)" stroke="red" opacity=".5">'\
'<line x1="1" y1="2" x2="3" y2="4"/><polyline points="0,0 1,1 2"/><polygon points="0 0 5 0 5 5"/>'\
'<rect x="1" y="1" width="5" height="3" rx="1"/><circle r="3"/><ellipse rx="2" ry="1" fill="#0f0"/></g></svg>'
  seed path '<svg><path style="stroke:rgb(1,2,3);stroke-opacity:50%" d="M0 0L1 1H2V3h1v1l1 1C1 2 3 4 5 6S1 2 3 4'\
'Q1 1 2 2T4 4c1 1 2 2 3 3s1 1 2 2q1 1 2 2t1 1A5 5 30 1 0 9 9a1 1 0 001 1zm-.5.5 1e-3 2E+2z"/></svg>'
  seed skipped '<svg><defs><linearGradient id="g"/></defs><text>a</text><use href="#g"/><image/>'\
'<g transform="skewX(10) skewY(nan)"><path d="M0 0 L1 x"/></g><path stroke="url(#g)" d="M0 0L1 1"/></svg>'
  seed nested '<svg><g><g><g><svg x="1"><g display="none"><path d="M0 0L1 1"/></g></svg></g></g></g></svg>'
  seed references '<svg xmlns:xlink="http://www.w3.org/1999/xlink" viewBox="0 0 20 20"><defs>'\
'<symbol id="s" viewBox="0 0 4 4" preserveAspectRatio="xMaxYMin slice"><rect width="4" height="2" fill="red"/></symbol>'\
'<g id="a"><use xlink:href="#s" x="1" y="1" width="8" height="5"/></g></defs><use href="#a" x="2"/>'\
'<use href="#a" transform="rotate(9)"/><use href="#b"/><use href="#loop" id="loop"/>'\
'<svg x="10%" y="1em" width="50%" height="5" viewBox="0 0 1 1" preserveAspectRatio="none">'\
'<circle cx=".5" cy=".5" r=".5" fill="blue"/><svg viewBox="0 0 0 1"><path d="M0 0H1"/></svg></svg></svg>'
  seed styles '<svg><style type="text/css"><![CDATA[ /* c */ .a { fill : hsl(120, 50%, 25%) } #i.a{stroke:#f008}'\
'g > path, [data-x~="y"] * {fill:rgba(10%,20%,30%,.5) !important} svg path:hover{fill:red} * {stroke-width:2mm}'\
'@media print { path { fill: red } } path + path { display: none }]]></style>'\
'<g class="a b" data-x="x y"><path id="i" class="a" style="fill:hsla(30deg 50% 50% / 40%);font-size:2em"'\
' d="M0 0h1ex v1in"/><path visibility="hidden" d="M0 0H1pc"/><path stroke="currentColor" color="#abcd"'\
' stroke-width="5%" d="M0 0 L1pt 1cm"/></g></svg>'
  seed clips '<svg viewBox="0 0 20 20"><defs><rect id="r" x="2" y="2" width="9" height="9"/></defs>'\
'<clipPath id="c" transform="rotate(10)"><rect x="1" y="1" width="10" height="10"/></clipPath>'\
'<clipPath id="d"><circle cx="8" cy="8" r="6"/><use href="#r" x="1"/></clipPath>'\
'<clipPath id="e" clip-rule="evenodd"><path d="M0 0H20V20H0Z M5 5H15V15H5Z"/></clipPath>'\
'<clipPath id="f" clipPathUnits="objectBoundingBox"><rect width=".5" height=".5"/></clipPath><clipPath id="g"/>'\
'<g clip-path="url(#c)"><rect width="20" height="20" fill="red" clip-path="url(#d)"/>'\
'<path d="M0 5H20M0 0L20 20" stroke="blue" fill="none" clip-path="url(#e)"/></g>'\
'<rect width="3" height="3" clip-path="url(#f)"/><rect width="3" height="3" clip-path="url(#g)"/>'\
'<rect width="3" height="3" fill-rule="evenodd" clip-path="url(#missing)" mask="url(#m)"/></svg>'
  printf '%s' '<svg viewBox="0 0 4 4"><circle cx="2" cy="2" r="2" fill="#0f08"/></svg>' | gzip -9n >"$seeds/small.svgz"
  # A few real icons, when the icon theme is installed.
  local f
  for f in emotes/face-angel-symbolic.svg actions/document-open-symbolic.svg; do
    [ -f "$icons/$f" ] && cp "$icons/$f" "$seeds/$(basename "$f")"
  done
  return 0
}
dictionary_svg_import_fuzz() {
  local word
  for word in '<svg>' '</svg>' '<g>' '</g>' '<path d="' '<rect' '<circle' '<ellipse' '<line' '<polyline' \
    '<polygon' 'points="' 'transform="' 'matrix(' 'translate(' 'scale(' 'rotate(' 'skewX(' 'skewY(' \
    'stroke="' 'fill="' 'style="' 'opacity="' 'stroke-opacity="' 'display="none"' 'currentColor' \
    'url(#' '#abc' 'rgb(' 'none' 'rx="' 'ry="' 'r="' 'width="' 'height="' '/>' \
    M m L l H h V v C c S s Q q T t A a Z z 1e308 -.5.5 001 nan inf '<!DOCTYPE' '<![CDATA[' '&#' \
    '<use href="#' 'xlink:href="#' '<symbol' '<defs>' '<svg x="' 'viewBox="' 'preserveAspectRatio="' 'slice' \
    'xMidYMid' 'xMaxYMax' '<style>' '</style>' '{' '}' ':' ';' '!important' '.' '*' '>' '+' '~' '[' ']' '~=' \
    'class="' 'id="' '@media' 'hsl(' 'hsla(' 'rgba(' '#abcd' 'transparent' 'deg' '%' 'em' 'ex' 'mm' 'cm' 'in' \
    'pt' 'pc' 'px' 'visibility="hidden"' 'fill-rule="evenodd"' 'clip-rule="evenodd"' '<clipPath id="' \
    'clip-path="url(#' 'clipPathUnits="objectBoundingBox"' 'mask="url(#' '\x1f\x8b\x08'; do
    printf '"%s"\n' "${word//\"/\\\"}"
  done
}

status=0
for target in "${targets[@]}"; do
  seeds=$build/fuzz-seeds/$target
  corpus=$build/fuzz-corpus/$target
  rm -rf "$seeds"
  mkdir -p "$seeds" "$corpus"
  "seeds_$target" "$seeds"
  dictionary=$build/fuzz-dictionary-$target.txt
  "dictionary_$target" >"$dictionary"

  # The fuzzer's progress goes to a log; its end is shown, all of it on a finding.
  log=$build/fuzz-$target.log
  "$build/bin/$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -dict="$dictionary" -artifact_prefix="$artifacts/$target-" \
    "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log"
    echo "run_fuzz.sh: $target found a fault (status $status); the input is in $artifacts" >&2
    exit "$status"
  fi
  echo "$target:"
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|Done )' "$log" || tail -n 5 "$log"
done
echo "run_fuzz.sh: ${seconds} s of fuzzing per target (${targets[*]}), nothing found"
