#!/usr/bin/env bash
# CheckGuestLog.sh against a recorded run (fixture/: a guest's console,
# trimmed to the marker lines of some of the disks, and the partitions file
# listing those): the run as recorded passes, and each fault of the table,
# made in a copy of its console log, fails with the line that names it.
# Keeps the QEMU test's checks honest on machines where the guest cannot
# boot.
# Argument: the source tree.
set -u
here=$1/tests/hwpath
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# check NAME SED-SCRIPT EXPECTED: the fixture with SED-SCRIPT applied to its
# console log must fail, with a FAIL line holding EXPECTED. An empty script
# is the recorded run, which must pass. The checks run side by side; each
# one that goes wrong leaves NAME.failed with what it saw.
check() { verify "$@" >"$scratch/$1.failed" 2>&1 & }
verify() {
  local name=$1 edit=$2 expected=$3 run=$scratch/$1 out status
  cp -r "$here/fixture" "$run"
  [ -z "$edit" ] || sed -i -e "$edit" "$run/console.log"
  out=$("$here/CheckGuestLog.sh" "$run" 2>&1)
  status=$?
  if [ -z "$edit" ]; then
    [[ $status == 0 && $out != *FAIL* ]] || { echo "FAIL $name: the recorded run does not pass:"; echo "$out"; return; }
    rm "$scratch/$name.failed"
    return
  fi
  if [[ $status != 1 ]] || ! grep -qF "FAIL hwpath: $expected" <<<"$out"; then
    echo "FAIL $name: expected exit status 1 and a line \"FAIL hwpath: $expected...\", got status $status:"
    echo "$out"
    return
  fi
  rm "$scratch/$name.failed"
}
# within SECTION EDIT: a sed script that applies EDIT inside one section only.
within() { printf '/^@@hwpath begin %s$/,/^@@hwpath end$/{%s;}' "${1//\//\\/}" "$2"; }

check recorded '' ''
# shellcheck disable=SC2016 # a sed script
check no-init '/^@@hwpath begin disks$/,$d' "the guest's /init did not start"
check stopped-part-way '/^@@hwpath done$/d' "the guest's /init stopped part-way"
check insmod-failed '1i @@hwpath insmod ahci.ko failed' "guest: insmod ahci.ko failed"
check quirk-shows-eui "$(within eui.quirk 's/^nvme-eui none$/nvme-eui 00 25 38 5b 71 b0 01 23/')" \
  "quirk: the kernel's own binding shows eui"
check dynid-hides-eui "$(within eui.dynid 's/^nvme-eui .*/nvme-eui none/')" \
  "dynamic ID: the kernel shows eui 'none'"
check xhci-layout "$(within xhci 's/^0000:00:07.0 0x03000002 0x00000401$/0000:00:07.0 0x03000002 0x00000405/')" \
  "xhci 0000:00:07.0: the capabilities say"
check usb-port-elsewhere "$(within xhci-ports 's/^0000:00:07.0 03$/0000:00:07.0 07/')" \
  "usb3: port register 3 of xHCI 0000:00:07.0 has no device connected (connected: 05 07)"
# The EUI-64 stored in the kernel's text order, last byte first.
check eui-reversed "$(within root/nvme-eui.variable 's/0025385b71b00123/2301b0715b382500/')" \
  "root/nvme-eui: expected PciRoot(0x0)/Pci(0x8,0x0)/Pci(0x0,0x0)/NVMe(0x1,23-01-B0-71-5B-38-25-00)"
check eui-reversed-node "$(within root/nvme-eui.variable 's/0025385b71b00123/2301b0715b382500/')" \
  "root/nvme-eui: expected PciRoot(0x0)/Pci(0x8,0x0)/Pci(0x0,0x0)/NVMe(0x1,23-01-B0-71-5B-38-25-00)/HD(1,GPT,3C8F1E2A-5B7D-4A69-9E04-7D21C5B8F6A3,0x800,0x800)/\\EFI\\BOOT\\BOOTX64.EFI; stored node 4 is 03171000010000002301b0715b382500, expected 03171000010000000025385b71b00123"
# HD() of the 4 KiB disk in 512-byte units.
check hd-in-512-units "$(within root/nvme-4k.variable 's/04012a00010000000001000000000000000100000000000/04012a00010000000008000000000000000800000000000/')" \
  "root/nvme-4k: expected"
check printed-text-differs "$(within root/usb3.stderr 's/USB(0x2,0x0)/USB(0x6,0x0)/')" \
  "root/usb3: expected PciRoot(0x0)/Pci(0x7,0x0)/USB(0x2,0x0)/HD(1,GPT,3C8F1E28-5B7D-4A69-9E04-7D21C5B8F6A3,0x800,0x800)/\\EFI\\BOOT\\BOOTX64.EFI; devpath printed PciRoot(0x0)/Pci(0x7,0x0)/USB(0x6,0x0)"
check listed-text-differs "$(within root/usb-hub.list 's/USB(0x4,0x0)/USB(0x0,0x0)/')" \
  "root/usb-hub: expected PciRoot(0x0)/Pci(0x7,0x0)/USB(0x4,0x0)/USB(0x1,0x0)/HD(1,GPT,3C8F1E26-5B7D-4A69-9E04-7D21C5B8F6A3,0x800,0x800)/\\EFI\\BOOT\\BOOTX64.EFI; boot list reads back PciRoot(0x0)/Pci(0x7,0x0)/USB(0x0,0x0)"
check no-variable "$(within root/sata.variable 'd')" "root/sata: expected"
check run-failed 's/^@@hwpath status root\/sata 0$/@@hwpath status root\/sata 1/' "root/sata: exit status 1"
check run-missing '/^@@hwpath status dynid-user\/nvme-4k /d' "dynid-user/nvme-4k: the guest did not run devpath"
check refusal-writes 's/^@@hwpath status user\/usb3 1$/@@hwpath status user\/usb3 0/' \
  "user/usb3: exit status 0, nothing written"
check refusal-silent "$(within user/nvme-eui.stderr 'd')" "user/nvme-eui: exit status 1, nothing written, reason ''"
check warning-missing "$(within root/nvme-eui.stderr '/warning:/d')" \
  "root/nvme-eui: expected PciRoot(0x0)/Pci(0x8,0x0)/Pci(0x0,0x0)/NVMe(0x1,23-01-B0-71-5B-38-25-00)/HD(1,GPT,3C8F1E2A-5B7D-4A69-9E04-7D21C5B8F6A3,0x800,0x800)/\\EFI\\BOOT\\BOOTX64.EFI; no warning that sysfs shows no EUI-64"
check warning-unexpected '/^@@hwpath begin dynid-root\/nvme-eui.stderr$/a devpath: warning: sysfs and the identify data differ' \
  "dynid-root/nvme-eui: expected PciRoot(0x0)/Pci(0x8,0x0)/Pci(0x0,0x0)/NVMe(0x1,23-01-B0-71-5B-38-25-00)/HD(1,GPT,3C8F1E2A-5B7D-4A69-9E04-7D21C5B8F6A3,0x800,0x800)/\\EFI\\BOOT\\BOOTX64.EFI; warnings: devpath: warning: sysfs and the identify data differ"

wait
for report in "$scratch"/*.failed; do
  [ -e "$report" ] || continue
  cat "$report"
  failures=$((failures + 1))
done
((failures == 0)) && echo "CheckGuestLog.sh passes the recorded run and fails each of its faults"
exit $((failures != 0))
