#!/usr/bin/env bash
# Boots the driver image in U-Boot's UEFI on QEMU's q35 machine with two NVM
# Express controllers, each behind its own PCI Express root port, and checks
# the console log. Two boots share one disk, so the variable store that
# U-Boot keeps on the EFI system partition carries over:
#   1. "raid-on":  PCD token 119 reads 1 on a fresh disk. The driver returns
#      success, "QEV_RAID" ends as 12 with attributes NV|BS|RT, and the RAID
#      service receives a query, one add per controller (buses 1 and 2,
#      device 0, function 0) and a final query.
#   2. "raid-off": token 119 reads 0. "QEV_RAID" still holds 12 from the first
#      boot when the driver starts, ends as 0, and no RAID command is sent.
# Prints one PASS or FAIL line per check and exits 1 if any check failed.
#
# Usage: RunScenarios.sh --driver IMAGE --platform-on IMAGE --platform-off IMAGE
#                        --app IMAGE --work DIR [--timeout SECONDS]
set -uo pipefail

ROM=/usr/lib/u-boot/qemu-x86_64/u-boot.rom
VARIABLE_GUID=fe26a894-d199-47d4-8afa-070e3d54ba86
timeout_seconds=120
driver="" platform_on="" platform_off="" app="" work=""

while [ $# -gt 0 ]; do
  case "$1" in
    --driver) driver=$2; shift 2 ;;
    --platform-on) platform_on=$2; shift 2 ;;
    --platform-off) platform_off=$2; shift 2 ;;
    --app) app=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --timeout) timeout_seconds=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
for file in "$driver" "$platform_on" "$platform_off" "$app" "$ROM"; do
  if [ ! -f "$file" ]; then
    echo "missing file: '$file'" >&2
    exit 2
  fi
done
[ -n "$work" ] || { echo "--work is required" >&2; exit 2; }

rm -rf "$work"
mkdir -p "$work"
disk=$work/disk.img
# The first (and only) partition starts at 1 MiB; mtools addresses it so.
fat="$disk@@1M"

failures=0
check() { # check NAME CONDITION-RESULT [DETAIL]
  if [ "$2" = 0 ]; then
    echo "PASS $1"
  else
    echo "FAIL $1${3:+: $3}"
    failures=$((failures + 1))
  fi
}

# One MBR partition of type 0xEF (EFI system partition), marked bootable, with
# a FAT file system. U-Boot keeps its variable file there only when the images
# were loaded from such a partition.
make_disk() {
  truncate -s 16M "$disk"
  printf 'label: dos\nstart=2048, type=ef, bootable\n' | sfdisk -q "$disk"
  mformat -i "$fat" -v QEVTEST ::
  mcopy -i "$fat" "$platform_on" ::PlatformOn.efi
  mcopy -i "$fat" "$platform_off" ::PlatformOff.efi
  mcopy -i "$fat" "$driver" ::QevRaidDriver.efi
  mcopy -i "$fat" "$app" ::EnumerationComplete.efi
}

# Writes the U-Boot boot script for one boot. U-Boot's distribution boot
# finds boot.scr on the first FAT partition and runs it without console input.
#
# U-Boot gives the root port at 00:01.0 the same secondary bus (1) as the one
# at 00:02.0 and leaves its subordinate bus at 0, so the controller behind it
# is unreachable. Before any image runs, the script sets that port's secondary
# and subordinate bus numbers (configuration bytes 19h and 1Ah) to 2, the next
# free bus, and leaves U-Boot's bus 1 as it is.
write_boot_script() { # write_boot_script PLATFORM-FILE
  local load="load scsi 0:1 \${kernel_addr_r}"
  cat >"$work/boot.cmd" <<EOF
echo qemu-test: stage bus-setup
pci write.b 0.1.0 19 2
pci write.b 0.1.0 1a 2
echo qemu-test: stage platform
$load $1
bootefi \${kernel_addr_r}
echo qemu-test: stage variable-before
printenv -e -guid $VARIABLE_GUID QEV_RAID
echo qemu-test: stage driver
$load QevRaidDriver.efi
bootefi \${kernel_addr_r}
echo qemu-test: stage app
$load EnumerationComplete.efi
bootefi \${kernel_addr_r}
echo qemu-test: stage variable-after
printenv -e -guid $VARIABLE_GUID QEV_RAID
echo qemu-test: stage end
reset
EOF
  mkimage -q -T script -d "$work/boot.cmd" "$work/boot.scr" >/dev/null
  mcopy -o -i "$fat" "$work/boot.scr" ::boot.scr
}

