#!/usr/bin/env bash
# The shape file text check built for the desktop and for the browser must
# print the same lines.
# Usage: same_numbers.sh <desktop program> <browser build's .js> [node]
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
"$native" >"$work/desktop.txt" || { echo "FAIL the desktop check ended with status $?"; exit 1; }
"$node" "$web" >"$work/browser.txt" || { echo "FAIL the browser check ended with status $?"; exit 1; }
if ! diff -u "$work/desktop.txt" "$work/browser.txt"; then
  echo "FAIL the browser reads or writes shape file numbers differently (lines above: - desktop, + browser)"
  exit 1
fi
echo "ok   $(wc -l <"$work/desktop.txt") lines alike"
