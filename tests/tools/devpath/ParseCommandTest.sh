#!/usr/bin/env bash
# Runs `devpath parse` (and `devpath format` where the two share a rule) over
# a table of inputs and checks standard output, standard error and the exit
# status of each. Argument: the devpath binary.
set -u
devpath="$1"
failures=0

# expect STATUS STDOUT STDERR -- ARGS...  (STDIN from the variable input)
input=""
expect() {
  local status="$1" out="$2" err="$3"
  shift 4
  local actual_out actual_err actual_status
  actual_out="$(printf '%s' "$input" | "$devpath" "$@" 2>/tmp/devpath_parse_test_err.$$)"
  actual_status=$?
  actual_err="$(cat /tmp/devpath_parse_test_err.$$)"
  rm -f /tmp/devpath_parse_test_err.$$
  if [[ "$actual_status" != "$status" || "$actual_out" != "$out" || "$actual_err" != $err ]]; then
    local args="$*"
    echo "FAIL: devpath ${args:0:200} (stdin: ${input:0:200})"
    echo "  status $actual_status, expected $status"
    echo "  stdout ${actual_out@Q}, expected ${out@Q}"
    echo "  stderr ${actual_err@Q}, expected pattern ${err@Q}"
    failures=$((failures + 1))
  fi
  input=""
}

expect 0 "01010600071f" "" -- parse --node 'Pci(0x1F,0x7)'
expect 0 "02010c00d041030a0000000001010600021f7fff0400" "" -- parse 'PciRoot(0x0)/Pci(0x1F,0x2)'
expect 0 $'0101060000007fff0400\n7fff0400' "" -- parse 'Pci(0,0)' ''
expect 1 "" 'devpath: unknown node name "Pcie" at character 14' -- parse 'PciRoot(0x0)/Pcie(0)'
expect 1 "0101060000007fff0400" 'devpath: argument 2: empty node at character 10' -- \
  parse 'Pci(0,0)' 'Pci(0,0)/'
# A file name with a character outside ASCII becomes one CHAR16.
expect 0 "04040a00e90041000000" "" -- parse --node $'\xc3\xa9A'
# A character above U+FFFF becomes a UTF-16 surrogate pair, and counts as one
# character in a position.
expect 0 "04040c0061003dd800de00007fff0400" "" -- parse $'a\xf0\x9f\x98\x80'
expect 1 "" 'devpath: unknown node name "X" at character 3' -- parse $'\xf0\x9f\x98\x80/X(0)'
expect 1 "" 'devpath: invalid UTF-8 at byte 2 (binary data? devpath format --file reads*' -- \
  parse $'a\xff'
expect 2 "" 'devpath: unknown option --nod*' -- parse --nod 'Pci(0,0)'
# Every argument that starts with "-" is an option until "--".
expect 2 "" 'devpath: unknown option -n (see devpath parse --help)' -- parse -n 'Pci(0,0)'
expect 2 "" 'devpath: unknown option - (see devpath parse --help)' -- parse -
expect 0 "04040a002d006e0000007fff0400" "" -- parse -- -n
expect 2 "" 'devpath: unknown option -x (see devpath format --help)' -- format -x 7fff0400
expect 0 "" "" -- format -- 7fff0400
expect 2 "" 'usage: devpath COMMAND*' --
expect 2 "" 'devpath: unknown command frobnicate*' -- frobnicate

# An error line shows input escaped where it is not printable, and cut (a
# glob pattern: \\ stands for one backslash).
long_name="$(printf 'N%.0s' {1..1000000})"
cut_name="$(printf 'N%.0s' {1..60})"
expect 1 "" 'devpath: unknown node name "Pc\\x07i" at character 1' -- parse $'Pc\x07i(0)'
expect 1 "" 'devpath: unknown node name "\\u202ePci" at character 1' -- parse $'\xe2\x80\xaePci(0)'
input="$long_name(0)"
expect 1 $'\t' "devpath: line 1: unknown node name \"$cut_name...\" (1000000 characters) at character 1" \
  -- parse
expect 0 "0101060000007fff0400" 'devpath: warning: Pci argument 1 "\\x07" at character 5: *' -- \
  parse $'Pci(\x07)'
input="Pci($long_name)"
expect 0 "0101060000007fff0400" \
  "devpath: warning: line 1: Pci argument 1 \"$cut_name...\" (1000000 characters) at character 5: *" \
  -- parse
expect 1 "" "devpath: not a hexadecimal digit '\\\\x07' at character 3 (binary data? *" -- format $'01\x07'
expect 1 "" "devpath: not a hexadecimal digit '\\\\xff' at character 3 (binary data? *" -- format $'01\xff'
expect 2 "" 'devpath: unknown option --n\\x1b (see devpath parse --help)' -- parse $'--n\x1b'
expect 2 "" 'devpath: unknown command fr\\x9b*' -- $'fr\x9b'

