#!/usr/bin/env bash
# Checks the two boots of scripts/efivarfs-x86-test: what the test platform
# traced of the driver's GetVariable and SetVariable calls, what U-Boot's
# printenv showed, and what the kernel's efivarfs and devpath boot list
# showed in the guest (GuestInitRaid.sh). One PASS or FAIL line per check;
# exit status 0 when every check passed, 1 otherwise.
#
# Argument: the run folder, holding boot1.console and boot2.console and
# esp-after-boot1.txt (the ESP's files after the first boot).
set -u
run=$1
failures=0
pass() { echo "PASS efivarfs-x86: $*"; }
fail() {
  echo "FAIL efivarfs-x86: $*"
  failures=$((failures + 1))
}
check_equal() { # check_equal WHAT EXPECTED GOT
  if [[ $2 == "$3" ]]; then pass "$1"; else fail "$1: got ${3@Q}, expected ${2@Q}"; fi
}
# stage BOOT NAME: the lines of U-Boot's stage NAME.
stage() {
  awk -v want="qemu-test: stage $2" '
    /^qemu-test: stage / { inside = ($0 == want); next }
    inside { print }' "$run/boot$1.console"
}
section() {
  awk -v name="$2" '
    $0 == "@@efivarfs-test begin " name { inside = 1; next }
    inside && $0 == "@@efivarfs-test end" { inside = 0; next }
    inside { print }' "$run/boot$1.console"
}
marker() { awk -v key="@@efivarfs-test $2 $3" 'index($0, key " ") == 1 { print substr($0, length(key) + 2) }' "$run/boot$1.console"; }
# The attributes and bytes printenv -e shows, as "ATTRIBUTES|BYTES".
printenv_value() {
  stage "$1" "$2" | awk '
    /^QEV_RAID:/ { found = 1; next }
    found && /DataSize = / { sub(/^ +/, ""); sub(/, DataSize.*/, ""); attributes = $0 }
    found && /^ +00000000: / { bytes = substr($0, index($0, ":") + 2, 23) }
    END { if (found) print attributes "|" bytes }'
}
not_found=800000000000000E

for boot in 1 2; do
  if [ ! -s "$run/boot$boot.console" ]; then
    fail "boot $boot: no console output"
    continue
  fi
  driver=$(stage $boot driver)
  if grep -q 'Booting /QevRaidDriver.efi' <<<"$driver" && ! grep -q '## Application failed' <<<"$driver"; then
    pass "boot $boot: the driver image booted and its entry returned EFI_SUCCESS"
  else
    fail "boot $boot: the driver's stage: $(grep 'Booting\|Application failed' <<<"$driver" | tr '\n' ' ')"
  fi
  trace=$(grep '^platform: \(Get\|Set\)Variable QEV_RAID' <<<"$driver")
  if [ $boot = 1 ]; then
    check_equal "boot 1: the driver found no QEV_RAID, created it as 0, then wrote 12 (attributes 7, 8 bytes)" \
      "platform: GetVariable QEV_RAID status $not_found
platform: SetVariable QEV_RAID attributes 7 size 8 value 0 status 0000000000000000
platform: SetVariable QEV_RAID attributes 7 size 8 value 12 status 0000000000000000" "$trace"
    check_equal "boot 1: printenv shows no QEV_RAID before the driver" 'Error: "QEV_RAID" not defined' \
      "$(stage 1 variable-before | grep -o 'Error: "QEV_RAID" not defined')"
  else
    check_equal "boot 2: the driver read the stored 12 and wrote nothing (already in line)" \
      "platform: GetVariable QEV_RAID status 0000000000000000 size 8 value 12" "$trace"
    check_equal "boot 2: printenv shows QEV_RAID kept from boot 1 before the driver" \
      "NV|BS|RT|0c 00 00 00 00 00 00 00" "$(printenv_value 2 variable-before)"
  fi
  check_equal "boot $boot: printenv shows QEV_RAID as 12 with NV|BS|RT after the driver" \
    "NV|BS|RT|0c 00 00 00 00 00 00 00" "$(printenv_value $boot variable-after)"
  if [ -z "$(section $boot mounts)" ] && ! grep -q '^@@efivarfs-test begin cmdline' "$run/boot$boot.console"; then
    fail "boot $boot: the kernel's /init did not run (the console log says where the boot stopped)"
    continue
  fi
  grep -q '^@@efivarfs-test done' "$run/boot$boot.console" || fail "boot $boot: the guest's /init stopped part-way"
  mounts=$(section $boot mounts)
  [[ $mounts =~ ^efivarfs\ [^\ ]+\ efivarfs\ rw[,\ ] ]] && pass "boot $boot: the kernel mounts efivarfs read-write" ||
    fail "boot $boot: efivarfs mount: ${mounts@Q}"
  check_equal "boot $boot: efivarfs holds QEV_RAID with attributes 7 and the value 12" \
    "070000000c00000000000000" "$(section $boot raid)"
  status=$(marker $boot status list)
  errors=$(section $boot list.stderr)
  if [[ $status == 0 && -z $errors ]] && section $boot list.stdout | grep -q '^Boot[0-9A-F]\{4\}\|^BootOrder\|^Timeout'; then
    pass "boot $boot: devpath boot list --system exits 0 next to it: $(section $boot list.stdout | head -n 2 | tr '\n' ' ' | cut -c1-120)"
  else
    fail "boot $boot: devpath boot list --system: exit status ${status:-none}, errors ${errors@Q}, output $(section $boot list.stdout | head -n 3 | tr '\n' ' ')"
  fi
done
grep -qi 'ubootefi.var$' "$run/esp-after-boot1.txt" 2>/dev/null &&
  pass "U-Boot wrote ubootefi.var on the ESP in boot 1" ||
  fail "no ubootefi.var on the ESP after boot 1: $(tr '\n' ' ' <"$run/esp-after-boot1.txt" 2>/dev/null)"

((failures == 0))
