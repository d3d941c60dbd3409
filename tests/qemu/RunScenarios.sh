#!/usr/bin/env bash
# Boots the driver image in U-Boot's UEFI on QEMU's q35 machine, each NVM
# Express controller behind its own PCI Express root port, and checks the
# console log. The test platform's RAID service checks every call it gets
# (its own interface, reserved argument 0, one buffer as input and output, a
# 24-byte block zero past the controller address, TPL_CALLBACK) and prints
# the whole block. The scenarios:
#   1. "raid-on": PCD token 119 reads 1 on a fresh disk, two NVMe
#      controllers. The driver returns success, "QEV_RAID" ends as 12 with
#      attributes NV|BS|RT, and the RAID service receives a query, one add per
#      controller (buses 1 and 2, device 0, function 0) and a final query.
#   2. "raid-off": token 119 reads 0 on the disk that boot 1 left. "QEV_RAID"
#      still holds 12 when the driver starts, ends as 0, and no RAID command
#      is sent.
#   3. "no-nvme": token 119 reads 1, no NVMe controller: no RAID command.
#   4. "capacity-one": the service accepts one controller, two are present:
#      the query only, nothing added.
#   5. "mixed-storage": an AHCI controller behind one root port, an NVMe
#      controller behind the other: only the NVMe controller is added.
#   6. "stored-attributes": the firmware stored "QEV_RAID" as NV|BS before
#      the driver ran. The driver's write with NV|BS|RT fails, its entry
#      reports the failure, the variable keeps what was stored and no RAID
#      command is sent.
# Prints one PASS or FAIL line per check and exits 1 if any check failed.
#
# Usage: RunScenarios.sh --driver IMAGE --images DIR --work DIR
#                        [--timeout SECONDS]
# DIR holds the test-only images: TestPlatformRaidOn.efi,
# TestPlatformRaidOff.efi, TestPlatformCapacityOne.efi,
# TestPlatformStoredAttributes.efi and EnumerationComplete.efi.
set -uo pipefail

ROM=/usr/lib/u-boot/qemu-x86_64/u-boot.rom
VARIABLE_GUID=fe26a894-d199-47d4-8afa-070e3d54ba86
# Configuration space of device 0, function 0 on buses 1 and 2, in the
# memory-mapped window U-Boot sets up on q35 at 0xE0000000. The boot script
# dumps registers 0 to 0xC of both before any image runs, so a check can tell
# what the driver will find there.
CONFIG_BASE_BUS1=0xe0100000
CONFIG_BASE_BUS2=0xe0200000
timeout_seconds=120
driver="" images="" work=""

while [ $# -gt 0 ]; do
  case "$1" in
    --driver) driver=$2; shift 2 ;;
    --images) images=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --timeout) timeout_seconds=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
platforms=(TestPlatformRaidOn TestPlatformRaidOff TestPlatformCapacityOne
  TestPlatformStoredAttributes)
required=("$driver" "$ROM" "$images/EnumerationComplete.efi")
for platform in "${platforms[@]}"; do
  required+=("$images/$platform.efi")
