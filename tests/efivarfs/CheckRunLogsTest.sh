#!/usr/bin/env bash
# CheckWriteLog.sh and CheckRaidLog.sh against recorded runs (fixture-rw/:
# the six consoles of scripts/efivarfs-rw-test trimmed to the marker lines,
# the long filler entries cut short, and what the host expected;
# fixture-raid/: the two consoles of scripts/efivarfs-x86-test trimmed to
# U-Boot's stages, the test platform's lines and the markers): each recorded
# run passes, and each fault of the table, made in a copy, fails with the
# line that names it. Keeps the checks of the QEMU tests honest where the
# guests cannot boot.
# Argument: the source tree.
set -u
here=$1/tests/efivarfs
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
count=0

# check CHECKER FIXTURE NAME FILE SED-SCRIPT EXPECTED: the fixture with
# SED-SCRIPT applied to FILE must fail, with a FAIL line holding EXPECTED;
# an empty script is the recorded run, which must pass.
check() {
  local checker=$1 fixture=$2 name=$3 file=$4 edit=$5 expected=$6 run out status
  run=$scratch/$fixture-$name
  count=$((count + 1))
  cp -r "$here/$fixture" "$run"
  [ -z "$edit" ] || sed -i -e "$edit" "$run/$file"
  out=$("$here/$checker" "$run" 2>&1)
  status=$?
  if [ -z "$edit" ]; then
    [[ $status == 0 && $out != *FAIL* ]] ||
      { echo "FAIL $name: the recorded run does not pass:"; echo "$out" | grep FAIL; failures=$((failures + 1)); }
    return
  fi
  if [[ $status != 1 ]] || ! grep -q "^FAIL efivarfs-[a-z0-9]*: .*$expected" <<<"$out"; then
    echo "FAIL $name: expected exit status 1 and a FAIL line with \"$expected\", got status $status:"
    echo "$out" | grep FAIL
    failures=$((failures + 1))
  fi
}
rw() { check CheckWriteLog.sh fixture-rw "$@"; }
raid() { check CheckRaidLog.sh fixture-raid "$@"; }
guid=8be4df61-93ca-11d2-aa0d-00e098032b8c

