#!/usr/bin/env bash
# Runs `devpath parse` with and without --strict and --quiet over texts with
# strict problems and checks standard output, standard error and the exit
# status of each. Argument: the devpath binary.
set -u
devpath="$1"
failures=0
err_file="$(mktemp)"
trap 'rm -f "$err_file"' EXIT

# expect STATUS STDOUT STDERR -- ARGS...  (STDERR is matched exactly)
expect() {
  local status="$1" out="$2" err="$3"
  shift 4
  local actual_out actual_err actual_status
  actual_out="$("$devpath" "$@" 2>"$err_file")"
  actual_status=$?
  actual_err="$(cat "$err_file")"
  if [[ "$actual_status" != "$status" || "$actual_out" != "$out" || "$actual_err" != "$err" ]]; then
    echo "FAIL: devpath $*"
    echo "  status $actual_status, expected $status"
    echo "  stdout ${actual_out@Q}, expected ${out@Q}"
    echo "  stderr ${actual_err@Q}, expected ${err@Q}"
    failures=$((failures + 1))
  fi
}

pci_zz='Pci argument 1 "zz" at character 5: not a number; reads as 0x0'
pci_wide='Pci argument 1 "0x100" at character 5: does not fit 8 bits; keeps the low 8 bits: 0x00'
pci_extra='Pci argument 3 "0x3" at character 14: the node takes 2 arguments; this one and any after it are ignored'
hd_guid='HD argument 3 "not-a-guid" at character 10: not a GUID in registry format (8-4-4-4-12 hexadecimal digits); reads as all zeros'
ipv4='IPv4 argument 1 "192.168.0.300" at character 6: not an IPv4 address such as 192.168.0.1; reads as 0.0.0.0'

# Without --strict: the bytes as before, the problems as warnings.
expect 0 "0101060002007fff0400" "devpath: warning: $pci_zz" -- parse 'Pci(zz,0x2)'
expect 0 "01010600021f7fff0400" "devpath: warning: $pci_extra" -- parse 'Pci(0x1F,0x2,0x3)'
expect 0 "0101060002007fff0400" "" -- parse --quiet 'Pci(zz,0x2)'
expect 0 "01010600021f7fff0400" "" -- parse 'Pci(0x1F,0x2)'

# --strict: refused, one line per problem, nothing on standard output.
expect 1 "" "devpath: $pci_wide" -- parse --strict 'Pci(0x100,0x2)'
expect 1 "" "devpath: $hd_guid" -- parse --strict 'HD(1,GPT,not-a-guid,0x800,0x100)'
expect 1 "" "devpath: $ipv4" -- parse --strict --node 'IPv4(192.168.0.300)'
expect 1 "" $'devpath: Pci argument 1 "zz" at character 5: not a number; reads as 0x0\ndevpath: Pci argument 2 "0x100" at character 8: does not fit 8 bits; keeps the low 8 bits: 0x00' \
  -- parse --strict 'Pci(zz,0x100)'
expect 1 "" 'devpath: node "SATA" at character 14: unknown node name (names are matched exactly, case included); closest known names: Sata, Ata, SAS' \
  -- parse --strict 'PciRoot(0x0)/SATA(0,0,0)'
expect 0 "01010600021f7fff0400" "" -- parse --strict 'Pci(0x1F,0x2)'
# Each input on its own: a good one is still printed.
expect 1 "01010600021f7fff0400" "devpath: argument 2: $pci_zz" -- \
  parse --strict 'Pci(0x1F,0x2)' 'Pci(zz,0x2)'

# A file path split by "/" is a warning in both modes, never refused.
slash='node "x.efi" at character 2: "/" separates nodes, so the file path is split here into another file-path node; a file path is written with "\"'
expect 0 "04040800450000000404100078002e0065006600690000007fff0400" "devpath: warning: $slash" -- parse --strict 'E/x.efi'
expect 0 "04040800450000000404100078002e0065006600690000007fff0400" "" -- parse --quiet 'E/x.efi'
# At most 100 problems of a text are shown, then how many more there are.
many="$(printf 'Pci(zz,0)/%.0s' {1..150})Pci(zz,0)"
lines="$("$devpath" parse --strict "$many" 2>&1)"
if [[ "$(wc -l <<<"$lines")" != 101 || "$(tail -n 1 <<<"$lines")" != "devpath: and 51 more problems not shown" ]]; then
  echo "FAIL: devpath parse --strict on 151 problems: $(tail -n 2 <<<"$lines")"
  failures=$((failures + 1))
fi

# A text the parser refuses gets the parser's error alone without --strict.
expect 1 "" 'devpath: unknown node name "SATA" at character 1' -- parse 'SATA(0,0,0)'

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all devpath parse --strict cases passed"