done
for file in "${required[@]}"; do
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
  local platform
  for platform in "${platforms[@]}"; do
    mcopy -i "$fat" "$images/$platform.efi" "::${platform#TestPlatform}.efi"
  done
  mcopy -i "$fat" "$driver" ::QevRaidDriver.efi
  mcopy -i "$fat" "$images/EnumerationComplete.efi" ::EnumerationComplete.efi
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
echo qemu-test: stage buses
md.l $CONFIG_BASE_BUS1 4
md.l $CONFIG_BASE_BUS2 4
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
boot() { # boot NAME DEVICE-ARGUMENT...
  local name=$1 start
  shift
  start=$(date +%s%N)
  timeout "$timeout_seconds" qemu-system-x86_64 \
    -machine q35 -accel tcg -m 512 -nodefaults -no-reboot \
    -bios "$ROM" -display none -serial stdio \
    -drive if=none,id=boot,file="$disk",format=raw -device ide-hd,drive=boot,bus=ide.0 \
    -device pcie-root-port,id=rp1,chassis=1,slot=1,addr=1 \
    -device pcie-root-port,id=rp2,chassis=2,slot=2,addr=2 \
    "$@" </dev/null >"$work/$name.raw.log" 2>&1
  boot_status=$?
  local elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  boot_seconds=$(printf '%d.%01d' $((elapsed_ms / 1000)) $((elapsed_ms % 1000 / 100)))
  tr -d '\r' <"$work/$name.raw.log" |
    sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\x1b[78]//g' >"$work/$name.log"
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

# Two NVMe controllers, one behind each root port; one behind the second
# root port only; an AHCI controller behind the first root port.
nvme_one=(-drive if=none,id=nvme1,file="$work/nvme1.img",format=raw
  -device nvme,serial=QEV0001,drive=nvme1,bus=rp1)
nvme_two=(-drive if=none,id=nvme2,file="$work/nvme2.img",format=raw
  -device nvme,serial=QEV0002,drive=nvme2,bus=rp2)
ahci_one=(-device ich9-ahci,id=ahci1,bus=rp1)

# Register 8 (class code and revision) of bus BUS, device 0, function 0, as
# the boot script dumped it: e.g. 01080202, or ffffffff for no function.
class_register() { # class_register LOG BUS
  local address=$CONFIG_BASE_BUS1
  [ "$2" = 2 ] && address=$CONFIG_BASE_BUS2
  stage "$1" buses | awk -v at="${address#0x}:" '$1 == at { print $4 }'
}

# The commands and check lines the RAID service printed, one per line.
raid_commands() { grep '^platform: RAID command' "$1"; }
raid_checks() { grep '^platform: RAID call check' "$1"; }
zero_tail=00000000000000000000000000000000000000000000000000
query_line="platform: RAID command 0x57 query tpl 8 block 00000000${zero_tail:0:40}"
add_line() { echo "platform: RAID command 0x56 add tpl 8 block 00${1}0000${zero_tail:0:40}"; }

# Checks that every RAID call the service got followed the rules.
check_raid_calls() { # check_raid_calls LOG NAME
  local checks bad
  checks=$(raid_checks "$1")
  bad=$(grep -v ' ok$' <<<"$checks")
  check "$2: every RAID call passed the service's checks" \
    "$([ -z "$bad" ]; echo $?)" "${bad//$'\n'/ | }"
}

# A scenario on a fresh disk with RAID on and the service answering 32 unless
# the platform image says otherwise: boots, checks the boot completed, the
# entry succeeded, the calls were sound, QEV_RAID ended as 12, and the RAID
# commands are EXPECTED.
run_raid_on_scenario() { # NAME PLATFORM EXPECTED DESCRIPTION DEVICE-ARGUMENT...
  local name=$1 platform=$2 expected=$3 description=$4
  shift 4
  make_disk
  write_boot_script "$platform.efi"
  boot "$name" "$@"
  local log=$work/$name.log
  check_boot_completed "$log" "$name"
  check_entry_success "$log" "$name"
  check_equal "$name: QEV_RAID holds 12 with NV|BS|RT" "NV|BS|RT|0c 00 00 00 00 00 00 00" \
    "$(variable_in_stage "$log" variable-after)"
  check_equal "$name: $description" "$expected" "$(raid_commands "$log")"
  check_raid_calls "$log" "$name"
  boot_times+=" $name ${boot_seconds}s"
}

truncate -s 1M "$work/nvme1.img" "$work/nvme2.img"
boot_times=""

# Boot 1: RAID on, fresh variable store.
make_disk
write_boot_script RaidOn.efi
boot raid-on "${nvme_one[@]}" "${nvme_two[@]}"
log=$work/raid-on.log
check_boot_completed "$log" raid-on
check_entry_success "$log" raid-on
check "raid-on: QEV_RAID absent before the driver ran" \
  "$(stage "$log" variable-before | grep -q '^Error: "QEV_RAID" not defined'; echo $?)"
check_equal "raid-on: QEV_RAID holds 12 with NV|BS|RT" "NV|BS|RT|0c 00 00 00 00 00 00 00" \
  "$(variable_in_stage "$log" variable-after)"
expected_commands="$query_line
$(add_line 01)
$(add_line 02)
$query_line"
check_equal "raid-on: RAID service got query, add 01:00.0, add 02:00.0, query" \
  "$expected_commands" "$(raid_commands "$log")"
check_equal "raid-on: one check line per RAID call" 4 "$(raid_checks "$log" | wc -l)"
check_raid_calls "$log" raid-on
boot_times+=" raid-on ${boot_seconds}s"

# Boot 2: RAID off, the variable store left by boot 1.
write_boot_script RaidOff.efi
boot raid-off "${nvme_one[@]}" "${nvme_two[@]}"
log=$work/raid-off.log
check_boot_completed "$log" raid-off
check_entry_success "$log" raid-off
check_equal "raid-off: QEV_RAID kept 12 from the first boot" "NV|BS|RT|0c 00 00 00 00 00 00 00" \
  "$(variable_in_stage "$log" variable-before)"
check_equal "raid-off: driver read PCD token 119 as 0" "platform: PCD Get8(119) = 0" \
  "$(stage "$log" driver | grep '^platform: PCD Get8')"
check_equal "raid-off: QEV_RAID holds 0 with NV|BS|RT" "NV|BS|RT|00 00 00 00 00 00 00 00" \
  "$(variable_in_stage "$log" variable-after)"
check_equal "raid-off: no RAID command" "" "$(raid_commands "$log")"
boot_times+=" raid-off ${boot_seconds}s"

run_raid_on_scenario no-nvme RaidOn "" "no NVMe controller, no RAID command"
check_equal "no-nvme: no function on buses 1 and 2" "ffffffff ffffffff" \
  "$(class_register "$work/no-nvme.log" 1) $(class_register "$work/no-nvme.log" 2)"
run_raid_on_scenario capacity-one CapacityOne "$query_line" \
  "capacity 1 below 2 controllers: the query only" "${nvme_one[@]}" "${nvme_two[@]}"
run_raid_on_scenario mixed-storage RaidOn "$query_line
$(add_line 01)
$query_line" "AHCI on bus 2 left out, NVMe 01:00.0 added" "${ahci_one[@]}" "${nvme_two[@]}"
check_equal "mixed-storage: bus 1 holds NVMe (010802), bus 2 AHCI (010601)" "010802 010601" \
  "$(class_register "$work/mixed-storage.log" 1 | cut -c1-6) $(class_register "$work/mixed-storage.log" 2 | cut -c1-6)"

# The firmware stored QEV_RAID with other attributes: the driver's write fails.
make_disk
write_boot_script StoredAttributes.efi
boot stored-attributes "${nvme_one[@]}" "${nvme_two[@]}"
log=$work/stored-attributes.log
check_boot_completed "$log" stored-attributes
check_equal "stored-attributes: the platform stored QEV_RAID as NV|BS" \
  "NV|BS|00 00 00 00 00 00 00 00" "$(variable_in_stage "$log" variable-before)"
check "stored-attributes: driver entry reported the failed write" \
  "$(stage "$log" driver | grep -q '## Application failed'; echo $?)" \
  "no '## Application failed' line"
check_equal "stored-attributes: QEV_RAID kept what was stored" "NV|BS|00 00 00 00 00 00 00 00" \
  "$(variable_in_stage "$log" variable-after)"
check_equal "stored-attributes: no RAID command" "" "$(raid_commands "$log")"
boot_times+=" stored-attributes ${boot_seconds}s"

echo "boot times:$boot_times; logs in $work"
if [ "$failures" -ne 0 ]; then
  echo "FAIL qemu scenarios: $failures check(s) failed"
  exit 1
fi
echo "PASS qemu scenarios"
