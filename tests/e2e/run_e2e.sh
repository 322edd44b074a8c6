#!/usr/bin/env bash
# End-to-end tests of the real vexlo program: its window on a virtual X server
# (Xvfb), driven by real input events (xdotool), what it shows read back from
# the X screen by x11_probe. Every wait is for something expected to show,
# with a time bound, never a guessed sleep.
#
# Usage: run_e2e.sh <vexlo> <folder with the icon sheets> <x11_probe> [<folder for failure snapshots>]
# Prints one line per check and "N passed, M failed"; exits non-zero on any
# failure (missing tools included).
set -uo pipefail

vexlo=${1:-}
sheets=${2:-}
probe=${3:-}
snapshots=${4:-}

passed=0
failed=0
work=$(mktemp -d)
xvfb_pid=
vexlo_pid=
vexlo_dir=
win=
scale=1
step_number=0

# Colours of the editor's screen.
black=000000
white=ffffff
grey=c8c8c8
red=ff0000
green=00ff00

# How long anything may take to show, or the program to start or end.
# Generous, for a loaded machine: a wait ends as soon as what it waits for is
# there.
bound_ms=20000
start_bound_s=30

# Microseconds since the epoch.
now_us() {
  echo "${EPOCHREALTIME//[.,]/}"
}

stop_vexlo() {
  if [ -n "$vexlo_pid" ]; then
    kill -KILL "$vexlo_pid" 2>/dev/null
    wait "$vexlo_pid" 2>/dev/null
    vexlo_pid=
  fi
}

stop_x() {
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null
    local i
    for ((i = 0; i < 100; i++)); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  fi
}

