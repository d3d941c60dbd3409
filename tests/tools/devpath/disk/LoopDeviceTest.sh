#!/usr/bin/env bash
# devpath boot create --disk on a loop device over an MBR image made here:
# the partition table read through the block device, the refusal of
# --full-path (a loop device has no hardware path), --allow-short, and
# --sysfs naming a tree where the same device number is an NVMe namespace.
# Argument: the devpath binary. Exits 77 where no loop device can be set up.
set -u
devpath="$1"
failures=0
work="$(mktemp -d "${TMPDIR:-/tmp}/devpath-loop-test.XXXXXX")"
loop=""
cleanup() {
  [[ -n "$loop" ]] && losetup -d "$loop"
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A 2 MiB disk, signature 0x12345678, partition 1 (type 0xEF) at LBA 2048
# for 2048 sectors.
image="$work/disk.img"
truncate -s 2M "$image"
printf '\x78\x56\x34\x12' | dd of="$image" bs=1 seek=440 conv=notrunc status=none
printf '\x00\x00\x00\x00\xef\x00\x00\x00\x00\x08\x00\x00\x00\x08\x00\x00' |
  dd of="$image" bs=1 seek=446 conv=notrunc status=none
printf '\x55\xaa' | dd of="$image" bs=1 seek=510 conv=notrunc status=none

if ! command -v losetup >/dev/null || ! loop="$(losetup --find --show --partscan "$image" 2>/dev/null)"; then
  echo "SKIP: no loop device can be set up here (needs root and loop support)"
  exit 77
fi
name="${loop##*/}"
number="$(($(stat -c '0x%t' "$loop"))):$(($(stat -c '0x%T' "$loop")))"
hd='HD(1,MBR,0x12345678,0x800,0x800)/\EFI\BOOT\BOOTX64.EFI'

# expect STATUS STDERR -- ARGS... (after boot create ... --output FILE); the
# disk is $disk.
disk="$loop"
expect() {
  local want_status="$1" want_err="$2" status err
  shift 3
  rm -f "$work/entry"
  err="$("$devpath" boot create --description Loop --disk "$disk" --part 1 \
    --loader '\EFI\BOOT\BOOTX64.EFI' --output "$work/entry" "$@" 2>&1 </dev/null)"
  status=$?
  if [[ "$status" != "$want_status" || "$err" != "$want_err" ]]; then
    fail "boot create --disk $disk $*"
    echo "  status $status, expected $want_status"
    echo "  stderr ${err@Q}"
    echo "  expected ${want_err@Q}"
  fi
  if [[ "$status" != 0 && -e "$work/entry" ]]; then
    fail "boot create --disk $disk $*: wrote an entry when refused"
  fi
}

expect 0 "devpath: device path: $hd" --
expect 1 "devpath: --full-path: $name is a virtual device (virtual/block/$name): it has no hardware path the firmware could build (--allow-short writes the short HD() form); nothing written" -- --full-path
expect 0 "devpath: warning: --full-path: $name is a virtual device (virtual/block/$name): it has no hardware path the firmware could build; writing the short HD() form
devpath: device path: $hd" -- --full-path --allow-short

# The partition's own device, where the kernel scans loop devices' tables
# (the fixture tests cover the message where it does not).
if [[ -b "${loop}p1" ]]; then
  disk="${loop}p1"
  expect 1 "devpath: ${name}p1 is partition 1 of $name: give the whole disk, /dev/$name, with --part 1; nothing written" --
  disk="$loop"
else
  echo "note: no ${loop}p1: this kernel makes no partition devices for loop devices"
fi
# The same refusal where a sysfs tree says the device number is a partition.
parted="$work/parted"
mkdir -p "$parted/devices/virtual/block/$name/${name}p2" "$parted/dev/block"
echo 2 >"$parted/devices/virtual/block/$name/${name}p2/partition"
ln -s "../../devices/virtual/block/$name/${name}p2" "$parted/dev/block/$number"
expect 1 "devpath: ${name}p2 is partition 2 of $name: give the whole disk, /dev/$name, with --part 2; nothing written" -- --full-path --sysfs "$parted"

sys="$work/sys"
controller="devices/pci0000:00/0000:00:1d.0/0000:3d:00.0"
mkdir -p "$sys/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00" "$sys/$controller/nvme/nvme0/nvme0n1" \
  "$sys/dev/block"
echo 0 >"$sys/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00/uid"
ln -s ../LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00 "$sys/devices/pci0000:00/firmware_node"
echo 1 >"$sys/$controller/nvme/nvme0/nvme0n1/nsid"
echo '00 25 38 5b 71 b0 01 23' >"$sys/$controller/nvme/nvme0/nvme0n1/eui"
ln -s "../../$controller/nvme/nvme0/nvme0n1" "$sys/dev/block/$number"
expect 0 "devpath: device path: PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,23-01-B0-71-5B-38-25-00)/$hd" -- --full-path --sysfs "$sys"

# The entry written holds that path.
shown="$("$devpath" format --efivar --load-option --file "$work/entry" 2>&1)"
[[ "$shown" == *"PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,23-01-B0-71-5B-38-25-00)/$hd"* ]] ||
  fail "format --load-option of the entry: ${shown@Q}"

# Without the eui attribute the tool asks the device for its identify data
# through the NVMe admin ioctl, which a loop device refuses: no zero EUI-64
# is written for a namespace whose EUI-64 the kernel may be hiding.
rm "$sys/$controller/nvme/nvme0/nvme0n1/eui"
# (The kernel's errno for the foreign ioctl differs between versions.)
rm -f "$work/entry"
err="$("$devpath" boot create --description Loop --disk "$disk" --part 1 \
  --loader '\EFI\BOOT\BOOTX64.EFI' --output "$work/entry" --full-path --sysfs "$sys" 2>&1 </dev/null)"
status=$?
[[ $status == 1 && ! -e "$work/entry" && "$err" == "devpath: --full-path: NVMe namespace nvme0n1: sysfs shows no EUI-64 (the kernel leaves it out when it is zero, and hides it for controllers whose identifiers it distrusts), and the namespace's Identify Namespace data, which only root can read, could not be read (the namespace id through $loop: "*" (not an NVMe namespace device)) (--allow-short writes the short HD() form); nothing written" ]] ||
  fail "--full-path on a namespace without eui: status $status, ${err@Q}"

exit $((failures > 0))
