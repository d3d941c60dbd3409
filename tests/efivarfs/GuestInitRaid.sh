#!/bin/busybox sh
# /init of the x86-64 guest that U-Boot boots after the RAID-mode driver ran
# (scripts/efivarfs-x86-test): mounts efivarfs, prints the driver's
# variable as the kernel shows it and devpath boot's listing next to it,
# between the marker lines of GuestInitWrite.sh, then ends the machine with
# reboot -f (QEMU runs with -no-reboot).
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox --install -s /bin
export PATH=/bin
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
echo 1 >/proc/sys/kernel/printk

vars=/sys/firmware/efi/efivars
mark() { echo "@@efivarfs-test $*"; }
section() {
  mark begin "$1"
  cat "$2"
  mark end
}
run() {
  name=$1
  shift
  "$@" >/tmp/out 2>/tmp/err
  mark status "$name" $?
  section "$name.stdout" /tmp/out
  section "$name.stderr" /tmp/err
}

mark begin cmdline
cat /proc/cmdline
mark end
insmod /lib/modules/efivarfs.ko
mount -t efivarfs efivarfs "$vars"
grep efivarfs /proc/mounts >/tmp/mounts
section mounts /tmp/mounts
# The variable's file: the attribute word, then the data.
od -An -tx1 -v "$vars/QEV_RAID-fe26a894-d199-47d4-8afa-070e3d54ba86" 2>&1 | tr -d ' \n' >/tmp/raid
echo >>/tmp/raid
section raid /tmp/raid
run list devpath boot list --system
mark "done"
reboot -f
