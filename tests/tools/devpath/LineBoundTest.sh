#!/usr/bin/env bash
# devpath parse never prints a line longer than devpath format reads: a text
# whose hexadecimal would pass format's line bound is refused, and one just
# within it comes back through format unchanged. Argument: the devpath binary.
set -u
devpath="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/devpath-line-bound.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# shellcheck source=CommandTestLib.sh
source "$(dirname "$0")/CommandTestLib.sh"

# NODES file-path nodes of 32,000 characters: 64,008 bytes each, so 130 of
# them print as 16,642,088 digits and 132 as 16,898,120, around the
# 16,777,216 a line of format holds.
path_text() {
  local name
  name="$(head -c 32000 /dev/zero | tr '\0' a)"
  for ((i = 1; i <= $1; i++)); do
    printf '%s\\%s' "$([[ $i == 1 ]] || echo /)" "$name"
  done
  echo
}

path_text 132 >"$work/long.txt"
"$devpath" parse <"$work/long.txt" >"$work/long.hex" 2>"$work/stderr"
status=$?
[[ $status == 1 && "$(cat "$work/long.hex")" == $'\t' &&
  "$(cat "$work/stderr")" == "devpath: line 1: its 8449060 bytes would print as a line longer than the 16 MiB devpath format reads" ]] ||
  fail "parse of a text too long for format: status $status, $(head -c 300 "$work/stderr")"

path_text 130 >"$work/within.txt"
"$devpath" parse <"$work/within.txt" >"$work/within.hex" 2>"$work/stderr" ||
  fail "parse of a text within the bound: $(head -c 300 "$work/stderr")"
"$devpath" format <"$work/within.hex" >"$work/back.txt" 2>"$work/stderr" ||
  fail "format of what parse printed: $(head -c 300 "$work/stderr")"
cmp -s "$work/within.txt" "$work/back.txt" || fail "parse | format changed the text"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "parse and format agree on the line bound"
