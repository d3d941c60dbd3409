#!/bin/busybox sh
# /init of the read-write efivarfs test guest (busybox, arm64, on U-Boot with
# a variable store writable at run time). Loads the modules of
# /lib/modules/order, mounts efivarfs and the EFI system partition
# (/dev/vda1 on /esp), reads the phase the host wrote to /esp/phase and prints
# every result between marker lines for CheckWriteLog.sh, then ends the
# machine with reboot -f (QEMU runs with -no-reboot).
#
# Markers, each section's lines as written:
#   @@efivarfs-test begin NAME ... @@efivarfs-test end
#   @@efivarfs-test status NAME N
#   @@efivarfs-test check NAME ok | fail DETAIL   (a check made in the guest)
# Phases:
#   write  each command of /writes (NAME, then devpath boot's arguments as
#          shell words, @SYS@ for --system, @DISK@ for the disk) with the
#          variables that changed after it (NAME.changes) and the listing
#          (NAME.list.stdout); then the rules of
#          efivarfs, concurrent and killed writers, BootNext, and the store
#          persisted to the ESP
#   next   booted from BootNext: the listing, nothing written
#   order  booted from BootOrder: the listing, then the BootNext entry
#          deleted and the store persisted
#   gone   the listing after that delete
#   offline, damaged  (the prebuilt U-Boot, efivarfs read-only) the listing
#          only: of the entries written offline into ubootefi.var, or of
#          none when that file was damaged
# Every phase starts with the command line, BootCurrent and `list --json`
# (section list.stdout).
/bin/busybox mkdir -p /proc /sys /dev /tmp /esp
/bin/busybox --install -s /bin
export PATH=/bin
mount -t devtmpfs devtmpfs /dev
exec </dev/console >/dev/console 2>&1
mount -t proc proc /proc
mount -t sysfs sysfs /sys
echo 1 >/proc/sys/kernel/printk

vars=/sys/firmware/efi/efivars
global=8be4df61-93ca-11d2-aa0d-00e098032b8c
store=VarToFile-b2ac5fc9-92b7-4acd-aeac-11e818c3130c
mark() { echo "@@efivarfs-test $*"; }
section() {
  mark begin "$1"
  cat "$2"
  mark end
}
check() { # check NAME CONDITION-STATUS DETAIL
  if [ "$2" = 0 ]; then mark check "$1" ok; else mark check "$1" fail "$3"; fi
}
finish() {
  (cd "$vars" && for f in *; do [ -s "$f" ] || echo "$f"; done) >/tmp/leftovers
  section leftovers /tmp/leftovers
  mark "done"
  umount /esp 2>/dev/null
  sync
  reboot -f
}
run() { # run NAME COMMAND...: output, errors and exit status
  name=$1
  shift
  "$@" >/tmp/out 2>/tmp/err
  mark status "$name" $?
  section "$name.stdout" /tmp/out
  section "$name.stderr" /tmp/err
}

while read -r module; do
  insmod "/lib/modules/$module" || mark check "insmod-$module" fail "insmod failed"
done </lib/modules/order
mount -t efivarfs efivarfs "$vars"
grep efivarfs /proc/mounts >/tmp/mounts
section mounts /tmp/mounts
i=0
while [ ! -b /dev/vda1 ] && [ $i -lt 50 ]; do
  usleep 100000
  i=$((i + 1))
done
mount -t vfat /dev/vda1 /esp || mark check esp-mount fail "cannot mount /dev/vda1"
phase=$(cat /esp/phase 2>/dev/null)
mark phase "$phase"
mark begin cmdline
cat /proc/cmdline
mark end
od -An -tx1 -v "$vars/BootCurrent-$global" 2>/dev/null | tr -d ' \n' >/tmp/current
echo >>/tmp/current
section bootcurrent /tmp/current
run list devpath boot list --system --json