# Boots once; the raw console goes to NAME.raw.log, the cleaned one (no CR,
# no terminal escape sequences) to NAME.log. Sets boot_status to QEMU's exit
# status (124 when the timeout ended it) and boot_seconds to the run time
# (one decimal).
#
# -nodefaults leaves out QEMU's VGA card and network card: with them and two
# root ports, U-Boot runs out of memory while it binds devices early and stops
# before its prompt. The boot disk hangs off the q35 machine's built-in AHCI
# controller, which U-Boot scans as "scsi 0". The root ports sit at 00:01.0
# and 00:02.0, the only pair of slots at which U-Boot still starts; each has
# one NVM Express controller at device 0, function 0 of its secondary bus.
# With -no-reboot the script's final "reset" ends QEMU with status 0.
boot() { # boot NAME
  local start
  start=$(date +%s%N)
  timeout "$timeout_seconds" qemu-system-x86_64 \
    -machine q35 -accel tcg -m 512 -nodefaults -no-reboot \
    -bios "$ROM" -display none -serial stdio \
    -drive if=none,id=boot,file="$disk",format=raw -device ide-hd,drive=boot,bus=ide.0 \
    -device pcie-root-port,id=rp1,chassis=1,slot=1,addr=1 \
    -device pcie-root-port,id=rp2,chassis=2,slot=2,addr=2 \
    -drive if=none,id=nvme1,file="$work/nvme1.img",format=raw \
    -drive if=none,id=nvme2,file="$work/nvme2.img",format=raw \
    -device nvme,serial=QEV0001,drive=nvme1,bus=rp1 \
    -device nvme,serial=QEV0002,drive=nvme2,bus=rp2 \
    </dev/null >"$work/$1.raw.log" 2>&1
  boot_status=$?
  local elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  boot_seconds=$(printf '%d.%01d' $((elapsed_ms / 1000)) $((elapsed_ms % 1000 / 100)))
  tr -d '\r' <"$work/$1.raw.log" |
    sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b[78]//g' >"$work/$1.log"
}

# Prints the lines of LOG between the marker of STAGE and the next marker.
stage() { # stage LOG STAGE
  awk -v want="qemu-test: stage $2" '
    /^qemu-test: stage / { inside = ($0 == want); next }
    inside { print }' "$1"
}

# The bytes and attributes that printenv -e shows for QEV_RAID in STAGE, as
# one line "ATTRIBUTES|BYTES", e.g. "NV|BS|RT|0c 00 00 00 00 00 00 00".
variable_in_stage() { # variable_in_stage LOG STAGE
  stage "$1" "$2" | awk '
    /^QEV_RAID:/ { found = 1; next }
    found && /DataSize = / { sub(/^ +/, ""); sub(/, DataSize.*/, ""); attributes = $0 }
    found && /^ +00000000: / { bytes = substr($0, index($0, ":") + 2, 23) }
    END { if (found) print attributes "|" bytes }'
}

