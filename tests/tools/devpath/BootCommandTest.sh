#!/usr/bin/env bash
# Drives `devpath boot` and `devpath format --file` on variable directories
# built here from the EFI_LOAD_OPTION layout, and checks output, messages,
# exit status and the files left behind. Argument: the devpath binary.
# Every directory is a temporary one; nothing reads or writes the machine's
# firmware variables.
set -u
devpath="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/devpath-boot-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
guid=8be4df61-93ca-11d2-aa0d-00e098032b8c

# shellcheck source=CommandTestLib.sh
source "$(dirname "$0")/CommandTestLib.sh"

# Little-endian hexadecimal of a 16- or 32-bit number.
le16() { printf '%02x%02x' $(($1 & 0xff)) $(($1 >> 8 & 0xff)); }
le32() { printf '%s%s' "$(le16 $(($1 & 0xffff)))" "$(le16 $(($1 >> 16)))"; }
# UCS-2 hexadecimal of an ASCII text.
ucs2() {
  local text="$1" i
  for ((i = 0; i < ${#text}; i++)); do
    printf '%02x00' "'${text:i:1}"
  done
}
# EFI_LOAD_OPTION: ATTRIBUTES DESCRIPTION PATHS-HEX OPTIONAL-HEX [LIST-LENGTH]
option() {
  local paths="$3"
  printf '%s%s%s0000%s%s' "$(le32 "$1")" "$(le16 "${5:-$((${#paths} / 2))}")" "$(ucs2 "$2")" \
    "$paths" "$4"
}
# Writes DIR/NAME-GUID: the attribute word 7, then the data given as hex.
variable() {
  printf "$(printf '07000000%s' "$3" | sed 's/../\\x&/g')" >"$1/$2-$guid"
}
# Files of DIR with their bytes, to compare a directory before and after.
snapshot() {
  local file
  for file in "$1"/*; do
    [[ -e "$file" ]] && printf '%s %s\n' "${file##*/}" "$(od -An -v -tx1 "$file" | tr -d ' \n')"
  done
}

disk1="$("$devpath" parse 'HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x100000)/\vmlinuz-linux')"
disk2="$("$devpath" parse 'HD(2,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A39,0x109000,0x32000)/\EFI\Microsoft\Boot\bootmgfw.efi')"
usb="$("$devpath" parse 'PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)')"
pci="$("$devpath" parse 'PciRoot(0x0)/Pci(0x1F,0x2)')"
pci0="$("$devpath" parse 'Pci(0,0)')"
shell="$("$devpath" parse '\EFI\tools\shell.efi')"
cmdline="$(ucs2 'root=UUID=42 rw initrd=\initramfs-linux.img')"
windows="57494e444f5753000100000088000000100000000400000000007fff0400"

# The first fixture: entries of every kind, a BootOrder naming a missing one.
vars="$work/vars"
mkdir "$vars"
variable "$vars" Boot0001 "$(option 1 'Arch Linux' "$disk1" "$cmdline")"
variable "$vars" Boot0000 "$(option 1 'Windows Boot Manager' "$disk2" "$windows")"
variable "$vars" Boot0003 "$(option $((0x109)) 'Setup' "$usb$pci" '')"
variable "$vars" Boot0002 "$(option 0 'UEFI Shell' "$shell" "$(ucs2 '-nostartup')0000")"
variable "$vars" Boot0005 "$(option 1 'Serial' "$pci" "$(printf 'console=ttyS0' | od -An -tx1 | tr -d ' \n')")"
variable "$vars" Boot0004 "$(option 1 'Broken' "$pci" '' 23)"
variable "$vars" BootOrder "$(le16 1)$(le16 0)$(le16 3)$(le16 6)"
variable "$vars" BootCurrent "$(le16 1)"
variable "$vars" BootNext "$(le16 3)"
variable "$vars" Timeout "$(le16 0)"
# Not of the global GUID, and not an entry number: never listed.
printf '\x07\x00\x00\x00\x01\x00' >"$vars/BootOrder-00000000-0000-0000-0000-000000000000"
printf '\x07\x00\x00\x00' >"$vars/Boot00ab-$guid"

expect 1 "BootCurrent: 0001
BootNext: 0003
Timeout: 0 seconds
BootOrder: 0001,0000,0003,0006
Boot0001* Arch Linux	HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x100000)/\\vmlinuz-linux
    optional data, UCS-2 text: root=UUID=42 rw initrd=\\initramfs-linux.img
Boot0000* Windows Boot Manager	HD(2,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A39,0x109000,0x32000)/\\EFI\\Microsoft\\Boot\\bootmgfw.efi
    optional data, ASCII text ended by a zero: WINDOWS, then 22 bytes: 01 00 00 00 88 00 00 00 10 00 00 00 04 00 00 00 00 00 7f ff 04 00
Boot0003* [hidden, app] Setup	PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)
    device path 2: PciRoot(0x0)/Pci(0x1F,0x2)
Boot0006  [missing: named in BootOrder, no Boot0006 variable]
Boot0002  UEFI Shell	\\EFI\\tools\\shell.efi
    optional data, UCS-2 text ended by a zero: -nostartup
Boot0004* [error: FilePathListLength runs past the end of the data, at byte 4 of the load option] Broken
    data, 42 bytes: 01 00 00 00 17 00 42 00 72 00 6f 00 6b 00 65 00 6e 00 00 00 02 01 0c 00 d0 41 03 0a 00 00 00 00 01 01 06 00 02 1f 7f ff 04 00
Boot0005* Serial	PciRoot(0x0)/Pci(0x1F,0x2)
    optional data, ASCII text: console=ttyS0" \
  'devpath: 1 variable could not be decoded (see the listing)' -- boot list --efivars "$vars"

# JSON: one line an entry; the top-level values.
run boot list --efivars "$vars" --json
[[ "$status" == 1 ]] || fail "list --json status $status"
json_has() {
  grep -qxF -- "$1" <<<"$out" || fail "list --json lacks line: $1"
}
json_has '  "BootCurrent": "0001",'
json_has '  "BootNext": "0003",'
json_has '  "Timeout": 0,'
json_has '  "missing": [],'
json_has '  "BootOrder": ["0001", "0000", "0003", "0006"],'
json_has '  "errors": []'
json_has '    {"name": "Boot0003", "number": "0003", "attributes": 265, "active": true, "hidden": true, "category": "app", "description": "Setup", "paths": ["PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)", "PciRoot(0x0)/Pci(0x1F,0x2)"], "paths_hex": ["'"$usb"'", "'"$pci"'"], "optional_data": {"size": 0, "hex": "", "text": null, "encoding": null, "trailing_hex": null}, "error": null},'
json_has '    {"name": "Boot0006", "number": "0006", "attributes": null, "active": null, "hidden": null, "category": null, "description": null, "paths": [], "paths_hex": [], "optional_data": null, "error": {"message": "missing: named in BootOrder, no Boot0006 variable", "offset": null}, "data_hex": null},'
grep -q '"name": "Boot0004", .*"description": "Broken", .*"error": {"message": "FilePathListLength runs past the end of the data", "offset": 4}' <<<"$out" ||
  fail "list --json: Boot0004 error"
grep -q '"name": "Boot0000", .*"optional_data": {"size": 30, "hex": "'"$windows"'", "text": "WINDOWS", "encoding": "ascii", "trailing_hex": "'"${windows:16}"'"}' <<<"$out" ||
  fail "list --json: Boot0000 optional data"

# The second fixture: variables of the wrong size, the longest time-out.
odd="$work/odd"
mkdir "$odd"
variable "$odd" BootOrder "010000"
variable "$odd" BootCurrent "01"
variable "$odd" Timeout "ffff"
variable "$odd" Boot0000 "$(option 1 'Only' "$pci" '')"
variable "$odd" BootNext "$(le16 7)"
# A symbolic link is reported as one; the file it names is never read.
ln -s /etc/passwd "$odd/Boot0002-$guid"
expect 1 "BootCurrent: [error: 1 byte, expected 2: 01]
BootNext: 0007  [missing: no Boot0007 variable]
Timeout: 65535 (wait indefinitely)
BootOrder: [error: 3 bytes, not a whole number of 2-byte entries: 01 00 00]
Boot0000* Only	PciRoot(0x0)/Pci(0x1F,0x2)
Boot0002  [error: $odd/Boot0002-$guid is a symbolic link, not a variable file]" \
  'devpath: 3 variables could not be decoded (see the listing)' -- boot list --efivars "$odd"
run boot list --efivars "$odd" --json
grep -qxF '  "missing": ["BootNext"],' <<<"$out" || fail "list --json: BootNext 0007 not missing: $out"
grep -qF '{"name": "Boot0002", "number": "0002", "attributes": null, "active": null, "hidden": null, "category": null, "description": null, "paths": [], "paths_hex": [], "optional_data": null, "error": {"message": "'"$odd/Boot0002-$guid"' is a symbolic link, not a variable file", "offset": null}, "data_hex": null}' <<<"$out" ||
  fail "list --json of a symbolic link: $out"
rm "$odd/Boot0002-$guid" "$odd/BootNext-$guid"
run boot list --efivars "$odd" --json
grep -qxF '  "BootOrder": null,' <<<"$out" && grep -qxF '  "BootCurrent": null,' <<<"$out" &&
  grep -qxF '  "errors": ["BootCurrent: 1 byte, expected 2: 01", "BootOrder: 3 bytes, not a whole number of 2-byte entries: 01 00 00"]' <<<"$out" ||
  fail "list --json of wrong-sized variables: $out"

# BootCurrent and BootNext naming no entry: marked in the text and the JSON.
nothing="$work/nothing"
mkdir "$nothing"
variable "$nothing" BootCurrent "$(le16 9)"
variable "$nothing" BootNext "$(le16 10)"
expect 0 "BootCurrent: 0009  [missing: no Boot0009 variable]
BootNext: 000A  [missing: no Boot000A variable]" "" -- boot list --efivars "$nothing"
run boot list --efivars "$nothing" --json
grep -qxF '  "missing": ["BootCurrent", "BootNext"],' <<<"$out" || fail "list --json missing: $out"
run boot list --efivars "$nothing" --json --driver
grep -q missing <<<"$out" && fail "list --json --driver has a missing field: $out"

expect 1 "" "devpath: cannot open variable directory $work/absent: No such file or directory" -- \
  boot list --efivars "$work/absent"
expect 1 "" "devpath: variable directory $vars/Boot0001-$guid is not a directory" -- \
  boot list --efivars "$vars/Boot0001-$guid"
expect 2 "" 'devpath: unknown option --jsn (see devpath boot --help)' -- \
  boot list --efivars "$vars" --jsn
# An unknown command names the one it most likely meant, if any is near.
while IFS='|' read -r given message; do
  expect 2 "" "devpath: unknown boot command $given$message (see devpath boot --help)" -- boot "$given"
done <<'EOF'
lst| (did you mean list?)
crate| (did you mean create?)
deact| (did you mean deactivate?)
tmeout| (did you mean timeout?)
ordre| (did you mean order?)
frobnicate|
x|
EOF
expect 2 "" 'devpath: unknown command prase (did you mean parse?)*' -- prase
expect 2 "" 'devpath: unknown command frobnicate
usage:*' -- frobnicate
expect 2 "" 'devpath: --driver and --sysprep exclude each other*' -- \
  boot list --efivars "$vars" --driver --sysprep

# A directory that cannot be listed (no read right: run as nobody when
# root) is said once; what can be read is still shown.
unlisted="$work/unlisted"
mkdir "$unlisted"
variable "$unlisted" BootOrder "$(le16 0)"
variable "$unlisted" Boot0000 "$(option 1 'Only' "$pci" '')"
chmod 0711 "$unlisted" "$work"
as_other=()
if [[ $(id -u) == 0 ]]; then
  as_other=(setpriv --reuid=65534 --regid=65534 --clear-groups)
else
  chmod 0311 "$unlisted"
fi
if "${as_other[@]}" "$devpath" --version >/dev/null 2>&1; then
  out="$("${as_other[@]}" "$devpath" boot list --efivars "$unlisted" 2>"$work/stderr")"
  status=$?
  [[ $status == 1 && "$out" == "BootOrder: 0000
Boot0000* Only	PciRoot(0x0)/Pci(0x1F,0x2)" &&
    "$(cat "$work/stderr")" == "devpath: cannot list $unlisted: Permission denied" ]] ||
    fail "list of a directory that cannot be listed: $status ${out@Q} $(cat "$work/stderr")"
else
  echo "note: the unlistable-directory case is skipped: devpath cannot run as another user"
fi
chmod 0755 "$unlisted"
chmod 0700 "$work"

# A description cannot break the line or pass for a remark of the tool.
esc="$work/esc"
mkdir "$esc"
variable "$esc" Boot0000 "$(option 1 $'[A]\tB\\C' "$pci" '')"
expect 0 'Boot0000* \x5bA]\x09B\\C	PciRoot(0x0)/Pci(0x1F,0x2)' "" -- boot list --efivars "$esc"
# Characters that reorder or hide text are escaped wherever they are shown:
# the create's echo, the description, the path, the JSON strings.
bidi="$work/bidi"
mkdir "$bidi"
expect 0 'wrote Boot0000 (new entry, "evil\u202egpj.exe\u200b\u061c")
wrote BootOrder 0000' "" -- boot create --efivars "$bidi" --description $'evil\u202egpj.exe\u200b\u061c' \
  $'\\EFI\\a\u2066b.efi'
expect 0 'BootOrder: 0000
Boot0000* evil\u202egpj.exe\u200b\u061c	\EFI\a\u2066b.efi' "" -- boot list --efivars "$bidi"
run boot list --efivars "$bidi" --json
grep -qF '"description": "evil\u202egpj.exe\u200b\u061c", "paths": ["\\EFI\\a\u2066b.efi"]' <<<"$out" ||
  fail "list --json of hidden characters: $out"

# The machine's variables (a root given for tests): without UEFI, and with
# efivarfs not mounted, the reason and what to do.
root="$work/root"
mkdir -p "$root/sys/firmware"
for command in "boot list" "boot delete --system 1"; do
  # shellcheck disable=SC2086 # the command's words
  DEVPATH_BOOT_TEST_SYSTEM_ROOT="$root" expect 1 "" "devpath: no $root/sys/firmware/efi: this machine was not started by UEFI firmware*" -- $command
done
mkdir -p "$root/sys/firmware/efi/efivars"
DEVPATH_BOOT_TEST_SYSTEM_ROOT="$root" expect 1 "" "devpath: efivarfs is not mounted on $root/sys/firmware/efi/efivars; mount it (as root) with: mount -t efivarfs efivarfs $root/sys/firmware/efi/efivars" -- \
  boot timeout --system 5
[[ -z "$(ls -A "$root/sys/firmware/efi/efivars")" ]] || fail "a refused --system wrote something"

# Driver entries have their own order and no boot variables.
variable "$vars" Driver0001 "$(option 1 'RAID driver' "$pci" '')"
variable "$vars" DriverOrder "$(le16 1)"
expect 0 "DriverOrder: 0001
Driver0001* RAID driver	PciRoot(0x0)/Pci(0x1F,0x2)" "" -- boot list --efivars "$vars" --driver

# format --file of an entry's file decodes the load option by itself.
expect 0 "Attributes: 0x00000001 ACTIVE CATEGORY_BOOT
Description: Serial
FilePath[0]: PciRoot(0x0)/Pci(0x1F,0x2)
OptionalData: ASCII text: console=ttyS0" "" -- format --file "$vars/Boot0005-$guid"

# create without a directory: the variable file, attributes 7 first.
expect 0 "" "" -- boot create --description 'Arch Linux' --optional-data 'root=UUID=42 rw initrd=\initramfs-linux.img' \
  --output "$work/Boot0001.var" 'HD(1,GPT,0dcf2ad4-0e62-4d4e-8b04-6c6a8f1d8a38,0x800,0x100000)/File(\vmlinuz-linux)'
[[ "$(od -An -v -tx1 "$work/Boot0001.var" | tr -d ' \n')" == "07000000$(option 1 'Arch Linux' "$disk1" "$cmdline")" ]] ||
  fail "create --output: bytes differ from the layout"
"$devpath" boot create --description 'Setup' --hidden --category app --inactive "PciRoot(0x0)/Pci(0x14,0x0)/USB(1,0)" \
  'PciRoot(0x0)/Pci(0x1F,0x2)' >"$work/piped.var"
[[ "$(od -An -v -tx1 "$work/piped.var" | tr -d ' \n')" == "07000000$(option $((0x108)) 'Setup' "$usb$pci" '')" ]] ||
  fail "create to a pipe: bytes differ from the layout"

# Usage errors and bad inputs write nothing.
expect 2 "" 'devpath: boot create needs --description TEXT*' -- boot create 'Pci(0,0)'
expect 2 "" 'devpath: boot create needs at least one PATH-TEXT*' -- boot create --description x
expect 2 "" 'devpath: unknown option --bogus*' -- boot create --description x --bogus 1 'Pci(0,0)'
expect 2 "" 'devpath: give optional data only once*' -- \
  boot create --description x --optional-data a --optional-data-hex 00 'Pci(0,0)'
expect 2 "" 'devpath: --number, --order and --force need --efivars DIR, --uboot-var-file FILE or --system*' -- \
  boot create --description x --number 5 --output "$work/x" 'Pci(0,0)'
expect 1 "" 'devpath: path text 2: unknown node name "Pcie" at character 14' -- \
  boot create --description x --efivars "$vars" 'Pci(0,0)' 'PciRoot(0x0)/Pcie(0)'
# A path text the parser reads otherwise than it says is refused and nothing
# is written; --lenient writes it as the parser reads it.
before="$(snapshot "$vars")"
expect 1 "" 'devpath: path text: Pci argument 1 "0x100" at character 5: does not fit 8 bits; keeps the low 8 bits: 0x00
devpath: path text: Pci argument 3 "0x3" at character 15: *
devpath: nothing written: *' -- boot create --description x --efivars "$vars" 'Pci(0x100,0x2,0x3)'
[[ "$(snapshot "$vars")" == "$before" ]] || fail "a refused strict check left the directory changed"
expect 0 "" "" -- boot create --description x --lenient --output "$work/lenient" 'Pci(0x100,0x2)'
[[ "$(od -An -v -tx1 "$work/lenient" | tr -d ' \n')" == *"0101060002007fff0400" ]] ||
  fail "--lenient did not write the path as the parser reads it"
# A file path split by '/' is a warning, not a refusal: the entry is written
# with the nodes the parser reads, and the warning names the split.
expect 0 "" 'devpath: warning: path text: *' -- \
  boot create --description x --output "$work/split" 'Pci(0,0)/EFI/x.efi'
[[ "$(od -An -v -tx1 "$work/split" | tr -d ' \n')" == *"04040c0045004600490000000404100078002e0065006600690000007fff0400" ]] ||
  fail "a split file path was not written as the parser reads it"
# A malformed option value is a usage error, and writes nothing.
before="$(snapshot "$vars")"
while IFS='|' read -r option value message; do
  expect 2 "" "devpath: $message (see devpath boot --help)" -- \
    boot create --description x --efivars "$vars" "$option" "$(printf "$value")" 'Pci(0,0)'
done <<'EOF'
--optional-data-hex|00zz|--optional-data-hex: not a hexadecimal digit 'z' at character 3
--optional-data-hex|0|--optional-data-hex: odd number of hexadecimal digits
--optional-data-ascii|caf\303\251|--optional-data-ascii: not an ASCII character at byte 4
--optional-data|a\377|--optional-data: invalid UTF-8 at byte 2
--description|\300\200|--description: invalid UTF-8 at byte 1
--number|12g|--number takes one to four hexadecimal digits (or Boot0001)
--category|game|--category takes boot or app
EOF
[[ "$(snapshot "$vars")" == "$before" ]] || fail "a malformed option value changed the directory"
expect 1 "" "devpath: $work: is a directory, not a regular file (give --optional-data-file - to read standard input)" -- \
  boot create --description x --efivars "$vars" --optional-data-file "$work" 'Pci(0,0)'
expect 2 "" 'devpath: --description is empty: a boot menu would show nothing for the entry*' -- \
  boot create --description '' --efivars "$vars" 'Pci(0,0)'
expect 2 "" 'devpath: give --efivars DIR or --uboot-var-file FILE, or --system to change the machine'"'"'s variables*' -- \
  boot delete 0001
expect 2 "" 'devpath: unknown option --\\x1b\[2J*' -- boot create --description x $'--\e[2J' 'Pci(0,0)'
expect 0 'wrote Boot0000 (replaced, "a\x0ab")' "" -- \
  boot create --efivars "$work/esc" --force --number 0 --order none --description $'a\nb' 'Pci(0,0)'
expect 2 "" 'devpath: --number needs an entry number*' -- boot create --description x 'Pci(0,0)' --number
expect 1 "" "devpath: cannot write $work: Is a directory" -- \
  boot create --description x --output "$work" 'Pci(0,0)'
[[ ! -e "$work/x" ]] || fail "a refused create wrote --output"

# Round trip: create into a directory, list --json gives the same back.
rt="$work/rt"
mkdir "$rt"
roundtrip() { # DESCRIPTION OPTIONAL-DATA-OPTION VALUE JSON-OPTIONAL-DATA [JSON-ATTRIBUTES OPTION...]
  local attributes="${5:-\"attributes\": 1, \"active\": true, \"hidden\": false, \"category\": \"boot\"}"
  run boot create --efivars "$rt" --description "$1" "$2" "$3" "${@:6}" --order last \
    'PciRoot(0x0)/Pci(0x1F,0x2)' 'HD(2,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A39,0x109000,0x32000)/File(\EFI\Microsoft\Boot\bootmgfw.efi)'
  [[ "$status" == 0 ]] || fail "round trip create $1: $err"
  run boot list --efivars "$rt" --json
  grep -qF "$attributes"', "description": "'"$1"'", "paths": ["PciRoot(0x0)/Pci(0x1F,0x2)", "HD(2,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A39,0x109000,0x32000)/\\EFI\\Microsoft\\Boot\\bootmgfw.efi"], "paths_hex": ["'"$pci"'", "'"$disk2"'"], "optional_data": '"$4"', "error": null}' <<<"$out" ||
    fail "round trip of $1 ($2): $out"
}
roundtrip 'Kernel' --optional-data 'quiet splash' \
  '{"size": 24, "hex": "'"$(ucs2 'quiet splash')"'", "text": "quiet splash", "encoding": "ucs2", "trailing_hex": null}'
roundtrip 'Serial' --optional-data-ascii 'console=ttyS0' \
  '{"size": 13, "hex": "636f6e736f6c653d7474795330", "text": "console=ttyS0", "encoding": "ascii", "trailing_hex": null}'
roundtrip 'Vendor' --optional-data-hex "$windows" \
  '{"size": 30, "hex": "'"$windows"'", "text": "WINDOWS", "encoding": "ascii", "trailing_hex": "'"${windows:16}"'"}'
printf 'AB\x00\x01\x02' >"$work/data.bin"
roundtrip 'From a file' --optional-data-file "$work/data.bin" \
  '{"size": 5, "hex": "4142000102", "text": null, "encoding": null, "trailing_hex": null}'
# --optional-data-file - reads standard input.
printf 'AB\x00\x03' | "$devpath" boot create --efivars "$rt" --description 'From standard input' \
  --optional-data-file - --order none --number 0100 'PciRoot(0x0)/Pci(0x1F,0x2)' >/dev/null 2>"$work/stderr" ||
  fail "--optional-data-file -: $(cat "$work/stderr")"
run boot list --efivars "$rt" --json
grep -qF '"description": "From standard input", "paths": ["PciRoot(0x0)/Pci(0x1F,0x2)"], "paths_hex": ["'"$pci"'"], "optional_data": {"size": 4, "hex": "41420003"' <<<"$out" ||
  fail "--optional-data-file -: $out"
roundtrip 'Setup' --optional-data-hex '' '{"size": 0, "hex": "", "text": null, "encoding": null, "trailing_hex": null}' \
  '"attributes": 266, "active": false, "hidden": true, "category": "app"' \
  --inactive --hidden --force-reconnect --category app
run boot list --efivars "$rt"
[[ "$(head -1 <<<"$out")" == "BootOrder: 0000,0001,0002,0003,0004" ]] || fail "round trip: order $out"
grep -qxF 'Boot0004  [hidden, force-reconnect, app] Setup	PciRoot(0x0)/Pci(0x1F,0x2)' <<<"$out" ||
  fail "round trip: attributes in the listing: $out"

# Write commands on a small directory.
w="$work/w"
mkdir "$w"
variable "$w" Boot0000 "$(option 1 'Windows Boot Manager' "$disk2" "$windows")"
variable "$w" Boot0001 "$(option 1 'Arch Linux' "$disk1" "$cmdline")"
variable "$w" BootOrder "$(le16 1)$(le16 0)"
order_of() { od -An -v -tx1 -j4 "$1/BootOrder-$guid" | tr -d ' \n'; }

# No overwrite without --force; a refused create changes nothing.
before="$(snapshot "$w")"
expect 1 "" 'devpath: Boot0001 exists (--force replaces it); nothing written' -- \
  boot create --efivars "$w" --number 1 --description x 'Pci(0,0)'
expect 1 "" 'devpath: path text: unknown node name "Pcie" at character 14' -- \
  boot create --efivars "$w" --description x 'PciRoot(0x0)/Pcie(0)'
expect 2 "" 'devpath: --order takes first, last or none*' -- \
  boot create --efivars "$w" --description x --order middle 'Pci(0,0)'
[[ "$(snapshot "$w")" == "$before" ]] || fail "a refused create changed the directory"

# The lowest free number, first in the order by default; last; none.
expect 0 'wrote Boot0002 (new entry, "USB stick")
wrote BootOrder 0002,0001,0000' "" -- \
  boot create --efivars "$w" --description 'USB stick' 'PciRoot(0x0)/Pci(0x14,0x0)/USB(1,0)'
expect 0 'wrote Boot0003 (new entry, "Shell")
wrote BootOrder 0002,0001,0000,0003' "" -- \
  boot create --efivars "$w" --description 'Shell' --order last '\EFI\tools\shell.efi'
expect 0 'wrote Boot0010 (new entry, "Spare")' "" -- \
  boot create --efivars "$w" --description 'Spare' --number 10 --order none 'Pci(0,0)'
[[ "$(order_of "$w")" == "0200010000000300" ]] || fail "order after create: $(order_of "$w")"
[[ "$(od -An -v -tx1 "$w/Boot0002-$guid" | tr -d ' \n')" == "07000000$(option 1 'USB stick' "$usb" '')" ]] ||
  fail "create: Boot0002 bytes"
expect 0 'wrote Boot0001 (replaced, "Arch Linux (new kernel)")
wrote BootOrder 0001,0002,0000,0003' "" -- \
  boot create --efivars "$w" --number 0001 --force --description 'Arch Linux (new kernel)' \
  'HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x100000)/File(\vmlinuz-linux)'
# The temporary files a write leaves beside a variable; false when none.
temporaries() {
  local file found=1
  for file in "$1"/.devpath-boot-??????; do
    [[ -e "$file" ]] && { echo "${file##*/}"; found=0; }
  done
  return $found
}
temporaries "$w" && fail "a temporary file was left in the directory"

# A number another tool takes between the read and the write (it takes no
# lock) is noticed: the next free one is used, or with --number nothing.
taken="$work/taken"
mkdir "$taken"
DEVPATH_BOOT_TEST_OTHER_WRITER=Boot0000 expect 0 'wrote Boot0001 (new entry, "mine")
wrote BootOrder 0001' "" -- boot create --efivars "$taken" --description mine 'Pci(0,0)'
[[ "$(od -An -v -tx1 "$taken/Boot0000-$guid" | tr -d ' \n')" == "070000006f74686572" &&
  "$(od -An -v -tx1 "$taken/Boot0001-$guid" | tr -d ' \n')" == "07000000$(option 1 'mine' "$pci0" '')" ]] ||
  fail "create beside another writer: $(snapshot "$taken")"
DEVPATH_BOOT_TEST_OTHER_WRITER=Boot0005 expect 1 "" 'devpath: Boot0005 exists (--force replaces it); nothing written' -- \
  boot create --efivars "$taken" --number 5 --description mine 'Pci(0,0)'
[[ "$(od -An -v -tx1 "$taken/Boot0005-$guid" | tr -d ' \n')" == "070000006f74686572" &&
  "$(order_of "$taken")" == "0100" ]] || fail "create --number beside another writer: $(snapshot "$taken")"
temporaries "$taken" && fail "a temporary file was left beside another writer"

# order: refuses numbers with no entry unless --force, and repeated numbers.
expect 1 "" 'devpath: no Boot0007 (--force puts it in the order anyway); nothing written' -- \
  boot order --efivars "$w" 0000,0007
expect 1 "" 'devpath: 0000 is in the list twice; nothing written' -- boot order --efivars "$w" 0,1,0
expect 2 "" 'devpath: not a list of entry numbers such as 0001,0000: 0000,,1*' -- \
  boot order --efivars "$w" 0000,,1
[[ "$(order_of "$w")" == "0100020000000300" ]] || fail "a refused order changed BootOrder"
expect 0 'wrote BootOrder 0000,0003' "" -- boot order --efivars "$w" 0000,3
expect 0 'wrote BootOrder 0000,0007' "" -- boot order --efivars "$w" --force 0000,0007
[[ "$(order_of "$w")" == "00000700" ]] || fail "order: $(order_of "$w")"
expect 0 'wrote BootOrder 0000,0001,0002,0003' "" -- boot order --efivars "$w" 0,1,2,3

# next and --clear.
expect 1 "" 'devpath: no Boot0009 (--force sets BootNext anyway); nothing written' -- \
  boot next --efivars "$w" 9
expect 0 'wrote BootNext 0002' "" -- boot next --efivars "$w" 2
[[ "$(od -An -v -tx1 "$w/BootNext-$guid" | tr -d ' \n')" == "070000000200" ]] || fail "BootNext bytes"
expect 0 'removed BootNext' "" -- boot next --efivars "$w" --clear
expect 0 'BootNext is not set' "" -- boot next --efivars "$w" --clear
[[ ! -e "$w/BootNext-$guid" ]] || fail "next --clear left BootNext"
expect 2 "" 'devpath: boot next sets BootNext, for Boot#### entries only*' -- \
  boot next --efivars "$w" --driver 1

# A usage error is found before the directory is opened or locked: exit 2
# even where the directory cannot be opened.
missing="$work/missing"
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  expect 2 "" "devpath: $message (see devpath boot --help)" -- boot $args --efivars "$missing"
done <<'EOF'
next --clear 0001|boot next --clear takes no number
next --driver 0001|boot next sets BootNext, for Boot#### entries only
next --sysprep --clear|boot next sets BootNext, for Boot#### entries only
timeout --clear 5|boot timeout takes a number of seconds, or --clear
timeout --driver 5|boot timeout sets Timeout, which has no --driver or --sysprep form
order --clear 0001|boot order --clear takes no list and no --force
delete 1 2|boot delete takes one entry number
activate Driver0001|not an entry number (one to four hexadecimal digits, or Boot0001): Driver0001
delete --driver Boot0001|not an entry number (one to four hexadecimal digits, or Driver0001): Boot0001
list --wait 1|--wait is for the commands that change variables; list takes no lock
EOF
expect 2 "" 'devpath: --wait needs a variable store to lock; --output writes no store*' -- \
  boot create --description x --wait 1 --output "$missing" 'Pci(0,0)'
[[ ! -e "$missing" ]] || fail "a usage error made the directory"

# An entry is named by its number or as list prints it (Boot0001), in any
# case, wherever a number is taken.
named="$work/named"
mkdir "$named"
variable "$named" Boot0000 "$(option 1 'Windows Boot Manager' "$disk2" "$windows")"
variable "$named" Boot0001 "$(option 1 'Arch Linux' "$disk1" "$cmdline")"
expect 0 'wrote Boot0005 (new entry, "Five")
wrote BootOrder 0005' "" -- boot create --efivars "$named" --number Boot0005 --description Five 'Pci(0,0)'
expect 0 'wrote BootOrder 0001,0000,0005' "" -- boot order --efivars "$named" Boot0001,0000,boot0005
expect 0 'wrote BootNext 0000' "" -- boot next --efivars "$named" Boot0000
expect 0 'wrote Boot0001 (inactive)' "" -- boot deactivate --efivars "$named" BOOT0001
expect 0 'wrote Boot0001 (active)' "" -- boot activate --efivars "$named" Boot1
expect 0 'wrote BootOrder 0001,0000
removed Boot0005' "" -- boot delete --efivars "$named" Boot0005
expect 2 "" 'devpath: --number takes one to four hexadecimal digits (or Driver0001)*' -- \
  boot create --efivars "$named" --driver --number Boot0002 --description x 'Pci(0,0)'

# timeout sets or removes Timeout; a value that is no number of seconds
# is a usage error.
expect 0 'wrote Timeout 5' "" -- boot timeout --efivars "$w" 5
[[ "$(od -An -v -tx1 "$w/Timeout-$guid" | tr -d ' \n')" == "070000000500" ]] || fail "Timeout bytes"
expect 0 'wrote Timeout 65535' "" -- boot timeout --efivars "$w" 65535
for bad in 65536 -1 0x5 '' 5s; do
  expect 2 "" "devpath: not a number of seconds from 0 to 65535: $bad*" -- boot timeout --efivars "$w" "$bad"
done
expect 2 "" 'devpath: boot timeout takes a number of seconds, or --clear*' -- \
  boot timeout --efivars "$w" --clear 5
expect 0 'removed Timeout' "" -- boot timeout --efivars "$w" --clear
expect 0 'Timeout is not set' "" -- boot timeout --efivars "$w" --clear
[[ ! -e "$w/Timeout-$guid" ]] || fail "timeout --clear left Timeout"

# order --dedupe keeps the first of each number; --clear removes the order.
saved_order="$(order_of "$w")"
variable "$w" BootOrder "$(le16 2)$(le16 0)$(le16 2)$(le16 1)$(le16 0)"
expect 0 'wrote BootOrder 0002,0000,0001' "" -- boot order --efivars "$w" --dedupe
[[ "$(order_of "$w")" == "020000000100" ]] || fail "order --dedupe: $(order_of "$w")"
expect 0 'BootOrder names no number twice' "" -- boot order --efivars "$w" --dedupe
expect 2 "" 'devpath: boot order --dedupe takes no list and no --force*' -- \
  boot order --efivars "$w" --dedupe 0,1
expect 2 "" 'devpath: --clear and --dedupe exclude each other*' -- \
  boot order --efivars "$w" --dedupe --clear
expect 0 'removed BootOrder' "" -- boot order --efivars "$w" --clear
expect 0 'BootOrder is not set' "" -- boot order --efivars "$w" --clear
expect 0 'BootOrder is not set' "" -- boot order --efivars "$w" --dedupe
variable "$w" BootOrder "$saved_order"

# activate and deactivate change the active bit and nothing else.
expect 0 'wrote Boot0000 (inactive)' "" -- boot deactivate --efivars "$w" 0
[[ "$(od -An -v -tx1 "$w/Boot0000-$guid" | tr -d ' \n')" == "07000000$(option 0 'Windows Boot Manager' "$disk2" "$windows")" ]] ||
  fail "deactivate: Boot0000 bytes"
expect 0 'Boot0000 is already inactive' "" -- boot deactivate --efivars "$w" 0
expect 0 'wrote Boot0000 (active)' "" -- boot activate --efivars "$w" 0000
expect 1 "" 'devpath: Boot0009: no such entry' -- boot activate --efivars "$w" 9

# delete: the number leaves BootOrder (and BootNext), then the entry goes.
expect 0 'wrote BootOrder 0000,0001,0002
removed Boot0003' "" -- boot delete --efivars "$w" 3
[[ ! -e "$w/Boot0003-$guid" && "$(order_of "$w")" == "000001000200" ]] || fail "delete"
expect 1 "" 'devpath: no Boot0003 and BootOrder does not name it; nothing removed' -- \
  boot delete --efivars "$w" 3
expect 0 'removed Boot0010' "" -- boot delete --efivars "$w" 10
# Deleting the last entry BootOrder names removes BootOrder: a variable
# cannot hold no data (the firmware deletes one written so).
w1="$work/last-entry"
mkdir -p "$w1"
variable "$w1" Boot0001 "$(option 1 Last 7fff0400 "")"
variable "$w1" BootOrder 0100
expect 0 'removed BootOrder (empty)
removed Boot0001' "" -- boot delete --efivars "$w1" 1
[[ -z "$(snapshot "$w1")" ]] || fail "delete of the last entry left: $(snapshot "$w1")"

# An injected failure between the entry and BootOrder: the entry is written,
# BootOrder still names only entries that exist, and the message says so.
before="$(snapshot "$w")"
DEVPATH_BOOT_TEST_FAIL_CHANGE=2 expect 1 "" 'devpath: cannot write BootOrder 0003,0000,0001,0002: injected failure of change 2
devpath: done: wrote Boot0003 (new entry, "Fallback")
devpath: not done: write BootOrder 0003,0000,0001,0002' -- \
  boot create --efivars "$w" --description 'Fallback' '\EFI\BOOT\BOOTX64.EFI'
[[ -e "$w/Boot0003-$guid" && "$(order_of "$w")" == "000001000200" ]] ||
  fail "injected failure in create: $(snapshot "$w")"
# The failed first change writes nothing at all.
DEVPATH_BOOT_TEST_FAIL_CHANGE=1 expect 1 "" 'devpath: cannot write BootOrder 0000,0001: injected failure of change 1
devpath: not done: write BootOrder 0000,0001
devpath: not done: remove Boot0002' -- boot delete --efivars "$w" 2
[[ -e "$w/Boot0002-$guid" && "$(order_of "$w")" == "000001000200" ]] || fail "injected failure 1 in delete"
# Delete failing at the entry: BootOrder no longer names it, the entry stays
# and lists as one that no order names.
DEVPATH_BOOT_TEST_FAIL_CHANGE=2 expect 1 "" 'devpath: cannot remove Boot0002: injected failure of change 2
devpath: done: wrote BootOrder 0000,0001
devpath: not done: remove Boot0002' -- boot delete --efivars "$w" 2
[[ -e "$w/Boot0002-$guid" && "$(order_of "$w")" == "00000100" ]] || fail "injected failure 2 in delete"
run boot list --efivars "$w"
grep -q '^Boot0002\* USB stick' <<<"$out" && ! grep -q missing <<<"$out" ||
  fail "list after a failed delete: $out"
# Deleting again finishes the job.
expect 0 'removed Boot0002' "" -- boot delete --efivars "$w" 2
# BootNext naming the deleted entry is cleared with it.
expect 0 'wrote BootNext 0003' "" -- boot next --efivars "$w" 3
DEVPATH_BOOT_TEST_FAIL_CHANGE=2 expect 1 "" 'devpath: cannot remove Boot0003: injected failure of change 2
devpath: done: removed BootNext
devpath: not done: remove Boot0003' -- boot delete --efivars "$w" 3
expect 0 'removed Boot0003' "" -- boot delete --efivars "$w" 3
[[ ! -e "$w/BootNext-$guid" && ! -e "$w/Boot0003-$guid" ]] || fail "delete left BootNext: $(snapshot "$w")"
# A BootNext that cannot be read does not stop a delete; it is left as it is.
variable "$w" Boot0003 "$(option 1 'Spare' "$pci" '')"
mkdir "$w/BootNext-$guid"
expect 0 'removed Boot0003' "devpath: warning: BootNext: $w/BootNext-$guid is a directory, not a variable file; left as it is" -- \
  boot delete --efivars "$w" 3
[[ -d "$w/BootNext-$guid" && ! -e "$w/Boot0003-$guid" ]] || fail "delete beside a broken BootNext"
rmdir "$w/BootNext-$guid"
temporaries "$w" && fail "a temporary file was left after a failure"

# Every boot command reads --name=VALUE as --name VALUE: each pair of
# command lines, run on a fresh copy of one directory (DIR), gives the same
# status, output and variables. A flag given a value is a usage error.
eq="$work/eq"
fresh_eq() {
  rm -rf "$eq" && mkdir "$eq"
  variable "$eq" Boot0001 "$(option 1 'One' "$pci" '')"
  variable "$eq" Boot0002 "$(option 1 'Two' "$pci0" '')"
  variable "$eq" BootOrder "$(le16 1)$(le16 2)$(le16 1)"
}
# run_eq LINE: runs devpath boot LINE (words split, DIR replaced) on a fresh
# directory; sets eq_result to its status, output, errors and variables.
run_eq() {
  local -a words
  read -r -a words <<<"${1//DIR/$eq}"
  fresh_eq
  run boot "${words[@]}"
  eq_result="$status|$out|$err|$(snapshot "$eq")"
}
while IFS='|' read -r spaced joined; do
  run_eq "$spaced"
  spaced_result="$eq_result"
  [[ "$status" == 0 || "$spaced" == *--part* ]] || fail "boot $spaced: status $status, $err"
  run_eq "$joined"
  [[ "$eq_result" == "$spaced_result" ]] ||
    fail "boot $joined differs from boot $spaced: ${eq_result@Q} against ${spaced_result@Q}"
done <<'EOF'
list --efivars DIR --json|list --efivars=DIR --json
list --efivars DIR --driver|list --driver --efivars=DIR
create --efivars DIR --description New --number 7 --order last --category app --optional-data-hex 0102 Pci(0,0)|create --efivars=DIR --description=New --number=7 --order=last --category=app --optional-data-hex=0102 Pci(0,0)
create --efivars DIR --description Text --optional-data a=b --number 8 Pci(0,0)|create --efivars=DIR --description=Text --optional-data=a=b --number=8 Pci(0,0)
create --description Out --output DIR/out.var --optional-data-ascii x Pci(0,0)|create --description=Out --output=DIR/out.var --optional-data-ascii=x Pci(0,0)
create --efivars DIR --description D --disk DIR/none.img --part 0 --loader \a.efi|create --efivars=DIR --description=D --disk=DIR/none.img --part=0 --loader=\a.efi
create --efivars DIR --description D --disk DIR/none.img --part 1 --loader \a.efi --sector-size 1000|create --efivars=DIR --description=D --disk=DIR/none.img --part=1 --loader=\a.efi --sector-size=1000
delete --efivars DIR 0002|delete --efivars=DIR 0002
order --efivars DIR --force 0002,0009|order --efivars=DIR --force 0002,0009
order --efivars DIR --dedupe|order --efivars=DIR --dedupe
next --efivars DIR 0002|next --efivars=DIR 0002
timeout --efivars DIR 7|timeout --efivars=DIR 7
deactivate --efivars DIR 0001|deactivate --efivars=DIR 0001
EOF
for flag in 'list --json' 'list --system' 'create --inactive' 'create --full-path' 'delete --driver' \
  'order --force' 'order --dedupe' 'order --clear' 'next --clear' 'timeout --clear' 'activate --sysprep'; do
  read -r -a words <<<"$flag"
  expect 2 "" "devpath: ${words[1]} takes no value (see devpath boot --help)" -- \
    boot "${words[0]}" --efivars "$vars" "${words[1]}=1"
done
expect 2 "" 'devpath: --efivars needs a directory (see devpath boot --help)' -- boot list --efivars=

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all devpath boot cases passed"
