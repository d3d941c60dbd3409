#!/usr/bin/env bash
# Drives every `devpath boot` command on U-Boot's variable file and on a
# variable directory side by side and requires the same output and the same
# listing after each; then damaged files (refused with the byte, left as they
# were), writers at once and writers killed part-way on the file, and
# `boot persist` from a VarToFile fixture. Argument: the devpath binary.
# Mode "fat" instead runs the commands on a real FAT file system mounted
# from a loop device (exit 77 where that cannot be had).
set -u
devpath="$1"
mode="${2:-file}"
work="$(mktemp -d "${TMPDIR:-/tmp}/devpath-uboot-file.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# shellcheck source=CommandTestLib.sh
source "$(dirname "$0")/CommandTestLib.sh"

hex() { od -An -v -tx1 "$1" | tr -d ' \n'; }
# Writes bytes given as hexadecimal to a file.
unhex() { printf "$(sed 's/../\\x&/g' <<<"$1")" >"$2"; }

if [[ "$mode" == fat ]]; then
  command -v mkfs.vfat >/dev/null || { echo "SKIP: mkfs.vfat (dosfstools) is not installed"; exit 77; }
  truncate -s 16M "$work/esp.img"
  mkfs.vfat "$work/esp.img" >/dev/null || { echo "SKIP: mkfs.vfat failed"; exit 77; }
  mkdir "$work/esp"
  # umask=0077 as distributions mount the ESP: FAT then refuses mode changes.
  if ! mount -o loop,umask=0077 "$work/esp.img" "$work/esp" 2>"$work/mount.err"; then
    echo "SKIP: cannot mount a FAT image here: $(head -1 "$work/mount.err")"
    exit 77
  fi
  trap 'umount "$work/esp"; rm -rf "$work"' EXIT
  file="$work/esp/ubootefi.var"
  expect 0 "wrote Boot0000 (new entry, \"Linux\")
wrote BootOrder 0000" "" -- boot create --uboot-var-file "$file" --description Linux 'Pci(0,0)/\vmlinuz'
  expect 0 "wrote Boot0000 (inactive)" "" -- boot deactivate --uboot-var-file "$file" 0
  expect 0 "BootOrder: 0000
Boot0000  Linux	Pci(0x0,0x0)/\\vmlinuz" "" -- boot list --uboot-var-file "$file"
  # A variable file with --output, and persist replacing ubootefi.var.
  expect 0 "" "" -- boot create --description Out --output "$work/esp/Boot0001.var" 'Pci(0,0)'
  [[ "$(hex "$work/esp/Boot0001.var" | cut -c1-8)" == 07000000 ]] || fail "--output on FAT"
  mkdir "$work/efivars"
  { printf '\007\000\000\000'; cat "$file"; } >"$work/efivars/VarToFile-b2ac5fc9-92b7-4acd-aeac-11e818c3130c"
  "$devpath" boot timeout --uboot-var-file "$file" 4 >/dev/null
  run boot persist --efivars "$work/efivars" --esp "$work/esp"
  [[ $status == 0 && "$out" == "wrote $file "* ]] || fail "persist on FAT: $status $out $err"
  run boot list --uboot-var-file "$file"
  [[ "$out" != *Timeout* ]] || fail "persist on FAT did not replace the file: $out"
  leftover="$(find "$work/esp" -name '.devpath-boot-*' -o -name '.devpath-output-*')"
  [[ -z "$leftover" ]] || fail "temporary files left on FAT: $leftover"
  ((failures == 0)) && echo "the boot commands change U-Boot's file on FAT"
  exit $((failures > 0))
fi