# The variables' files, one "NAME-GUID SHA256" a line. Left out: the store's
# own view (VarToFile, which changes with every write) and the empty files
# efivarfs leaves for a write the firmware refused (no variable, and they
# cannot be removed; listed on their own as section leftovers).
sums() {
  (cd "$vars" && for f in *; do
    [ "$f" = "$store" ] || [ ! -s "$f" ] && continue
    echo "$f $(sha256sum <"$f" | cut -d' ' -f1)"
  done) >"$1"
}
# The files of the variables a write can open, one a line: efivarfs makes
# some immutable. Opening for append writes nothing.
writable() {
  (cd "$vars" && for f in *; do
    [ "$f" = "$store" ] || [ ! -s "$f" ] && continue
    if (: >>"$f") 2>/dev/null; then echo "$f writable"; else echo "$f immutable"; fi
  done) >"$1"
}
# changes NAME: the variables that differ from the last snapshot, "FILE HEX"
# for each one made or changed (its whole file) and "FILE removed".
sums /tmp/sums.last
(cd "$vars" && for f in *; do
  [ "$f" = "$store" ] && continue
  echo "$f $(od -An -tx1 -v "$f" | tr -d ' \n')"
done) >/tmp/initial
section initial /tmp/initial
changes() {
  sums /tmp/sums.now
  {
    awk 'NR == FNR { old[$1] = $2; next } old[$1] != $2 { print $1 } { seen[$1] = 1 }
      END { for (f in old) if (!(f in seen)) print f " removed" }' /tmp/sums.last /tmp/sums.now |
      sort | while read -r f gone; do
        if [ -n "$gone" ]; then
          echo "$f removed"
        else
          echo "$f $(od -An -tx1 -v "$vars/$f" | tr -d ' \n')"
        fi
      done
  } >/tmp/changes
  section "$1.changes" /tmp/changes
  mv /tmp/sums.now /tmp/sums.last
}
# The numbers BootOrder names, one a line.
order_numbers() {
  od -An -tx1 -v "$vars/BootOrder-$global" 2>/dev/null | tr -s ' \n' ' ' |
    awk '{ for (i = 5; i < NF; i += 2) printf "%s%s\n", toupper($(i + 1)), toupper($i) }'
}
# whole NAME: no BootOrder number without its entry.
whole() {
  missing=""
  for n in $(order_numbers); do
    [ -f "$vars/Boot$n-$global" ] || missing="$missing $n"
  done
  check "$1" "$([ -z "$missing" ]; echo $?)" "BootOrder names missing entries:$missing"
}
# entries: "NUMBER DESCRIPTION" of each Boot#### entry, from list --json.
entries() {
  devpath boot list --system --json |
    sed -n 's/.*"number": "\([0-9A-F]*\)".*"description": "\([^"]*\)".*/\1 \2/p'
}
# The store, as U-Boot offers it in VarToFile, into the ESP's ubootefi.var;
# a second run finds the file holding it already.
persist() {
  run persist devpath boot persist --esp /esp
  run persist-again devpath boot persist --esp /esp
  sync
}

