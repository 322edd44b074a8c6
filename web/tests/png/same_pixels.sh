#!/usr/bin/env bash
# The PNG loader built for the desktop and for the browser must make the
# same pixels of the same files: the desktop build writes the files, both
# read them and print what they made.
# Usage: same_pixels.sh <desktop program> <browser build's .js> [node]
set -uo pipefail
native=$1
web=$2
node=${3:-node}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -f "$web" ]; then
  echo "FAIL the browser build of the check is missing: $web (tools/dev test builds it)"
  exit 1
fi
mkdir "$work/files"
"$native" write "$work/files" || { echo "FAIL the files could not be written"; exit 1; }
"$native" read "$work/files" >"$work/desktop.txt" || { echo "FAIL the desktop check ended with status $?"; exit 1; }
"$node" "$web" read "$work/files" >"$work/browser.txt" || { echo "FAIL the browser check ended with status $?"; exit 1; }
if ! diff -u "$work/desktop.txt" "$work/browser.txt"; then
  echo "FAIL the browser reads PNG files differently (lines above: - desktop, + browser)"
  exit 1
fi
echo "ok   $(wc -l <"$work/desktop.txt") files alike, $(grep -c ' result 0 0 ' "$work/desktop.txt") of them loaded"