cleanup() {
  stop_vexlo
  stop_x
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The time the last step took, when there was one.
took=

pass() {
  echo "ok   $1$took"
  passed=$((passed + 1))
}

# fail <check> <details>: the details go out indented, with the end of
# vexlo's standard error when one is running.
fail() {
  echo "FAIL $1$took"
  [ -n "${2:-}" ] && sed 's/^/     /' <<<"$2"
  if [ -n "$vexlo_dir" ] && [ -s "$vexlo_dir/stderr.txt" ]; then
    echo "     vexlo's standard error (last lines):"
    tail -n 20 "$vexlo_dir/stderr.txt" | sed 's/^/       /'
  fi
  failed=$((failed + 1))
}

# step <check> <command...>: runs the command in this shell (it may set the
# script's variables); its output is shown only when it fails. Returns the
# command's status.
step() {
  local step_name=$1 step_status
  shift
  step_number=$((step_number + 1))
  if [ -n "$snapshots" ]; then
    export VEXLO_E2E_SNAPSHOT="$snapshots/$step_number.ppm"
  fi
  local step_start
  step_start=$(now_us)
  "$@" >"$work/step.out" 2>&1
  step_status=$?
  took=$(printf ' (%d ms)' $((($(now_us) - step_start) / 1000)))
  if [ "$step_status" -eq 0 ]; then
    pass "$step_name"
  else
    fail "$step_name" "$(cat "$work/step.out")"
  fi
  took=
  return "$step_status"
}

# --- The tools --------------------------------------------------------------

missing=()
command -v Xvfb >/dev/null || missing+=("Xvfb (Debian package xvfb)")
command -v xdotool >/dev/null || missing+=("xdotool (Debian package xdotool)")
[ -x "$probe" ] || missing+=("the screen probe program: '$probe'")
[ -x "$vexlo" ] || missing+=("the vexlo program: '$vexlo'")
[ -f "$sheets/qzicons1.bmp" ] && [ -f "$sheets/qzicons2.bmp" ] || missing+=("the icon sheets in '$sheets'")
if ((${#missing[@]} > 0)); then
  fail "end-to-end tests can run" "$(printf 'missing: %s\n' "${missing[@]}")"
  echo "$passed passed, $failed failed"
  exit 1
fi
if [ -n "$snapshots" ]; then
  rm -rf "$snapshots"
  mkdir -p "$snapshots"
fi

# --- The X server -----------------------------------------------------------

# start_x <width> <height>: a fresh Xvfb on a free display among :90..:99,
# waited for until it accepts clients (it writes its display number then).
start_x() {
  local size=$1x$2 n ready deadline
  for n in 90 91 92 93 94 95 96 97 98 99; do
    [ -e "/tmp/.X$n-lock" ] && continue
    ready=$work/xvfb-$n.ready
    : >"$ready"
    # -noreset: by default the server resets when its last client leaves,
    # and a program connecting meanwhile may lose its window to the reset.
    Xvfb ":$n" -displayfd 3 -noreset -screen 0 "${size}x24" -nolisten tcp 3>"$ready" 2>"$work/xvfb-$n.log" &
    xvfb_pid=$!
    deadline=$(($(now_us) + start_bound_s * 1000000))
    while (($(now_us) < deadline)); do
      if [ -s "$ready" ]; then
        export DISPLAY=:$n
        pass "Xvfb $size started on :$n"
        return 0
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.05
    done
    # Taken meanwhile by another server, or too slow: try the next number.
    stop_x
  done
  fail "Xvfb $size started" "no display among :90..:99 could be started; last log:
$(tail -n 5 "$work"/xvfb-*.log 2>/dev/null)"
  return 1
}

# --- The program ------------------------------------------------------------

# exited: whether vexlo has ended (gone, or a zombie waiting to be reaped).
# Its state is read once: the shell may reap it at any moment.
exited() {
  [ -z "$vexlo_pid" ] && return 0
  local stat
  stat=$(cat "/proc/$vexlo_pid/stat" 2>/dev/null) || return 0
  [ -z "$stat" ] && return 0
  [[ ${stat##*) } == Z* ]]
}

# The arguments the next start_vexlo gives vexlo, and the title (a regular
# expression) find_window looks for.
vexlo_args=()
window_name='^Vexlo$'

# start_vexlo <name> [<sheet to leave out>]: starts vexlo in a fresh folder
# holding the icon sheets (a folder already there keeps its files).
start_vexlo() {
  vexlo_dir=$work/$1
  mkdir -p "$vexlo_dir"
  cp "$sheets/qzicons1.bmp" "$sheets/qzicons2.bmp" "$vexlo_dir/"
  [ -n "${2:-}" ] && rm -f "$vexlo_dir/$2"
  win=
  # In a sanitizer build, leaks stay unchecked here: at exit, the X, OpenGL
  # and D-Bus libraries under SDL leave blocks of their own (libdbus does, and
  # a driver unloaded before the check), which are not the editor's. The
  # tests on the scripted device check the editor's own memory for leaks;
  # memory errors are still caught here.
  (cd "$vexlo_dir" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec "$vexlo" "${vexlo_args[@]}") \
    >"$vexlo_dir/stdout.txt" 2>"$vexlo_dir/stderr.txt" &
  vexlo_pid=$!
}

# find_window: waits for vexlo's window: mapped, titled as window_name says, of this
# process (a window of an instance that just ended may linger a moment), and
# showing the editor's palette, so the first frame is on the screen.
find_window() {
  local deadline w
  deadline=$(($(now_us) + start_bound_s * 1000000))
  while (($(now_us) < deadline)); do
    # The title is read as window managers read it (_NET_WM_NAME, UTF-8):
    # xdotool's --name matches the legacy WM_NAME only, in its own locale.
    for w in $(xdotool search --onlyvisible --pid "$vexlo_pid" 2>/dev/null); do
      [[ $(xdotool getwindowname "$w" 2>/dev/null) =~ $window_name ]] || continue
      if "$probe" expect "$w" 0 630,10=$red 630,110=$white >/dev/null 2>&1; then
        win=$w
        return 0
      fi
    done
    if exited; then
      wait "$vexlo_pid"
      echo "vexlo ended with status $? before showing a window"
      vexlo_pid=
      return 1
    fi
    sleep 0.05
  done
  echo "no window of vexlo named $window_name showing the editor within $start_bound_s s; its windows:"
  for w in $(xdotool search --onlyvisible --pid "$vexlo_pid" 2>/dev/null); do
    echo "  $w: \"$(xdotool getwindowname "$w" 2>&1)\", process $(xdotool getwindowpid "$w" 2>&1), $("$probe" geometry "$w" 2>&1)"
  done
  local t
  echo "vexlo's threads (process $vexlo_pid), name and where each waits:"
  for t in "/proc/$vexlo_pid"/task/*; do
    echo "  $(cat "$t/comm" 2>/dev/null) $(cat "$t/wchan" 2>/dev/null)"
  done
  return 1
}

# wait_exit <expected status>: waits for vexlo to end by itself.
wait_exit() {
  local want=$1 deadline status
  deadline=$(($(now_us) + start_bound_s * 1000000))
  while ! exited && (($(now_us) < deadline)); do
    sleep 0.05
  done
  if ! exited; then
    echo "vexlo still runs after $start_bound_s s (state $(cut -d' ' -f3 "/proc/$vexlo_pid/stat" 2>/dev/null)," \
      "waiting in $(cat "/proc/$vexlo_pid/wchan" 2>/dev/null))"
    return 1
  fi
  wait "$vexlo_pid"
  status=$?
  vexlo_pid=
  if [ "$status" -ne "$want" ]; then
    echo "exit status $status, expected $want"
    return 1
  fi
}

running() {
  if exited; then
    echo "vexlo has ended"
    return 1
  fi
}

# --- What the window shows --------------------------------------------------

# shows <condition...>: waits until the window shows all of them (see
# x11_probe.cpp for the conditions; coordinates are the editor's 640 x 480).
shows() {
  "$probe" expect "$win" "$bound_ms" "$@"
}

# The window's size and the picture's scale; the palette's swatches prove the
# editor's frame is on the screen where expected.
window_is() {
  local want_w=$1 want_h=$2 want_scale=$3 geometry w h
  geometry=$("$probe" geometry "$win") || return 1
  read -r _ _ w h <<<"$geometry"
  if [ "$w" -ne "$want_w" ] || [ "$h" -ne "$want_h" ]; then
    echo "window is ${w}x$h, expected ${want_w}x$want_h"
    return 1
  fi
  scale=$want_scale
  shows "scale=$want_scale" 630,10=$red 630,20=$green 630,110=$white 630,100=7878ff
}

# on_picture <condition...>: prints the pixel conditions whose pixel lies on
# the 640 x 480 picture, one a line.
on_picture() {
  local c x y
  for c in "$@"; do
    x=${c%%,*}
    y=${c#*,}
    y=${y%%[=!]*}
    ((x >= 0 && x < 640 && y >= 0 && y < 480)) && echo "$c"
  done
}

# Conditions for the cross-hair centred on (x, y): black centre, white arms 15
# pixels long each way; with "whole", also the black pixels just past the
# arms' ends.
crosshair() {
  local x=$1 y=$2 whole=${3:-} d
  local -a conds=("$x,$y=$black")
  for d in 1 5 15; do
    conds+=("$((x + d)),$y=$white" "$((x - d)),$y=$white" "$x,$((y + d))=$white" "$x,$((y - d))=$white")
  done
  [ -n "$whole" ] && conds+=("$((x + 16)),$y=$black" "$((x - 16)),$y=$black" "$x,$((y + 16))=$black" "$x,$((y - 16))=$black")
  on_picture "${conds[@]}"
}

# The cross-hair's arms all black: no cross-hair at (x, y).
no_crosshair() {
  local x=$1 y=$2 d
  local -a conds=()
  for d in 1 5 15; do
    conds+=("$((x + d)),$y=$black" "$((x - d)),$y=$black" "$x,$((y + d))=$black" "$x,$((y - d))=$black")
  done
  on_picture "${conds[@]}"
}

# point_left_of <y>: the pointer 10 pixels left of the window, level with
# the editor's row y. (SDL keeps a pointer that left clamped to the window's
# edge: an editor that took it for a pointer inside would draw its cross-hair
# at (0, y).)
point_left_of() {
  local wx wy
  read -r wx wy _ <<<"$("$probe" geometry "$win")"
  if ((wx < 10)); then
    echo "the window (at $wx,$wy) leaves no room on its left"
    return 1
  fi
  xdotool mousemove $((wx - 10)) $((wy + $1 * scale))
}

# --- Input ------------------------------------------------------------------

# point_to <x> <y> [<offset>]: the pointer onto the editor's pixel (x, y): the
# window pixel x * scale + offset (any offset below the scale is the same
# editor pixel).
point_to() {
  xdotool mousemove --window "$win" $(($1 * scale + ${3:-0})) $(($2 * scale + ${3:-0}))
}

# click <x> <y>: the pointer to (x, y), seen there; the button pressed until a
# new selected vertex (its green marker) shows at (x, y), then released.
click() {
  local x=$1 y=$2
  point_to "$x" "$y" || return 1
  shows $(crosshair "$x" "$y") || return 1
  xdotool mousedown 1 || return 1
  shows "$((x - 5)),$((y - 5)),$((x + 5)),$((y + 5)):$green:min=8"
  local status=$?
  xdotool mouseup 1
  return "$status"
}

# move_to <x> <y>: the pointer to (x, y) and its cross-hair seen there. Since
# events are handled in order, this also shows that the editor has taken in
# everything sent before.
move_to() {
  point_to "$1" "$2" "${3:-0}" && shows $(crosshair "$1" "$2")
}

# hold <key> <condition...>: the key held down until the window shows the
# conditions, then released. A key must be held across at least one frame:
# holding it until its effect shows needs no guess of how long that is.
hold() {
  local key=$1 status
  shift
  xdotool keydown "$key" || return 1
  shows "$@"
  status=$?
  xdotool keyup "$key"
  return "$status"
}

# type_line <text> <echo x> : types the text, waits until its echo shows on
# the prompt's row, from pixel x on.
type_line() {
  local text=$1 x=$2
  xdotool type --delay 20 "$text" || return 1
  shows "$x,104,$((x + 8 * ${#text} - 1)),111:$grey:min=$((4 * ${#text}))"
}

# --- The main session: draw, close, save, clear, load, quit --------------------

# The triangle, in editor pixels: the shape's origin is the picture's centre
# (320, 240), so these are the shape points (-60, -60), (60, -60), (60, 60).
p0x=260 p0y=180
p1x=380 p1y=180
p2x=380 p2y=300
# Pixels on the segments: p0-p1 (horizontal), p1-p2 (vertical) and the
# closing one p2-p0 (diagonal).
first_two=(300,180=W 320,180=W 340,180=W 380,220=W 380,240=W 380,260=W)
closing=(300,220=W 320,240=W 340,260=W)
# A spot for the pointer that no check looks at.
rest_x=520 rest_y=300

# The segment pixels all in one colour (W in the lists above).
segments() {
  local colour=$1 p
  shift
  for p in "$@"; do echo "${p%=W}=$colour"; done
}

markers() {
  local colour=$1 count=$2 x y
  shift 2
  while (($# >= 2)); do
    x=$1 y=$2
    shift 2
    echo "$((x - 5)),$((y - 5)),$((x + 5)),$((y + 5)):$colour:$count"
  done
}

# The file the triangle saves to: per vertex x, y, colour and pen-up flag,
# each line ended by CR LF; numbers not negative get a leading blank.
expected_triangle() {
  local v
  for v in "-60 -60" " 60 -60" " 60  60" "-60 -60"; do
    printf '%s\r\n%s\r\n4294967295\r\n 0\r\n' "${v:0:3}" "${v:4:3}"
  done
}

# wait_file <path>: waits for the file to appear.
wait_file() {
  local deadline
  deadline=$(($(now_us) + bound_ms * 1000))
  while (($(now_us) < deadline)); do
    [ -f "$1" ] && return 0
    sleep 0.05
  done
  echo "no file $1 after $((bound_ms / 1000)) s"
  ls -la "$(dirname "$1")"
  return 1
}

same_bytes() {
  local got=$1 want=$2
  if ! cmp -s "$got" "$want"; then
    echo "the file differs from the expected bytes"
    echo "expected:"
    od -c "$want" | sed 's/^/  /'
    echo "written:"
    od -c "$got" | sed 's/^/  /'
    return 1
  fi
}

# hold_until_saved <key> <file>: the key held until the file is there.
hold_until_file() {
  local key=$1 file=$2 status
  xdotool keydown "$key" || return 1
  wait_file "$file"
  status=$?
  xdotool keyup "$key"
  return "$status"
}

# enter_dialogue <key>: with the frame loop running (its cross-hair at the
# resting spot), the key held until the editor enters a dialogue: the frame it
# shows then has no cross-hair, since the cross-hair is drawn last in a frame.
enter_dialogue() {
  shows $(crosshair $rest_x $rest_y) && hold "$1" $(no_crosshair $rest_x $rest_y)
}

main_session() {
  local s="scale 2 session"
  start_vexlo main
  step "$s: vexlo shows its window" find_window || return
  step "$s: the window is 1280x960, the picture scaled by 2" window_is 1280 960 2 || return

  step "$s: click at (260,180) adds a vertex there" click $p0x $p0y || return
  step "$s: click at (380,180) adds a vertex there" click $p1x $p1y || return
  step "$s: click at (380,300) adds a vertex there" click $p2x $p2y || return
  step "$s: the pointer moved off the shape" move_to $rest_x $rest_y || return
  step "$s: three vertices: two white segments, markers, no closing segment" \
    shows $(segments $white "${first_two[@]}") $(segments $black "${closing[@]}") \
    $(markers $red min=8 $p0x $p0y $p1x $p1y) $(markers $green min=8 $p2x $p2y) || return

  # Nothing on the prompt's row yet, so the prompt seen later is F2's.
  step "$s: E draws the closing segment" \
    hold e $(segments $white "${first_two[@]}" "${closing[@]}") "0,104,300,111:$grey:max=0" || return

  step "$s: F2 stops the frame loop for a prompt" enter_dialogue F2 || return
  # The prompt must show before anything is typed; when it does not, the
  # typing below still goes to it, so the session goes on.
  step "$s: the prompt 'Please enter file name to save to: ' shows" shows "0,104,279,111:$grey:min=150"
  step "$s: the typed name shows on the prompt" type_line tri.txt 280 || return
  step "$s: Enter saves tri.txt" hold_until_file Return "$vexlo_dir/tri.txt" || return
  expected_triangle >"$work/tri-expected.txt"
  step "$s: tri.txt holds the four vertices, exactly" same_bytes "$vexlo_dir/tri.txt" "$work/tri-expected.txt"
  step "$s: the save is reported on the screen" shows "220,360,419,367:$grey:min=60"

  # N asks; the question shows once N is released, then Y answers.
  step "$s: N stops the frame loop for a question" enter_dialogue n || return
  step "$s: N released: the question 'Are you sure (Y/N)?' shows" shows "240,380,391,387:$grey:min=60" || return
  step "$s: Y empties the shape" \
    hold y $(segments $black "${first_two[@]}" "${closing[@]}") \
    $(markers $red max=0 $p0x $p0y $p1x $p1y $p2x $p2y) $(markers $green max=0 $p0x $p0y $p2x $p2y) \
    "240,380,391,387:$grey:max=0" || return
  step "$s: the editor still runs" running || return

  step "$s: F3 stops the frame loop for a prompt" enter_dialogue F3 || return
  step "$s: the prompt 'Please enter file to load: ' shows" shows "0,104,215,111:$grey:min=100"
  step "$s: the typed name shows on the prompt" type_line tri.txt 216 || return
  step "$s: Enter loads tri.txt: the closed triangle is back" \
    hold Return $(segments $white "${first_two[@]}" "${closing[@]}") $(markers $red min=8 $p1x $p1y) || return

  step "$s: Q asks 'Quit (Y/N)?'" hold q "288,380,375,387:$grey:min=40" || return
  xdotool keydown y
  step "$s: Y quits with exit status 0" wait_exit 0
  xdotool keyup y
}

# --- The pointer: its cross-hair lands on the editor pixel under it ------------

pointer_session() {
  local width=$1 height=$2 s="pointer at scale $3" x y offset=0 i
  start_vexlo "pointer-$3"
  step "$s: vexlo shows its window" find_window || return
  step "$s: the window is ${width}x$height, the picture scaled by $3" window_is "$width" "$height" "$3" || return
  # Inner points with the whole cross-hair, then each edge of the picture.
  local -a points=("100 150 whole" "333 222 whole" "501 301 whole" "0 240" "639 200" "200 0" "320 479")
  for i in "${points[@]}"; do
    read -r x y whole <<<"$i"
    step "$s: pointer on window pixel ($((x * scale + offset)),$((y * scale + offset))): cross-hair centred on ($x,$y)" \
      eval 'point_to $x $y $offset && shows $(crosshair $x $y $whole)' || return
    offset=$(((offset + 1) % scale))
  done
  # Out of the window: the editor reads no pointer and draws the cross-hair
  # at (-1,-1), all of it off the picture: no white left between the status
  # lines and the icons, nor at the top-left corner.
  x=320 y=240
  step "$s: pointer at (320,240)" move_to $x $y || return
  step "$s: pointer out of the window: the cross-hair is gone" \
    eval 'point_left_of $y && shows $(no_crosshair $x $y) 0,92,626,340:$white:max=0 0,0,15,15:$white:max=0' || return
  step "$s: pointer back at (100,100): the cross-hair is back" move_to 100 100 || return
  step "$s: Q asks 'Quit (Y/N)?'" hold q "288,380,375,387:$grey:min=40" || return
  xdotool keydown y
  step "$s: Y quits with exit status 0" wait_exit 0
  xdotool keyup y
}

# --- Started without an icon sheet --------------------------------------------

missing_sheet() {
  local s="without qzicons1.bmp"
  start_vexlo no-sheet qzicons1.bmp
  step "$s: vexlo exits with status 2" wait_exit 2 || return
  local report
  report=$(cat "$vexlo_dir/stderr.txt")
  if grep -q '^Aborting due to runtime error 2 (file not found)' <<<"$report" && grep -q 'qzicons1\.bmp' <<<"$report"; then
    pass "$s: the report names the error and the file: $report"
  else
    fail "$s: the report names the error and the file" "standard error was: $report"
  fi
}

# --- The window's close button ------------------------------------------------

close_button() {
  local s="close button"
  start_vexlo close
  step "$s: vexlo shows its window" find_window || return
  step "$s: the window is 640x480, the picture at scale 1" window_is 640 480 1 || return
  # Keys go to the window under the pointer (there is no window manager).
  step "$s: pointer at (320,240)" move_to 320 240 || return
  step "$s: no question yet" shows "288,380,375,387:$grey:max=0" || return
  step "$s: the close request asks 'Quit (Y/N)?'" \
    eval '"$probe" close "$win" && shows "288,380,375,387:$grey:min=40"' || return
  step "$s: N answers no: the question goes, the editor runs on" \
    eval 'hold n "288,380,375,387:$grey:max=0" && running' || return
  step "$s: a second close request asks again" \
    eval '"$probe" close "$win" && shows "288,380,375,387:$grey:min=40"' || return
  xdotool keydown y
  step "$s: Y quits with exit status 0" wait_exit 0
  xdotool keyup y
}

# --- Files from outside: the command line, drops, and the title ---------------

# le32 <n>: the four bytes of n, little-endian, as printf escapes.
le32() {
  printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255))
}

# write_bmp <path> <width> <height> <RRGGBB>: a 24-bit bitmap of one colour.
write_bmp() {
  local path=$1 w=$2 h=$3 rgb=$4 row_bytes pixel row='' y
  row_bytes=$(((w * 3 + 3) / 4 * 4))
  pixel="\x${rgb:4:2}\x${rgb:2:2}\x${rgb:0:2}"
  for ((y = 0; y < w; y++)); do row+=$pixel; done
  for ((y = w * 3; y < row_bytes; y++)); do row+='\x00'; done
  {
    printf "BM$(le32 $((54 + row_bytes * h)))$(le32 0)$(le32 54)"
    printf "$(le32 40)$(le32 "$w")$(le32 "$h")\x01\x00\x18\x00$(le32 0)$(le32 $((row_bytes * h)))"
    printf "$(le32 2835)$(le32 2835)$(le32 0)$(le32 0)"
    for ((y = 0; y < h; y++)); do printf "$row"; done
  } >"$path"
}

# title_is <title>: waits until the window's title is exactly this.
title_is() {
  local want=$1 got deadline
  deadline=$(($(now_us) + bound_ms * 1000))
  while (($(now_us) < deadline)); do
    got=$(xdotool getwindowname "$win" 2>&1)
    [ "$got" = "$want" ] && return 0
    sleep 0.05
  done
  echo "the title is \"$got\", expected \"$want\""
  return 1
}

# drop <path...>: the files dropped on the window by XDND.
drop() {
  "$probe" drop "$win" "$bound_ms" "$@"
}

files_session() {
  local s="files" dropped="$work/dropped files" em=$'\xe2\x80\x94'
  mkdir -p "$work/files" "$dropped"
  expected_triangle >"$work/files/tri.txt"
  # A square around the centre, in a folder and under a name with a space.
  printf -- '-100\r\n-100\r\n4294967295\r\n 0\r\n 100\r\n-100\r\n4294967295\r\n 0\r\n' >"$dropped/sq 1.txt"
  printf -- ' 100\r\n 100\r\n4294967295\r\n 0\r\n-100\r\n 100\r\n4294967295\r\n 0\r\n' >>"$dropped/sq 1.txt"
  printf -- '-100\r\n-100\r\n4294967295\r\n 0\r\n' >>"$dropped/sq 1.txt"
  # A 40 x 20 backdrop, centred on (320,240): pixels 300..339, 230..249.
  write_bmp "$dropped/blue.bmp" 40 20 3366cc

  vexlo_args=(tri.txt)
  window_name="^Vexlo ${em} tri\.txt\$"
  start_vexlo files
  vexlo_args=()
  step "$s: 'vexlo tri.txt' shows its window titled 'Vexlo ${em} tri.txt'" find_window
  local found=$?
  window_name='^Vexlo$'
  ((found == 0)) || return
  # (Its message, the same as F3's, is checked by the editor's own tests: it
  # may be gone by the time a slow machine shows the window.)
  # The cross-hair sits on the closing segment's middle, at (320,240).
  step "$s: the closed triangle of tri.txt is on the screen" \
    shows $(segments $white "${first_two[@]}" 300,220=W 340,260=W) || return
  step "$s: a click adds a vertex; the title marks the edit" \
    eval 'click 200 400 && title_is "Vexlo ${em} tri.txt *"' || return
  step "$s: the pointer moved off the backdrop's place" move_to $rest_x $rest_y || return
  step "$s: a dropped BMP becomes the backdrop" \
    eval 'drop "$dropped/blue.bmp" && shows 305,245=3366cc 335,235=3366cc 300,230=3366cc 339,249=3366cc 299,240=$black 340,240=$black' || return
  step "$s: the title stays as it was" title_is "Vexlo ${em} tri.txt *" || return
  step "$s: a dropped shape file becomes the working shape, named in the title" \
    eval 'drop "$dropped/sq 1.txt" && title_is "Vexlo ${em} sq 1.txt"' || return
  step "$s: the square shows, the triangle's own segment is gone" \
    shows 220,200=$white 420,300=$white 320,140=$white 320,340=$white $(segments $black "${first_two[@]:0:3}") || return
  step "$s: Q asks 'Quit (Y/N)?'" hold q "288,380,375,387:$grey:min=40" || return
  xdotool keydown y
  step "$s: Y quits with exit status 0" wait_exit 0
  xdotool keyup y
}

# --- The runs ----------------------------------------------------------------

started=$SECONDS
if start_x 1600 1200; then
  main_session
  stop_vexlo
  pointer_session 1280 960 2
  stop_vexlo
  vexlo_dir=
fi
stop_x
if start_x 1024 768; then
  pointer_session 640 480 1
  stop_vexlo
  close_button
  stop_vexlo
  files_session
  stop_vexlo
  missing_sheet
  stop_vexlo
  vexlo_dir=
fi
stop_x

echo "time: $((SECONDS - started)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