# The same commands on a directory and on the file: the same output (the
# store's name aside) and the same listing after each.
vars="$work/vars"
file="$work/esp/ubootefi.var"
mkdir "$vars" "$work/esp"
hd='HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x100000)'
same() {
  run "$@" --efivars "$vars"
  local dir_out="$out" dir_err="${err//"$vars"/STORE}" dir_status=$status
  run "$@" --uboot-var-file "$file"
  err="${err//"$file"/STORE}"
  [[ "$out" == "$dir_out" && "$err" == "$dir_err" && "$status" == "$dir_status" ]] ||
    fail "devpath $* differs: directory $dir_status ${dir_out@Q} ${dir_err@Q}, file $status ${out@Q} ${err@Q}"
  local dir_list file_list
  dir_list="$("$devpath" boot list --json --efivars "$vars" 2>&1)"
  file_list="$("$devpath" boot list --json --uboot-var-file "$file" 2>&1)"
  [[ "$dir_list" == "$file_list" ]] || fail "after devpath $*: the listings differ:
$dir_list
$file_list"
}
same boot create --description Linux --optional-data 'root=/dev/vda2 ro' "$hd/\\vmlinuz"
same boot create --description Shell --order last --category app "$hd/\\EFI\\shell.efi"
same boot create --description Other --number 7 --inactive 'PciRoot(0x0)/Pci(0x1F,0x2)'
same boot create --description Other --number 7 'Pci(0,0)'
same boot create --description Other --number 7 --force --hidden 'Pci(0,0)'
same boot create --description Driver --driver 'Pci(0,0)/\d.efi'
same boot order 0007,0001,0000
same boot order 0007,0009
same boot order 0007,0009 --force
same boot order --dedupe
same boot next 0001
same boot next 0002
same boot timeout 5
same boot deactivate 0000
same boot deactivate 0000
same boot activate 0000
same boot delete 0001
same boot delete 0001
same boot next --clear
same boot timeout --clear
same boot order --clear
same boot order --clear
same boot list --driver
[[ "$(find "$work/esp" -name '.devpath-boot-*')" == "" ]] || fail "temporary files left beside the file"

# The file U-Boot reads: its header and the entries of the global GUID only.
[[ "$(hex "$file" | cut -c17-32)" == 5562456669566101 ]] || fail "the file has no U-Boot magic"

# Damaged files are refused with the byte where they are damaged, by every
# command, and left as they were.
good="$(hex "$file")"
damage() { # NAME OFFSET-HEX-CHARS REPLACEMENT EXPECTED-ERROR-PATTERN
  local bytes="${good:0:$2}$3${good:$(($2 + ${#3}))}"
  unhex "$bytes" "$file"
  expect 1 "" "$4" -- boot list --uboot-var-file "$file"
  expect 1 "" "$4" -- boot create --uboot-var-file "$file" --description x 'Pci(0,0)'
  expect 1 "" "$4" -- boot delete --uboot-var-file "$file" 0
  [[ "$(hex "$file")" == "$bytes" ]] || fail "$1: the damaged file was changed"
}
damage magic 16 00 "devpath: $file is damaged at byte 8: magic 0x161566966456200, not U-Boot's variable file magic 0x161566966456255; nothing read from it"
damage length 32 ff "devpath: $file is damaged at byte 16: the header gives a length of * bytes, but the file has *"
damage crc 100 ff "devpath: $file is damaged at byte 20: the CRC-32 of the bytes after the header is *"
unhex "${good:0:$((${#good} - 16))}" "$file"
expect 1 "" "devpath: $file is damaged at byte 16: *" -- boot list --uboot-var-file "$file"
unhex "$good" "$file"
expect 1 "" "devpath: $work/esp is a directory, not a variable file" -- \
  boot list --uboot-var-file "$work/esp"
expect 1 "" "devpath: no U-Boot variable file $work/absent.var" -- boot list --uboot-var-file "$work/absent.var"
expect 2 "" "devpath: --efivars, --uboot-var-file and --system exclude each other*" -- \
  boot list --uboot-var-file "$file" --efivars "$vars"
expect 2 "" "devpath: --uboot-var-file needs a file*" -- boot list --uboot-var-file=

# Writers at once each get their own entry; the order names them all.
for i in 1 2 3 4 5 6 7 8; do
  "$devpath" boot create --uboot-var-file "$work/race.var" --description "race $i" 'Pci(0,0)' \
    >/dev/null 2>"$work/race.$i.err" &
done
wait
listing="$("$devpath" boot list --uboot-var-file "$work/race.var")"
[[ "$(grep -cE '^Boot[0-9A-F]{4}' <<<"$listing")" == 8 ]] || fail "8 creates at once: $listing $(cat "$work"/race.*.err)"
[[ "$(sed -n 's/^BootOrder: //p' <<<"$listing" | tr ',' '\n' | sort -u | wc -l)" == 8 ]] ||
  fail "8 creates at once: BootOrder does not name 8 entries: $listing"