rw recorded write.console '' ''
rw no-init next.console '/@@efivarfs-test begin cmdline/,$d' "boot next: the guest's /init did not start"
rw stopped-part-way order.console '/@@efivarfs-test done/d' "boot order: the guest's /init stopped part-way"
rw wrong-entry next.console 's/qev.entry=next/qev.entry=order/' "boot next: command line .* is not that of entry 'next'"
rw boot-current order.console '/begin bootcurrent/{n;s/.*/060000001100/}' "boot order: BootCurrent holds 060000001100, expected 0010"
rw read-only write.console 's/ efivarfs rw,relatime/ efivarfs ro,relatime/' "not mounted read-write"
rw write-fails write.console 's/^@@efivarfs-test status timeout 0/@@efivarfs-test status timeout 1/' "boot timeout: exit status 1"
rw extra-change write.console "/begin next.changes/a Timeout-$guid 070000000500" "boot next changed other files or bytes"
rw listing-after write.console '/begin timeout.list.stdout/,/end/s/"Timeout": 3,/"Timeout": 4,/' "boot timeout: list --json afterwards differs"
rw other-bytes write.console "/begin order.changes/{n;s/0011/0111/}" "boot order changed other files or bytes"
rw missing-change write.console '/begin create-extra.changes/{n;d}' "boot create-extra changed other files or bytes"
rw immutable-kept write.console 's/check immutable-flags-kept ok/check immutable-flags-kept fail flags differ/' "immutable-flags-kept: fail flags differ"
rw immutable-write write.console "/begin immutable-activate.changes/a BootOrder-$guid 0700000000" "immutable-activate of an immutable entry"
rw refused-other-error write.console 's/: Invalid argument$/: Success/' "the refused volatile variable"
rw refused-changes write.console "/begin refused.changes/a QevVolatile-$guid 070000000102" "the refused write changed"
rw not-full write.console 's/^@@efivarfs-test full .*/@@efivarfs-test full no/' "the store was not full"
rw full-other-error write.console 's/No space left on device/Input\/output error/' "into a full store: exit status 1"
rw leftover write.console '/begin leftovers/a Timeout' "empty files in efivarfs"
rw parallel-lost write.console 's/check parallel-entries ok/check parallel-entries fail not one entry each/' "parallel-entries: fail not one entry each"
rw killed-lost write.console 's/check killed-writers-no-lost-entry ok/check killed-writers-no-lost-entry fail entries lost: 0010/' "entries lost: 0010"
rw cleanup-left write.console "/begin concurrency.changes/a Boot0005-$guid 07000000" "after their cleanup these differ"
rw final-listing write.console '/begin final.stdout/,/end/s/"Linux from BootNext"/"Linux"/' "the listing in the guest after the writes is the host's"
rw persist-fails write.console 's/^@@efivarfs-test status persist 0/@@efivarfs-test status persist 1/' "boot write: boot persist: exit status 1"
rw persist-again-writes order.console '/begin persist-again.stdout/{n;s/.*/wrote \/esp\/ubootefi.var (9 bytes)/}' "boot persist again"
rw next-kept next.console 's/"BootNext": null,/"BootNext": "0011",/' "BootNext after the boot it named"
rw not-gone gone.console 's/"BootOrder": \["0010", "0000"\],/"BootOrder": ["0010", "0011", "0000"],/' "after the delete and a reboot"
rw offline-entry offline.console 's/"Linux from the offline file"/"Linux"/' "the offline entry in the guest's listing"
rw offline-read-write offline.console 's/ efivarfs ro,relatime/ efivarfs rw,relatime/' "expected read-only on the prebuilt U-Boot"
rw damaged-accepted damaged-host.status 's/1/0/' "boot list of the damaged file: exit status 0"
rw damaged-booted damaged.console '/begin list.stdout/a {"name": "Boot0010", "description": "Linux from the offline file"}' "after the damaged file: 1 entries"

raid recorded boot1.console '' ''
raid entry-failed boot1.console '/Booting \/QevRaidDriver.efi/a ## Application failed, r = 14' "boot 1: the driver's stage"
raid first-write boot1.console '/SetVariable QEV_RAID .* value 0 /d' "boot 1: the driver found no QEV_RAID, created it as 0"
raid second-boot-writes boot2.console '/GetVariable QEV_RAID/a platform: SetVariable QEV_RAID attributes 7 size 8 value 12 status 0000000000000000' "boot 2: the driver read the stored 12 and wrote nothing"
raid second-boot-fresh boot2.console 's/GetVariable QEV_RAID status 0000000000000000 size 8 value 12/GetVariable QEV_RAID status 800000000000000E/' "boot 2: the driver read the stored 12"
raid not-kept boot2.console '/stage variable-before/,/stage driver/{/00000000: /d}' "boot 2: printenv shows QEV_RAID kept from boot 1"
raid kernel-value boot1.console '/begin raid/{n;s/.*/070000000000000000000000/}' "boot 1: efivarfs holds QEV_RAID with attributes 7 and the value 12"
raid kernel-attributes boot2.console '/begin raid/{n;s/^07/06/}' "boot 2: efivarfs holds QEV_RAID"
raid kernel-read-only boot1.console 's/ efivarfs rw,relatime/ efivarfs ro,relatime/' "boot 1: efivarfs mount"
raid list-fails boot2.console 's/^@@efivarfs-test status list 0/@@efivarfs-test status list 1/' "boot 2: devpath boot list --system: exit status 1"
raid no-init boot2.console '/@@efivarfs-test begin cmdline/,$d' "boot 2: the kernel's /init did not run"
raid no-file esp-after-boot1.txt '/ubootefi.var/d' "no ubootefi.var on the ESP after boot 1"

((failures == 0)) && echo "CheckWriteLog.sh and CheckRaidLog.sh pass the recorded runs and name each of $((count - 2)) faults"
exit $((failures != 0))
