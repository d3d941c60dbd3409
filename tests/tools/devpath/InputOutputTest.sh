#!/usr/bin/env bash
# Runs the devpath commands on the inputs and outputs a tool meets besides
# well-formed text: files that are not regular files, endless or unreadable
# streams, a full or closed standard output. Each case checks the exit status
# and the one line on standard error. Arguments: the devpath binary, and 1
# when it is built with the address sanitizer (which a memory limit stops).
set -u
devpath="$1"
sanitized="${2:-0}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# expect STATUS STDERR-PATTERN STDIN STDOUT -- ARGS...
# STDIN is a file to read standard input from; STDOUT one to write it to, or
# "closed" for a closed descriptor.
expect() {
  local status="$1" err="$2" in="$3" out="$4"
  shift 5
  local actual_status
  if [[ "$out" == closed ]]; then
    "$devpath" "$@" <"$in" >&- 2>"$work/err"
  else
    "$devpath" "$@" <"$in" >"$out" 2>"$work/err"
  fi
  actual_status=$?
  local actual_err
  actual_err="$(cat "$work/err")"
  if [[ "$actual_status" != "$status" || "$actual_err" != $err ]]; then
    echo "FAIL: devpath $* <$in >$out"
    echo "  status $actual_status, expected $status"
    echo "  stderr ${actual_err@Q}, expected pattern ${err@Q}"
    failures=$((failures + 1))
  fi
}

mkdir "$work/dir"
mkfifo "$work/fifo"
truncate -s 17M "$work/big"
printf '\x01\x01\x06\x00\x00\x00\x7f\xff\x04\x00' >"$work/pci"
null=/dev/null

# Files: only a regular file is read, and at most 16 MiB of it.
expect 1 "devpath: $work/dir: is a directory, not a regular file*" $null $null -- \
  format --file "$work/dir"
expect 1 "devpath: $work/fifo: is a FIFO, not a regular file*" $null $null -- \
  format --file "$work/fifo"
expect 1 "devpath: /dev/zero: is a character device, not a regular file*" $null $null -- \
  format --file /dev/zero
expect 1 "devpath: $work/gone: cannot open: No such file or directory" $null $null -- \
  format --file "$work/gone"
expect 1 "devpath: $work/big: more than 16 MiB*" $null $null -- format --file "$work/big"
expect 0 "" $null "$work/out" -- format --file "$work/pci"
expect 0 "" "$work/pci" "$work/out" -- format --file -
if [[ "$(cat "$work/out")" != "Pci(0x0,0x0)" ]]; then
  echo "FAIL: format --file - printed $(cat "$work/out")"
  failures=$((failures + 1))
fi
if ((EUID != 0)); then
  cp "$work/pci" "$work/locked" && chmod 000 "$work/locked"
  expect 1 "devpath: $work/locked: cannot open: Permission denied" $null $null -- \
    format --file "$work/locked"
fi

# Streams: an endless one stops at the limit, a read error is an error.
expect 1 "devpath: standard input: more than 16 MiB*" /dev/zero $null -- format --file -
# A line over the limit is skipped with its mark; the lines after it still
# convert, each on its own output line.
{ printf 'Pci(0,0)\n' && head -c 17M /dev/zero | tr '\0' P && printf '\nPci(0,0)\n'; } \
  >"$work/longline"
for command in parse format; do
  if [[ $command == format ]]; then
    { printf '01010600000 07fff0400\n' | tr -d ' ' && head -c 17M /dev/zero | tr '\0' 0 &&
      printf '\n0101060000007fff0400\n'; } >"$work/longline"
  fi
  expect 1 "devpath: line 2: longer than 16 MiB, the most devpath reads as one input; skipped" \
    "$work/longline" "$work/out" -- $command
  lines="$(od -An -c "$work/out" | tr -s ' \n' ' ')"
  [[ "$(sed -n 2p "$work/out")" == $'\t' && "$(wc -l <"$work/out")" == 3 &&
    "$(sed -n 1p "$work/out")" == "$(sed -n 3p "$work/out")" ]] ||
    { echo "FAIL: $command of an over-long line printed $lines" && failures=$((failures + 1)); }