# A writer killed at any step leaves the old file or the new one, sound;
# the next command that writes removes its temporary file.
for step in 1 2 3 4 5 6 7 8 9 10 11 12; do
  cp "$work/race.var" "$work/kill.var"
  (DEVPATH_BOOT_TEST_KILL_AT_STEP=$step "$devpath" boot create --uboot-var-file "$work/kill.var" \
    --description killed 'Pci(0,0)' >/dev/null
    exit $?) 2>/dev/null
  [[ $? == 137 ]] || fail "killed at step $step: the command was not killed"
  run boot list --uboot-var-file "$work/kill.var"
  [[ $status == 0 ]] || fail "killed at step $step: the file does not read: $err"
  count="$(grep -c '^Boot0' <<<"$out")"
  [[ $count == 8 || $count == 9 ]] || fail "killed at step $step: $count entries"
  grep -q '\[missing' <<<"$out" && fail "killed at step $step: the order names a missing entry: $out"
  "$devpath" boot timeout --uboot-var-file "$work/kill.var" 1 >/dev/null
  leftover="$(find "$work" -maxdepth 1 -name '.devpath-boot-*')"
  [[ -z "$leftover" ]] || fail "killed at step $step: temporary file left after the next write: $leftover"
done
# An injected failure of the second change (BootOrder) says what was done.
DEVPATH_BOOT_TEST_FAIL_CHANGE=2 expect 1 "" "devpath: cannot write BootOrder *: injected failure of change 2
devpath: done: wrote Boot0008 (new entry, \"late\")
devpath: not done: write BootOrder *" -- \
  boot create --uboot-var-file "$work/race.var" --description late 'Pci(0,0)'

# boot persist: ubootefi.var from VarToFile (its attribute word stripped).
sys="$work/sys"
efivars="$sys/sys/firmware/efi/efivars"
mkdir -p "$efivars" "$sys/proc/self" "$sys/boot/efi" "$sys/mnt/other"
vartofile="$efivars/VarToFile-b2ac5fc9-92b7-4acd-aeac-11e818c3130c"
store="$(hex "$work/race.var")"
unhex "07000000$store" "$vartofile"
printf '%s\n' '22 1 8:2 / / rw - ext4 /dev/sda2 rw' \
  '30 22 8:1 / /boot/efi rw,relatime - vfat /dev/sda1 rw,fmask=0077' \
  '31 22 8:17 / /mnt/other rw - vfat /dev/sdb1 rw' >"$sys/proc/self/mountinfo"
# The entries, and BootOrder.
count=$(($(grep -cE '^Boot[0-9A-F]{4}' <<<"$("$devpath" boot list --uboot-var-file "$work/race.var")") + 1))
name=VarToFile-b2ac5fc9-92b7-4acd-aeac-11e818c3130c
wrote() { echo "wrote $1 ($((${#store} / 2)) bytes, $count variables) from $name"; }
# The ESP is found through the test root's mountinfo; the variables are read
# from the fixture, which is no efivarfs.
persist() { DEVPATH_BOOT_TEST_SYSTEM_ROOT="$sys" expect "$@" --efivars "$efivars"; }
persist 0 "$(wrote "$sys/boot/efi/ubootefi.var")" "" -- boot persist
[[ "$(hex "$sys/boot/efi/ubootefi.var")" == "$store" ]] || fail "persist: the file is not VarToFile's data"
persist 0 "$sys/boot/efi/ubootefi.var already holds $name ($count variables); nothing written" "" -- boot persist
persist 0 "$(wrote "$sys/mnt/other/ubootefi.var")" "" -- boot persist --esp "$sys/mnt/other"
[[ "$(hex "$sys/mnt/other/ubootefi.var")" == "$store" ]] || fail "persist --esp: wrong file"
persist 0 "$(wrote "$work/named.var")" "" -- boot persist --uboot-var-file "$work/named.var"
# Another holder of the directory's lock: --wait gives up and writes nothing.
(
  exec 9>>"$work/.devpath-boot.lock"
  flock 9
  exec sleep 60
) &
holder=$!
for ((i = 0; i < 500; i++)); do
  flock -n "$work/.devpath-boot.lock" true || break
  sleep 0.01
done
persist 1 "" "devpath: waiting for the lock file $work/.devpath-boot.lock, *
devpath: gave up after waiting 0 seconds for the lock file $work/.devpath-boot.lock, *; nothing written" -- \
  boot persist --uboot-var-file "$work/held.var" --wait 0
kill "$holder"
wait "$holder" 2>/dev/null
[[ ! -e "$work/held.var" ]] || fail "persist that gave up on the lock wrote the file"
# A damaged VarToFile replaces nothing.
cp "$sys/boot/efi/ubootefi.var" "$work/before.var"
unhex "07000000${store:0:40}00${store:42}" "$vartofile"
persist 1 "" "devpath: $name is damaged at byte 20 (after its attribute word): the CRC-32 *; nothing written" -- boot persist
cmp -s "$work/before.var" "$sys/boot/efi/ubootefi.var" || fail "a damaged VarToFile replaced the file"
# A damaged file on the ESP is replaced, with a warning.
unhex "07000000$store" "$vartofile"
unhex "00${store:2:60}" "$sys/boot/efi/ubootefi.var"
persist 0 "$(wrote "$sys/boot/efi/ubootefi.var")" "devpath: warning: $sys/boot/efi/ubootefi.var was damaged at byte 16: *; U-Boot ignores it, and it is replaced" -- boot persist
# No VarToFile: nothing is needed, and nothing is written.
rm "$vartofile" "$sys/boot/efi/ubootefi.var"
persist 0 "the firmware has no $name in $efivars: it keeps its variables itself, so there is no file to write" "" -- boot persist
[[ ! -e "$sys/boot/efi/ubootefi.var" ]] || fail "persist without VarToFile wrote a file"
# Finding the ESP: several FAT mounts and none at a usual place.
unhex "07000000$store" "$vartofile"
printf '%s\n' '30 22 8:1 / /mnt/a rw - vfat /dev/sda1 rw' '31 22 8:17 / /mnt/b\040c rw - vfat /dev/sdb1 rw' \
  >"$sys/proc/self/mountinfo"
persist 1 "" "devpath: several FAT file systems are mounted (/mnt/a, /mnt/b c) and none at /efi, /boot/efi or /boot; give --esp DIR" -- boot persist
# The partition types udev recorded decide: the ESP's type (GPT or MBR)
# wins over a usual place, and another type is never the ESP.
mkdir -p "$sys/run/udev/data" "$sys/mnt/b c"
printf '%s\n' '30 22 8:1 / /boot/efi rw - vfat /dev/sda1 rw' '31 22 8:17 / /mnt/b\040c rw - vfat /dev/sdb1 rw' \
  >"$sys/proc/self/mountinfo"
printf '%s\n' 'S:disk/by-partuuid/x' 'E:ID_PART_ENTRY_TYPE=0x0c' >"$sys/run/udev/data/b8:1"
printf '%s\n' 'E:ID_FS_TYPE=vfat' 'E:ID_PART_ENTRY_TYPE=C12A7328-F81F-11D2-BA4B-00A0C93EC93B' \
  >"$sys/run/udev/data/b8:17"
persist 0 "$(wrote "$sys/mnt/b c/ubootefi.var")" "" -- boot persist
# Two of the ESP's type: the one at a usual place.
printf '%s\n' 'E:ID_PART_ENTRY_TYPE=0xef' >"$sys/run/udev/data/b8:1"
rm -f "$sys/boot/efi/ubootefi.var"
persist 0 "$(wrote "$sys/boot/efi/ubootefi.var")" "" -- boot persist
printf '%s\n' 'E:ID_PART_ENTRY_TYPE=0x0c' >"$sys/run/udev/data/b8:1"
printf '%s\n' '30 22 8:1 / /boot/efi rw - vfat /dev/sda1 rw' >"$sys/proc/self/mountinfo"
persist 1 "" "devpath: no FAT file system of an EFI system partition is mounted; mount it or give --esp DIR" -- boot persist
rm -r "$sys/run/udev"
printf '%s\n' '22 1 8:2 / / rw - ext4 /dev/sda2 rw' >"$sys/proc/self/mountinfo"
persist 1 "" "devpath: no FAT file system of an EFI system partition is mounted; mount it or give --esp DIR" -- boot persist
expect 1 "" "devpath: cannot open variable directory $work/nothing: No such file or directory" -- \
  boot persist --efivars "$work/nothing"
expect 2 "" "devpath: --esp and --uboot-var-file exclude each other*" -- \
  boot persist --esp "$work" --uboot-var-file "$file"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "every boot command works on U-Boot's variable file as on a directory"