# Each line is one text: an empty line is the empty path, a line of blanks a
# file path; a CR before the line feed is dropped; a line that fails prints a
# lone tab in its place, in both commands.
input=$'Pci(0,0)\r\n\nPci(1,1)/Pci(\n \n'
expect 1 $'0101060000007fff0400\n7fff0400\n\t\n04040800200000007fff0400' \
  'devpath: line 3: missing ")" for node "Pci" at character 10' -- parse
input=$'Pci(0,0)\nPcie(0)\n\nPci(0,0,0)\n'
expect 1 $'0101060000007fff0400\n\t\n7fff0400\n\t' \
  'devpath: line 2: node "Pcie" at character 1: *'$'\n''devpath: line 4: Pci argument 3 *' \
  -- parse --strict
input=$'7fff0400\n7fff\n0101060000007fff0400\n'
expect 1 $'\n\t\nPci(0x0,0x0)' 'devpath: line 2: *' -- format
input=$'\t\n'
expect 1 $'\t' "devpath: line 1: a failed line's mark (one tab), not a device path" -- parse
# The mark is no converted line: format | parse keeps every line, a failed
# one failing again in the same place.
aligned="$(printf '7fff0400\nzz\n0101060000007fff0400\n' | "$devpath" format 2>/dev/null |
  "$devpath" parse 2>/dev/null)"
if [[ "$aligned" != $'7fff0400\n\t\n0101060000007fff0400' ]]; then
  echo "FAIL: devpath format | devpath parse with a failed line gave ${aligned@Q}"
  failures=$((failures + 1))
fi

# The spellings boot-entry listings print read as boot create reads them, and
# errors count the characters as written.
guid=7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1
for pair in 'File(\EFI\a.efi)|\EFI\a.efi' "FvVol($guid)/File(a,b)|Fv($guid)/Path(4,4,61002c0062000000)"; do
  listing="${pair%%|*}" library="${pair#*|}"
  expect 0 "$("$devpath" parse "$library")" "" -- parse --strict "$listing"
done
expect 1 "" 'devpath: unknown node name "Pcie" at character 19' -- parse 'File(\a)/FvVol(1)/Pcie(0)'

# An option's value is the next argument or follows "=": --name=value.
printf '\x01\x01\x06\x00\x00\x00\x7f\xff\x04\x00' >/tmp/devpath_parse_test_pci.$$
expect 0 "Pci(0x0,0x0)" "" -- format --file=/tmp/devpath_parse_test_pci.$$
expect 0 "Pci(0x0,0x0)" "" -- format --file /tmp/devpath_parse_test_pci.$$
rm -f /tmp/devpath_parse_test_pci.$$
expect 2 "" 'devpath: --file needs a path (see devpath format --help)' -- format --file=
expect 2 "" 'devpath: --file needs a path (see devpath format --help)' -- format --file
expect 2 "" 'devpath: --node takes no value (see devpath format --help)' -- format --node=1 00
expect 2 "" 'devpath: --strict takes no value (see devpath parse --help)' -- parse --strict=yes
expect 2 "" 'devpath: unknown option --fil=x (see devpath format --help)' -- format --fil=x
expect 0 "04040e002d006e003d00310000007fff0400" "" -- parse -- -n=1

# format | parse gives back every line's bytes, line for line: texts with a
# control character, a character above U+FFFF, a lone surrogate, the empty path.
paths=$'03180700610a627fff0400\n04040a0061000d0000007fff0400\n04040a003dd800de00007fff0400\n'
paths+=$'0404080000d800007fff0400\n7fff0400\n0101060000007fff0400'
texts="$(printf '%s\n' "$paths" | "$devpath" format)"
expected_texts=$'Msg(24,610A62)\nMediaPath(4,61000D000000)\n\xf0\x9f\x98\x80\n'
expected_texts+=$'MediaPath(4,00D80000)\n\nPci(0x0,0x0)'
if [[ "$texts" != "$expected_texts" ]]; then
  echo "FAIL: devpath format printed ${texts@Q}, expected ${expected_texts@Q}"
  failures=$((failures + 1))
fi
back="$(printf '%s\n' "$texts" | "$devpath" parse)"
if [[ "$back" != "$paths" ]]; then
  echo "FAIL: devpath format | devpath parse gave ${back@Q}, expected ${paths@Q}"
  failures=$((failures + 1))
fi

if "$devpath" parse --help | grep -q 'PciRoot(0x0)/Pci(0x1F,0x2)'; then :; else
  echo "FAIL: parse --help shows no example"
  failures=$((failures + 1))
fi

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all devpath parse cases passed"