done
expect 1 "devpath: standard input: read error after line 0: Is a directory" / $null -- parse
expect 1 "devpath: standard input: read error after line 0: Is a directory" / $null -- format
expect 1 "devpath: standard input: read error: Is a directory" / $null -- format --file -

# Hints: the option a binary input seems to lack, binary data given as hex.
# (Patterns are globs: no "*(", which bash reads as an extended glob.)
# A load option: Attributes 1, a 10-byte list, Description "A", Pci(0x0,0x0).
printf '\x01\x00\x00\x00\x0a\x00A\x00\x00\x00\x01\x01\x06\x00\x00\x00\x7f\xff\x04\x00' \
  >"$work/option"
{ printf '\x07\x00\x00\x00' && cat "$work/option"; } >"$work/efivar"
printf '7fff0400\n' >"$work/hex"
expect 0 "" $null $null -- format --load-option --efivar --file "$work/efivar"
expect 1 "*: node Length below 4 at byte 0 (add --load-option for a Boot#### or*" $null $null -- \
  format --file "$work/option"
expect 1 "*: node Length below 4 at byte 0 (add --load-option --efivar for an efivarfs*" $null \
  $null -- format --file "$work/efivar"
expect 1 "*: node runs past the end of the input at byte 8 (add --efivar for the data of an*" $null $null -- \
  format --load-option --file "$work/efivar"
expect 1 "*: node runs past the end of the input at byte 0 (the file holds hexadecimal text*" $null $null -- \
  format --file "$work/hex"
expect 1 "devpath: line 1: not a hexadecimal digit '?x01' at character 1 (binary data? give it*" \
  "$work/option" $null -- format

# Memory: running out is one line, not an abort.
if [[ "$sanitized" != 1 ]]; then
  head -c 15000000 /dev/zero | tr '\0' 'P' >"$work/long"
  (
    ulimit -v 40000
    failures=0
    expect 1 "devpath: out of memory" "$work/long" $null -- parse
    exit "$failures"
  ) || failures=$((failures + 1))
fi

# Output: a write that fails is a failure.
for args in "parse Pci(0,0)" "format 7fff0400" "parse --help" "format --help" "--help"; do
  # shellcheck disable=SC2086
  expect 1 "devpath: cannot write standard output: No space left on device" $null /dev/full \
    -- $args
  # shellcheck disable=SC2086
  expect 1 "devpath: cannot write standard output: Bad file descriptor" $null closed -- $args
done

# A reader that has gone (`devpath parse | head -c1`): exit 1, no message,
# no SIGPIPE death, and an endless input is not read to its end. Descriptor
# 4 is the write end of a FIFO whose every reader is closed.
mkfifo "$work/gone-reader"
exec 3<>"$work/gone-reader" 4>"$work/gone-reader" 3<&-
variable="$work/Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c"
{ printf '\x07\x00\x00\x00' && cat "$work/option"; } >"$variable"
mkdir "$work/vars" && cp "$variable" "$work/vars/"
for args in "parse Pci(0,0)" "format 7fff0400" "format --file $variable" "--help" \
  "boot list --json --efivars $work/vars" "boot create --description A Pci(0,0)"; do
  # shellcheck disable=SC2086
  "$devpath" $args </dev/null >&4 2>"$work/err"
  actual_status=$?
  [[ $actual_status == 1 && ! -s "$work/err" ]] ||
    { echo "FAIL: devpath $args to a gone reader: status $actual_status, $(cat "$work/err")" &&
      failures=$((failures + 1)); }
done
timeout 20 bash -c "yes 'Pci(0,0)' | '$devpath' parse >&4 2>'$work/err'"
actual_status=$?
[[ $actual_status == 1 && ! -s "$work/err" ]] ||
  { echo "FAIL: endless parse to a gone reader: status $actual_status" && failures=$((failures + 1)); }
exec 4>&-

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all devpath input and output cases passed"