# Our driver's entry returned success: U-Boot printed that it booted the
# image and no "## Application failed, r = STATUS" line, which it prints for
# any other status.
check_entry_success() { # check_entry_success LOG NAME
  local section
  section=$(stage "$1" driver)
  if ! grep -q '^Booting /QevRaidDriver.efi' <<<"$section"; then
    check "$2: driver image booted" 1 "no 'Booting /QevRaidDriver.efi' line"
    return
  fi
  local failed
  failed=$(grep '## Application failed' <<<"$section")
  check "$2: driver entry returned EFI_SUCCESS" "$([ -z "$failed" ]; echo $?)" "$failed"
}

check_boot_completed() { # check_boot_completed LOG NAME
  check "$2: boot finished within ${timeout_seconds}s (${boot_seconds}s)" \
    "$([ "$boot_status" = 0 ]; echo $?)" "QEMU exit status $boot_status (124: timed out)"
  check "$2: boot script ran to its end" "$(grep -q '^qemu-test: stage end' "$1"; echo $?)"
  local platform
  platform=$(stage "$1" platform | grep '^platform: PCD token 119 reads')
  check "$2: test platform installed its protocols" \
    "$(grep -q 'status 0000000000000000$' <<<"$platform"; echo $?)" "${platform:-no line}"
  local app
  app=$(stage "$1" app | grep '^app: ')
  check "$2: enumeration-complete protocol installed" \
    "$(grep -q 'status 0000000000000000$' <<<"$app"; echo $?)" "${app:-no line}"
}

# Multi-line values are shown on one line, their lines joined by " | ".
check_equal() { # check_equal NAME EXPECTED ACTUAL
  check "$1" "$([ "$2" = "$3" ]; echo $?)" "expected '${2//$'\n'/ | }', got '${3//$'\n'/ | }'"
}

truncate -s 1M "$work/nvme1.img" "$work/nvme2.img"
make_disk

# Boot 1: RAID on, fresh variable store.
write_boot_script PlatformOn.efi
boot raid-on
log=$work/raid-on.log
check_boot_completed "$log" raid-on
check_entry_success "$log" raid-on
check "raid-on: QEV_RAID absent before the driver ran" \
  "$(stage "$log" variable-before | grep -q '^Error: "QEV_RAID" not defined'; echo $?)"
check_equal "raid-on: QEV_RAID holds 12 with NV|BS|RT" "NV|BS|RT|0c 00 00 00 00 00 00 00" \
  "$(variable_in_stage "$log" variable-after)"
expected_commands="platform: RAID command 0x57 block 00 00 00 00
platform: RAID command 0x56 block 00 01 00 00
platform: RAID command 0x56 block 00 02 00 00
platform: RAID command 0x57 block 00 00 00 00"
check_equal "raid-on: RAID service got query, add 01:00.0, add 02:00.0, query" \
  "$expected_commands" "$(grep '^platform: RAID command' "$log")"
raid_on_seconds=$boot_seconds

# Boot 2: RAID off, the variable store left by boot 1.
write_boot_script PlatformOff.efi
boot raid-off
log=$work/raid-off.log
check_boot_completed "$log" raid-off
check_entry_success "$log" raid-off
check_equal "raid-off: QEV_RAID kept 12 from the first boot" "NV|BS|RT|0c 00 00 00 00 00 00 00" \
  "$(variable_in_stage "$log" variable-before)"
check_equal "raid-off: driver read PCD token 119 as 0" "platform: PCD Get8(119) = 0" \
  "$(stage "$log" driver | grep '^platform: PCD Get8')"
check_equal "raid-off: QEV_RAID holds 0 with NV|BS|RT" "NV|BS|RT|00 00 00 00 00 00 00 00" \
  "$(variable_in_stage "$log" variable-after)"
check_equal "raid-off: no RAID command" "" "$(grep '^platform: RAID command' "$log")"

echo "boot times: raid-on ${raid_on_seconds}s, raid-off ${boot_seconds}s; logs in $work"
if [ "$failures" -ne 0 ]; then
  echo "FAIL qemu scenarios: $failures check(s) failed"
  exit 1
fi
echo "PASS qemu scenarios"
