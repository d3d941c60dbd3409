#!/bin/busybox sh
# shellcheck shell=dash
# /init of the hardware-path test guest (busybox, x86-64): loads the storage
# drivers, waits for every disk of /cases (each found by the name of its GPT
# partition), runs devpath boot create --full-path for each into a variable
# folder of its own in the guest's tmpfs, and prints every result between
# marker lines on the console for CheckGuestLog.sh; then powers off.
#
# Lines and sections:
#   @@hwpath begin NAME ... @@hwpath end
#   @@hwpath status RUN N        (devpath's exit status in run RUN)
# Sections: disks (NAME DEVICE SYSFS-PATH for each disk found), xhci (for
# each Supported Protocol capability of each xHCI controller, from debugfs:
# its PCI function, EXTCAP_REVISION and EXTCAP_PORTINFO), xhci-ports (the
# PCI function and number, from 1, of each port register with a device
# connected), eui.BINDING
# (NAME and the kernel's eui attribute, or "none", of each NVMe namespace),
# and for each run RUN.stdout, RUN.stderr, RUN.variable (the entry's
# variable file in hexadecimal, when one was written) and RUN.list (devpath
# boot list of the run's folder).
#
# A run is PASS/NAME. The NVMe driver first binds the controller through its
# own table, where QEMU's PCI ID carries a quirk that hides the namespace
# identifiers: passes "root" (every disk) and "user" (every disk, as an
# unprivileged user, who may read the disks but not send admin commands or
# read the controller's registers). Then the controller is bound again
# through a dynamic ID without the quirk, so that the kernel shows each
# namespace's EUI-64: passes "dynid-root" and "dynid-user" (the NVMe disks).
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox --install -s /bin
export PATH=/bin
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t tmpfs tmpfs /tmp

mark() { echo "@@hwpath $*"; }
section() {
  mark begin "$1"
  cat "$2"
  mark end
}
while read -r module; do
  insmod "/lib/modules/$module" || mark "insmod $module failed"
done </lib/modules/order

# find_disks: /tmp/disks, one "NAME DEVICE SYSFS-PATH" line per disk whose
# first partition has a name.
find_disks() {
  : >/tmp/disks
  for disk in /sys/block/*; do
    device=${disk##*/}
    name=$(sed -n 's/^PARTNAME=//p' "$disk"/"$device"*1/uevent 2>/dev/null | head -n 1)
    [ -n "$name" ] && echo "$name $device $(readlink -f "$disk")" >>/tmp/disks
  done
}
# wait_disks: until every name of /cases is found, at most 30 s.
wait_disks() {
  tries=0
  while :; do
    find_disks
    missing=0
    while read -r name; do
      grep -q "^$name " /tmp/disks || missing=1
    done </cases
    [ $missing = 0 ] && return 0
    tries=$((tries + 1))
    [ $tries -ge 60 ] && return 1
    usleep 500000
  done
}
# euis BINDING: each NVMe namespace's eui attribute.
euis() {
  : >/tmp/euis
  grep ' nvme' /tmp/disks | while read -r name device path; do
    echo "$name $(cat "$path/eui" 2>/dev/null || echo none)" >>/tmp/euis
  done
  section "eui.$1" /tmp/euis
}
# The unprivileged user.
mkdir -p /etc
echo 'root:x:0:0::/:/bin/sh' >/etc/passwd
echo 'nobody:x:65534:65534::/:/bin/sh' >>/etc/passwd
printf 'root:x:0:\nnogroup:x:65534:\n' >/etc/group
# run PASS USER FILTER: devpath for each disk whose line matches FILTER, as
# USER (root, or nobody).
run() {
  pass=$1
  user=$2
  grep "$3" /tmp/disks | while read -r name device path; do
    vars=/tmp/vars/$pass/$name
    mkdir -p "$vars"
    chmod 777 "$vars"
    printf '%s\n' "exec /bin/devpath boot create --efivars $vars --number 0001 --description $name --disk /dev/$device --part 1 --loader '\\EFI\\BOOT\\BOOTX64.EFI' --full-path" >/tmp/run.sh
    if [ "$user" = root ]; then
      sh /tmp/run.sh >/tmp/out 2>/tmp/err </dev/null
    else
      su -s /bin/sh "$user" /tmp/run.sh >/tmp/out 2>/tmp/err </dev/null
    fi
    mark status "$pass/$name" $?
    section "$pass/$name.stdout" /tmp/out
    section "$pass/$name.stderr" /tmp/err
    for file in "$vars"/Boot0001-*; do
      [ -f "$file" ] || continue
      xxd -p "$file" | tr -d '\n' >/tmp/hex
      echo >>/tmp/hex
      section "$pass/$name.variable" /tmp/hex
    done
    devpath boot list --efivars "$vars" >/tmp/out 2>&1
    section "$pass/$name.list" /tmp/out
  done
}
# The unprivileged user may read every disk.
open_disks() {
  while read -r name device path; do
    chmod 0644 "/dev/$device"
  done </tmp/disks
}

if ! wait_disks; then
  mark "missing disks"
  ls -l /sys/block
fi
# Kernel messages would land between the marker lines.
echo 1 >/proc/sys/kernel/printk
section disks /tmp/disks
# The xHCI controllers' port ranges, as the kernel's driver read them.
mount -t debugfs debugfs /sys/kernel/debug
: >/tmp/xhci
for controller in /sys/kernel/debug/usb/xhci/*; do
  [ -d "$controller" ] || continue
  for file in "$controller"/reg-ext-protocol:*; do
    echo "${controller##*/} $(sed -n 's/^EXTCAP_REVISION = //p' "$file")" \
      "$(sed -n 's/^EXTCAP_PORTINFO = //p' "$file")" >>/tmp/xhci
  done
done
section xhci /tmp/xhci
# And which of their port registers have a device connected.
: >/tmp/xhci-ports
for port in /sys/kernel/debug/usb/xhci/*/ports/port*; do
  [ -f "$port/portsc" ] || continue
  if grep -q ' Connected ' "$port/portsc"; then
    controller=${port%/ports/*}
    echo "${controller##*/} ${port##*/port}" >>/tmp/xhci-ports
  fi
done
section xhci-ports /tmp/xhci-ports
euis quirk
open_disks
run root root .
run user nobody .

# The NVMe controllers again, through a dynamic ID of the driver without the
# table's quirk (driver data 0, which the driver's class entry has).
driver=/sys/bus/pci/drivers/nvme
ids=""
for function in "$driver"/0000:*; do
  [ -e "$function" ] || continue
  ids="$ids $(cat "$function/vendor"):$(cat "$function/device")"
  echo "${function##*/}" >"$driver/unbind"
done
for id in $(echo "$ids" | tr ' ' '\n' | sort -u); do
  echo "${id%%:*} ${id##*:} ffffffff ffffffff 0 0 0" >"$driver/new_id" ||
    mark "new_id $id failed"
done
if ! wait_disks; then
  mark "missing disks after the dynamic ID"
  ls -l /sys/block
fi
section disks.dynid /tmp/disks
euis dynid
open_disks
run dynid-root root ' nvme'
run dynid-user nobody ' nvme'
mark "done"
poweroff -f