hd=$(cat /esp/hd)
case "$phase" in
write)
  # The write commands, each against the host's reference.
  while read -r name args; do
    [ -n "$name" ] || continue
    eval "set -- $(printf '%s\n' "$args" | sed -e 's|@SYS@|--system|g' -e 's|@DISK@|/dev/vda|g')"
    run "$name" devpath boot "$@"
    changes "$name"
    run "$name.list" devpath boot list --system --json
  done </writes

  # A variable is one write(): one split in two is refused by the kernel.
  f=$vars/QevSplit-$global
  { printf '\007\000\000\000'; printf 'ab'; } >"$f" 2>/dev/null
  split=$?
  check single-write-rule "$([ $split != 0 ] && [ ! -s "$f" ]; echo $?)" \
    "a write of the attribute word alone, then the data, was taken (status $split, $(wc -c <"$f" 2>/dev/null) bytes)"
  rm -f "$f"
  changes split

  # The immutable flag: set on an entry, devpath clears it for its write and
  # sets it again; no other file's flag changes (the firmware's own
  # variables are immutable in efivarfs).
  entry=$vars/Boot0011-$global
  chattr +i "$entry"
  writable /tmp/attrs.before
  printf '\007\000\000\000\001\000\000\000' >"$entry" 2>/tmp/err
  check immutable-blocks-plain-write "$([ $? != 0 ]; echo $?)" "a plain write of an immutable file went through"
  run immutable-deactivate devpath boot deactivate --system 0011
  writable /tmp/attrs.after
  section immutable.attrs.before /tmp/attrs.before
  cmp -s /tmp/attrs.before /tmp/attrs.after
  check immutable-flags-kept $? "flags before and after the write: $(diff /tmp/attrs.before /tmp/attrs.after | grep '^[-+]B' | tr '\n' ' ')"
  grep -q ' immutable$' /tmp/attrs.before && grep -qv "^Boot0011-.* immutable$" /tmp/attrs.before
  check immutable-others-seen $? "no other immutable file to watch"
  changes immutable-deactivate
  run immutable-activate devpath boot activate --system 0011
  changes immutable-activate
  writable /tmp/attrs.after
  cmp -s /tmp/attrs.before /tmp/attrs.after
  check immutable-flags-kept-again $? "flags after the second write differ"
  chattr -i "$entry"

  # A write the firmware refuses at run time: a new volatile variable.
  run refused write-variable "$vars" QevVolatile 6 0102
  changes refused

  # Fill the store: entries with 16 KiB of optional data until a create
  # fails; once they are deleted again every variable is as before.
  cp /tmp/sums.last /tmp/sums.prefill
  dd if=/dev/zero bs=1024 count=16 2>/dev/null | tr '\000' 'Q' >/tmp/filler
  i=1
  full=no
  while [ $i -le 16 ]; do
    run "fill-$i" devpath boot create --system --order last --description "Filler $i" \
      --optional-data-file /tmp/filler "$hd/\\EFI\\filler.efi"
    if ! devpath boot list --system --json | grep -q "\"Filler $i\""; then
      full=$i
      changes "fill-$i"
      break
    fi
    changes "fill-$i"
    i=$((i + 1))
  done
  mark full "$full"
  whole full-store-order-whole
  for n in $(entries | awk '/ Filler /{ print $1 }'); do
    devpath boot delete --system "$n" >/dev/null 2>/tmp/err ||
      check "unfill-$n" 1 "$(cat /tmp/err)"
  done
  check unfilled "$(entries | grep -q ' Filler '; [ $? = 1 ]; echo $?)" "filler entries left after their delete"
  changes unfill
  cmp -s /tmp/sums.prefill /tmp/sums.last
  check unfill-restored $? "the variables differ from before the store was filled (unfill.changes)"

  # Eight writers at once: each gets its own entry, BootOrder names them all.
  # After the cleanup below every variable is as before (concurrency.changes
  # empty).
  before=$(entries | wc -l)
  for i in 1 2 3 4 5 6 7 8; do
    (devpath boot create --system --order last --description "Parallel $i" \
      "$hd/\\EFI\\p$i.efi" >/dev/null 2>/tmp/par.$i.err; echo $? >/tmp/par.$i.status) &
  done
  wait
  statuses=$(cat /tmp/par.*.status | tr '\n' ' ')
  check parallel-status "$(echo "$statuses" | grep -q '^\(0 \)\{8\}$'; echo $?)" \
    "exit statuses: $statuses; $(cat /tmp/par.*.err)"
  got=""
  for i in 1 2 3 4 5 6 7 8; do
    n=$(entries | awk -v d="Parallel $i" 'substr($0, 6) == d { print $1 }')
    [ "$(echo "$n" | wc -w)" = 1 ] || got="$got Parallel-$i:[$n]"
    [ -z "$n" ] || order_numbers | grep -qx "$n" || got="$got $n-not-in-BootOrder"
  done
  check parallel-entries "$([ -z "$got" ] && [ "$(entries | wc -l)" = $((before + 8)) ]; echo $?)" \
    "not one entry each, in BootOrder:$got ($(entries | wc -l) entries, $before before)"
  whole parallel-order-whole
  dups=$(order_numbers | sort | uniq -d | tr '\n' ' ')
  check parallel-order-once "$([ -z "$dups" ]; echo $?)" "BootOrder names twice: $dups"

  # Create against delete, four pairs at once.
  victims=$(entries | awk '/ Parallel [1-4]$/ { print $1 }')
  i=0
  for n in $victims; do
    i=$((i + 1))
    devpath boot delete --system "$n" >/dev/null 2>&1 &
    devpath boot create --system --order last --description "Racer $i" "$hd/\\EFI\\r$i.efi" >/dev/null 2>&1 &
  done
  wait
  left=$(entries | awk '/ Parallel [1-4]$/ { print $1 }' | tr '\n' ' ')
  racers=$(entries | grep -c ' Racer ')
  check create-against-delete "$([ -z "$left" ] && [ "$racers" = 4 ] && [ "$(echo $victims | wc -w)" = 4 ]; echo $?)" \
    "deleted entries left: $left; $racers of 4 new entries; deleted: $victims"
  whole create-against-delete-order-whole

  # Writers killed at random moments: no entry that was there is lost, and
  # BootOrder never names a missing entry.
  entries | cut -d' ' -f1 | sort >/tmp/kept
  i=1
  while [ $i -le 16 ]; do
    devpath boot create --system --order first --description "Killed $i" "$hd/\\EFI\\k$i.efi" \
      >/dev/null 2>&1 &
    usleep $((RANDOM % 40000))
    kill -9 $! 2>/dev/null
    wait
    i=$((i + 1))
  done
  # How many of the killed creates had written their entry: kills at
  # different moments leave some and not others.
  mark killed-left "$(entries | grep -c ' Killed ')"
  for n in $(entries | awk '/ Killed /{ print $1 }'); do
    devpath boot delete --system "$n" >/dev/null 2>&1 &
    usleep $((RANDOM % 40000))
    kill -9 $! 2>/dev/null
    wait
  done
  entries | cut -d' ' -f1 | sort >/tmp/now
  lost=$(comm -23 /tmp/kept /tmp/now | tr '\n' ' ')
  check killed-writers-no-lost-entry "$([ -z "$lost" ]; echo $?)" "entries lost: $lost"
  whole killed-writers-order-whole
  run after-kills devpath boot list --system
  # What the killed ones left, and the test's own entries, removed again.
  for n in $(entries | awk '/ (Killed|Parallel|Racer) /{ print $1 }'); do
    devpath boot delete --system "$n" >/dev/null 2>/tmp/err || check "cleanup-$n" 1 "$(cat /tmp/err)"
  done
  whole cleanup-order-whole
  changes concurrency

  # The next boot takes BootNext once, then BootOrder.
  run set-next devpath boot next --system 0011
  changes set-next
  run final devpath boot list --system --json
  persist
  ;;
order)
  run delete-next-entry devpath boot delete --system 0011
  run final devpath boot list --system --json
  persist
  ;;
esac
finish
