#!/usr/bin/env bash
# Boots U-Boot's UEFI on QEMU's q35 machine once, with storage and network
# devices of every kind it drives, loads our device-path provider image and
# then DevicePathApp.efi, which prints what our protocols give for every
# device path the firmware built, for the corpus and for the utility cases.
# CompareDevicePaths then checks each line against the host build of the
# same library and lists where the firmware's own text differs.
#
# The devices: the boot disk (MBR, one FAT partition) and a GPT disk with two
# partitions on the machine's AHCI controller, an NVM Express disk (GPT), a
# virtio block disk (MBR), a USB mass-storage disk (MBR) on an EHCI
# controller, and an e1000 network card. The NVMe disk is namespace 1 with
# the EUI-64 of tests/hwpath/NvmeNamespace.txt, and every NVMe node U-Boot
# builds must be that file's node; scripts/hwpath-test holds devpath
# --full-path to the same node under Linux. U-Boot's device tree claims PCI slot
# 1 for a bridge of its own, so every device sits at a fixed slot from 5 on.
#
# Prints one PASS or FAIL line per check and exits 1 if any check failed.
#
# Usage: RunDevicePathCheck.sh --provider IMAGE --app IMAGE --compare PROGRAM
#                              --work DIR [--timeout SECONDS]
set -uo pipefail

ROM=/usr/lib/u-boot/qemu-x86_64/u-boot.rom
timeout_seconds=120
provider="" app="" compare="" work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --provider) provider=$2; shift 2 ;;
    --app) app=$2; shift 2 ;;
    --compare) compare=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --timeout) timeout_seconds=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
for file in "$provider" "$app" "$compare" "$ROM"; do
  if [ ! -f "$file" ]; then
    echo "missing file: '$file'" >&2
    exit 2
  fi
done
[ -n "$work" ] || { echo "--work is required" >&2; exit 2; }
namespace=$(dirname "$0")/../hwpath/NvmeNamespace.txt
nvme_eui64=$(sed -n 's/^eui64 //p' "$namespace")
nvme_node=$(sed -n 's/^node //p' "$namespace")
{ [ -n "$nvme_eui64" ] && [ -n "$nvme_node" ]; } || { echo "no eui64 and node in $namespace" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work"
disk=$work/boot.img
fat="$disk@@1M"

# Partitioned disk images; sfdisk gives each run new GUIDs and signatures,
# which the comparison reads from the log.
partition() { # partition FILE SIZE SFDISK-SCRIPT
  truncate -s "$2" "$1"
  printf '%b' "$3" | sfdisk -q "$1"
}
partition "$disk" 16M 'label: dos\nstart=2048, type=ef, bootable\n'
partition "$work/gpt.img" 8M 'label: gpt\nsize=2M\nsize=2M\n'
partition "$work/nvme.img" 4M 'label: gpt\nsize=1M\n'
partition "$work/virtio.img" 4M 'label: dos\nstart=2048, type=83\n'
partition "$work/usb.img" 4M 'label: dos\nstart=2048, type=83\n'
mformat -i "$fat" -v QEVTEST ::
mcopy -i "$fat" "$provider" ::QevDevicePath.efi
mcopy -i "$fat" "$app" ::DevicePathApp.efi

# Every device is probed before the first bootefi, so that each has its
# handle when the application runs.
cat >"$work/boot.cmd" <<'EOF'
echo qemu-test: stage scan
pci enum
nvme scan
virtio scan
usb start
scsi scan
echo qemu-test: stage provider
load scsi 0:1 ${kernel_addr_r} QevDevicePath.efi
bootefi ${kernel_addr_r}
echo qemu-test: stage app
load scsi 0:1 ${kernel_addr_r} DevicePathApp.efi
bootefi ${kernel_addr_r}
echo qemu-test: stage end
reset
EOF
mkimage -q -T script -d "$work/boot.cmd" "$work/boot.scr" >/dev/null
mcopy -i "$fat" "$work/boot.scr" ::boot.scr

start=$(date +%s%N)
timeout "$timeout_seconds" qemu-system-x86_64 \
  -machine q35 -accel tcg -m 512 -nodefaults -no-reboot \
  -bios "$ROM" -display none -serial stdio \
  -drive if=none,id=boot,file="$disk",format=raw -device ide-hd,drive=boot,bus=ide.0 \
  -drive if=none,id=gpt,file="$work/gpt.img",format=raw -device ide-hd,drive=gpt,bus=ide.1 \
  -drive if=none,id=nvme,file="$work/nvme.img",format=raw \
  -device nvme,id=nvc,serial=QEV0001,addr=5 \
  -device nvme-ns,drive=nvme,bus=nvc,nsid=1,eui64="$nvme_eui64" \
  -drive if=none,id=virtio,file="$work/virtio.img",format=raw \
  -device virtio-blk-pci,drive=virtio,addr=6 \
  -device usb-ehci,id=ehci,addr=7 \
  -drive if=none,id=usb,file="$work/usb.img",format=raw -device usb-storage,bus=ehci.0,drive=usb \
  -netdev user,id=net0 -device e1000,netdev=net0,addr=8 \
  </dev/null >"$work/devpath.raw.log" 2>&1
status=$?
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
tr -d '\r' <"$work/devpath.raw.log" |
  sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b[78]//g' >"$work/devpath.log"

failures=0
if [ "$status" = 0 ]; then
  echo "PASS devpath: boot finished within ${timeout_seconds}s ($((elapsed_ms / 1000)).$((elapsed_ms % 1000 / 100))s)"
else
  echo "FAIL devpath: boot finished within ${timeout_seconds}s: QEMU exit status $status (124: timed out)"
  failures=1
fi
if grep -q '^devpath-app: done' "$work/devpath.log"; then
  echo "PASS devpath: the application ran to its end"
else
  echo "FAIL devpath: the application ran to its end: no 'devpath-app: done' line"
  failures=1
fi
"$compare" --nvme-node "$nvme_node" "$work/devpath.log" | tee "$work/devpath-compare.log"
[ "${PIPESTATUS[0]}" = 0 ] || failures=1
echo "devpath: log in $work/devpath.log, comparison in $work/devpath-compare.log"
exit "$failures"
