#!/bin/busybox sh
# /init of the efivarfs test guest (busybox, arm64): mounts the kernel's
# efivarfs, runs devpath on it and prints every result between marker lines
# on the console for CheckGuestLog.sh, then powers the machine off.
#
# Sections, each line of them as the command wrote it:
#   @@efivarfs-test begin NAME ... @@efivarfs-test end
#   @@efivarfs-test status NAME N     (a command's exit status)
#   @@efivarfs-test digest NAME D     (D: the checksum of every variable)
# Sections: cmdline and mounts; for each command run, NAME.stdout and
# NAME.stderr beside its status: unmounted (a listing before efivarfs is
# mounted), list and json (the listings), then each write command of /writes.
# The digest "before" is taken before the first write, "CMD" after each;
# sums.before lists every variable's checksum, and sums.CMD does so again
# when CMD changed any.
# The firmware offers no SetVariable at run time, so efivarfs is read-only and
# every write must fail and change nothing.
/bin/busybox mkdir -p /proc /sys /dev /tmp
/bin/busybox --install -s /bin
export PATH=/bin
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
# Kernel messages would land between the marker lines.
echo 1 >/proc/sys/kernel/printk

vars=/sys/firmware/efi/efivars
mark() { echo "@@efivarfs-test $*"; }
# section NAME FILE: FILE's lines between the markers.
section() {
  mark begin "$1"
  cat "$2"
  mark end
}
# run NAME COMMAND...: the command's output, errors and exit status.
run() {
  name=$1
  shift
  "$@" >/tmp/out 2>/tmp/err
  mark status "$name" $?
  section "$name.stdout" /tmp/out
  section "$name.stderr" /tmp/err
}
# sums NAME: the digest of every variable's checksum, in name order.
sums() {
  (cd "$vars" && sha256sum -- *) >"/tmp/sums.$1" 2>&1
  if [ "$1" = before ] || ! cmp -s /tmp/sums.before "/tmp/sums.$1"; then
    section "sums.$1" "/tmp/sums.$1"
  fi
  digest=$(sha256sum <"/tmp/sums.$1")
  mark digest "$1" "${digest%% *}"
}

mark begin cmdline
cat /proc/cmdline
mark end
# Before efivarfs is mounted, --system must say so and how to mount it.
run unmounted devpath boot list --system
insmod /lib/modules/efivarfs.ko
mount -t efivarfs efivarfs "$vars"
grep efivarfs /proc/mounts >/tmp/mounts
section mounts /tmp/mounts

run list devpath boot list --system
run json devpath boot list --system --json

sums before
# One line a command: NAME, then devpath's arguments.
while read -r name args; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086 # the arguments are words by design
  run "$name" devpath boot $args
  sums "$name"
done </writes
mark "done"
poweroff -f
