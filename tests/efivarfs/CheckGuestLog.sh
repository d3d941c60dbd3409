#!/usr/bin/env bash
# Checks what the efivarfs test guest printed (GuestInit.sh) against what the
# host wrote, one PASS or FAIL line per check. Exit status 0 when every check
# passed, 1 otherwise.
#
# Argument: the run folder of scripts/efivarfs-test, holding console.log (the
# guest's console), cmdline (the optional data of the entry it boots, which
# must arrive as the kernel command line), host-list.txt and host-list.json
# (devpath boot list of the host's folder), writes (the write commands the
# guest ran, one a line: name, then arguments) and boot-current (the number
# of the entry the firmware must have booted). $CMAKE names the cmake that
# compares the JSON listings (default: cmake on the PATH).
set -u
run=$1
here=$(dirname "$0")
console=$run/console.txt
tr -d '\r' <"$run/console.log" >"$console"
failures=0
pass() { echo "PASS efivarfs: $*"; }
fail() {
  echo "FAIL efivarfs: $*"
  failures=$((failures + 1))
}
# section NAME: the lines the guest printed in section NAME; status 1 when
# the guest printed no such section.
section() {
  awk -v name="$1" '
    $0 == "@@efivarfs-test begin " name { inside = 1; found = 1; next }
    inside && $0 == "@@efivarfs-test end" { inside = 0; next }
    inside { print }
    END { exit !found }' "$console"
}
# marker KIND NAME: the value the guest printed on its "KIND NAME" line.
marker() { awk -v key="@@efivarfs-test $1 $2" 'index($0, key " ") == 1 { print substr($0, length(key) + 2) }' "$console"; }
# entry_blocks FILE: each entry of a text listing on one line: its first line
# and its indented continuation lines, joined by " | ".
entry_blocks() {
  awk '
    function flush() { if (block != "") print block; block = "" }
    /^[A-Za-z]+[0-9A-F][0-9A-F][0-9A-F][0-9A-F][* ]/ { flush(); block = $0; next }
    /^[ \t]/ && block != "" { block = block " | " $0; next }
    { flush() }
    END { flush() }' "$1"
}

# The entry booted, and its optional data is the kernel's command line.
# Without the guest's /init nothing else can be checked.
if ! cmdline=$(section cmdline); then
  fail "the guest's /init did not start: the entry did not boot the kernel, or the kernel stopped (the console log says where)"
  exit 1
fi
if ! grep -qx '@@efivarfs-test done' "$console"; then
  fail "the guest's /init stopped part-way"
fi
if [[ $cmdline == *"$(cat "$run/cmdline")"* ]]; then
  pass "the entry's optional data arrived as the kernel command line: $cmdline"
else
  fail "kernel command line ${cmdline@Q} lacks the entry's optional data $(cat "$run/cmdline")"
fi

# Before the mount: the listing refuses and gives the mount command.
status=$(marker status unmounted)
errors=$(section unmounted.stderr)
if [[ $status == 1 && $errors == *"mount -t efivarfs efivarfs /sys/firmware/efi/efivars"* ]]; then
  pass "boot list --system before efivarfs is mounted exits 1 and gives the mount command"
else
  fail "boot list --system before efivarfs is mounted: exit status ${status:-none} (expected 1), errors: ${errors@Q}"
fi

# Read-only, or the write checks below would change the firmware's variables.
mounts=$(section mounts)
if [[ $mounts =~ ^efivarfs\ [^\ ]+\ efivarfs\ ro[,\ ] ]]; then
  pass "efivarfs is mounted read-only"
elif [[ -z $mounts ]]; then
  fail "efivarfs is not mounted in the guest (insmod or mount failed: the console log says why)"
else
  fail "efivarfs is not mounted read-only: ${mounts@Q}"
fi
# The listings below are read next to variables devpath does not know.
firmware_own=$(section sums.before | awk '{ print $2 }' | grep -vxF -f <(ls "$run/vars") | sed 's/-.*//' | tr '\n' ' ')
if [[ -n $firmware_own ]]; then
  pass "the guest's efivarfs also holds the firmware's own variables: ${firmware_own% }"
else
  fail "the guest's efivarfs holds no variable but the host's: ${firmware_own@Q}"
fi

# The listings: exit 0, no error, and every entry as the host listed it.
for listing in list json; do
  status=$(marker status "$listing")
  errors=$(section "$listing.stderr")
  if [[ $status == 0 && -z $errors ]]; then
    pass "boot list ($listing) exits 0 next to the firmware's own variables"
  else
    fail "boot list ($listing) exit status ${status:-none}, errors: ${errors@Q}"
  fi
done
section list.stdout >"$run/guest-list.txt"
entry_blocks "$run/guest-list.txt" >"$run/guest-entries.txt"
while IFS= read -r block; do
  if grep -Fxq -- "$block" "$run/guest-entries.txt"; then
    pass "boot list shows ${block%%[* ]*} as the host wrote it"
  else
    fail "boot list in the guest does not show the host's ${block@Q}"
  fi
done < <(entry_blocks "$run/host-list.txt")
section json.stdout >"$run/guest-list.json"
compared=$("${CMAKE:-cmake}" -DHOST="$run/host-list.json" -DGUEST="$run/guest-list.json" \
  -DBOOT_CURRENT="$(cat "$run/boot-current")" -P "$here/CompareBootLists.cmake" 2>&1)
echo "$compared"
[[ $compared == *PASS* && $compared != *FAIL* ]] || failures=$((failures + 1))

# Each write command: exit 1, "not done" said, no variable changed.
before=$(marker digest before)
[ -n "$before" ] || fail "the guest printed no checksum of the variables before the writes"
while read -r name args; do
  [ -n "$name" ] || continue
  status=$(marker status "$name")
  errors=$(section "$name.stderr")
  if [[ $status == 1 && $errors == *"not done"* ]]; then
    pass "boot $name exits 1 on the read-only efivarfs and says what was not done"
  else
    fail "boot $args: exit status ${status:-none} (expected 1), errors: ${errors@Q}"
  fi
  after=$(marker digest "$name")
  if [[ -n $before && $after == "$before" ]]; then
    pass "boot $name left every variable as it was"
  else
    fail "boot $name changed the variables (checksums before and after it in the console log)"
  fi
done <"$run/writes"

((failures == 0))
