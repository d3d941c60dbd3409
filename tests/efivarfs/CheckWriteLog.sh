#!/usr/bin/env bash
# Checks what the read-write efivarfs guest printed (GuestInitWrite.sh) in
# its four boots against what the host expects, one PASS or FAIL line per
# check. Exit status 0 when every check passed, 1 otherwise.
#
# Argument: the run folder of scripts/efivarfs-rw-test, holding PHASE.console
# for the phases write, next, order and gone (the guest's console without
# CRs), writes (the write commands: name, then arguments) and expected/ (for
# each command NAME.changes, the files the same command changed in a plain
# folder on the host, and NAME.json, the folder's listing after it).
set -u
run=$1
failures=0
pass() { echo "PASS efivarfs-rw: $*"; }
fail() {
  echo "FAIL efivarfs-rw: $*"
  failures=$((failures + 1))
}
# section PHASE NAME: the lines of section NAME of the phase's console.
section() {
  awk -v name="$2" '
    $0 == "@@efivarfs-test begin " name { inside = 1; found = 1; next }
    inside && $0 == "@@efivarfs-test end" { inside = 0; next }
    inside { print }
    END { exit !found }' "$run/$1.console" 2>/dev/null
}
marker() { awk -v key="@@efivarfs-test $2 $3" 'index($0, key " ") == 1 { print substr($0, length(key) + 2) }' "$run/$1.console" 2>/dev/null; }
# listing FILE: a listing without BootCurrent and BootNext, which the
# firmware changes as it boots (both checked on their own).
listing() { grep -v '^  "Boot\(Current\|Next\)":' "$1"; }
# differs A B: the first lines that differ, for a FAIL line.
differs() { diff <(echo "$1") <(echo "$2") | grep '^[<>]' | head -n 6 | cut -c1-300 | tr '\n' ' '; }

# Every phase: /init ran to its end, booted by the entry expected.
declare -A entry=([write]=direct [next]=next [order]=order [gone]=order [offline]=offline [damaged]=direct)
declare -A current=([write]="" [next]=0011 [order]=0010 [gone]=0010 [offline]=0010 [damaged]="")
for phase in write next order gone offline damaged; do
  if [ ! -f "$run/$phase.console" ] || ! section "$phase" cmdline >/dev/null; then
    fail "boot $phase: the guest's /init did not start (the console log $phase.console says where it stopped)"
    continue
  fi
  grep -qx '@@efivarfs-test done' "$run/$phase.console" ||
    fail "boot $phase: the guest's /init stopped part-way"
  cmdline=$(section "$phase" cmdline)
  if [[ " $cmdline " == *" qev.entry=${entry[$phase]} "* && $cmdline == *' initrd='* ]]; then
    pass "boot $phase: the kernel started with the command line of entry '${entry[$phase]}': $cmdline"
  else
    fail "boot $phase: command line ${cmdline@Q} is not that of entry '${entry[$phase]}'"
  fi
  # BootCurrent: the attribute word, then the number (little-endian).
  booted=$(section "$phase" bootcurrent)
  number=${booted:10:2}${booted:8:2}
  if [[ -z ${current[$phase]} && -z $booted ]] || [[ ${number^^} == "${current[$phase]}" && ${#booted} == 12 ]]; then
    pass "boot $phase: BootCurrent ${current[$phase]:-absent (no entry booted)}"
  else
    fail "boot $phase: BootCurrent holds ${booted:-nothing}, expected ${current[$phase]:-none}"
  fi
  errors=$(grep '^@@efivarfs-test check .* fail' "$run/$phase.console")
  [ -z "$errors" ] || fail "boot $phase: ${errors//@@efivarfs-test check /}"
done

mounts=$(section write mounts)
if [[ $mounts =~ ^efivarfs\ [^\ ]+\ efivarfs\ rw[,\ ] ]]; then
  pass "efivarfs is mounted read-write"
else
  fail "efivarfs is not mounted read-write: ${mounts@Q}"
fi

# Each write command: exit 0, no error, and the same files changed with the
# same bytes as on the host's folder.
while read -r name args; do
  [ -n "$name" ] || continue
  status=$(marker write status "$name")
  errors=$(section write "$name.stderr" | grep -v '^devpath: device path: ')
  if [[ $status == 0 && -z $errors ]]; then
    pass "boot $name exits 0 on efivarfs"
  else
    fail "boot $name: exit status ${status:-none}, errors: ${errors@Q}"
  fi
  section write "$name.list.stdout" >"$run/$name.list.json"
  if [ -s "$run/$name.list.json" ] && [[ $(listing "$run/expected/$name.json") == "$(listing "$run/$name.list.json")" ]]; then
    pass "boot $name: list --json then shows what it shows in the folder"
  else
    fail "boot $name: list --json afterwards differs from the folder's: $(differs "$(listing "$run/expected/$name.json")" "$(listing "$run/$name.list.json")")"
  fi
  got=$(section write "$name.changes")
  want=$(cat "$run/expected/$name.changes")
  if [[ $got == "$want" ]]; then
    changed=$(sed -e 's/-8be4df61-93ca-11d2-aa0d-00e098032b8c / /' -e 's/ [0-9a-f]*$//' <<<"$want" | tr '\n' ' ')
    pass "boot $name changed exactly what it changes in a folder, byte for byte: ${changed:-nothing}"
  else
    fail "boot $name changed other files or bytes than in a folder: $(differs "$want" "$got")"
  fi
done <"$run/writes"

# The rules of the real efivarfs.
for name in immutable-deactivate immutable-activate; do
  status=$(marker write status "$name")
  got=$(section write "$name.changes")
  want=$(cat "$run/expected/$name.changes")
  if [[ $status == 0 && $got == "$want" ]]; then
    pass "boot $name of an immutable entry exits 0 and changes only that entry"
  else
    fail "boot $name of an immutable entry: exit status ${status:-none}, changes: $(differs "$want" "$got")"
  fi
done
for check in single-write-rule immutable-blocks-plain-write immutable-flags-kept \
  immutable-others-seen immutable-flags-kept-again; do
  result=$(marker write check "$check")
  [[ $result == ok ]] && pass "efivarfs rule: $check" || fail "efivarfs rule: $check: ${result:-not run}"
done
status=$(marker write status refused)
errors=$(section write refused.stderr)
known='Invalid argument|Permission denied|Read-only file system|Input/output error|Operation not permitted|No space left on device'
if [[ $status == 1 && $errors =~ QevVolatile.*($known) ]]; then
  pass "a volatile variable the firmware refuses is reported with the kernel's error: $errors"
else
  fail "the refused volatile variable: exit status ${status:-none} (expected 1), errors ${errors@Q} (expected the file and the kernel's error)"
fi
for name in split refused; do
  got=$(section write "$name.changes")
  [[ -z $got ]] && pass "after the $name write every variable is as it was" ||
    fail "the $name write changed: $(cut -c1-200 <<<"$got" | tr '\n' ' ')"
done

# The full store.
full=$(awk '/^@@efivarfs-test full / { print $3 }' "$run/write.console" 2>/dev/null)
if [[ $full =~ ^[0-9]+$ ]]; then
  status=$(marker write status "fill-$full")
  errors=$(section write "fill-$full.stderr")
  got=$(section write "fill-$full.changes")
  if [[ $status == 1 && $errors == *"No space left on device"* && $errors == *"not done"* ]]; then
    pass "create $full into a full store exits 1 and says: No space left on device, not done"
  else
    fail "create $full into a full store: exit status $status, errors ${errors@Q}"
  fi
  if [[ -z $got ]]; then
    pass "the create that found the store full changed nothing it did not report as done"
  else
    fail "the create that found the store full changed: $(cut -c1-200 <<<"$got" | tr '\n' ' ')"
  fi
else
  fail "the store was not full after 16 entries of 16 KiB (marker: ${full:-none})"
fi
for check in full-store-order-whole unfilled unfill-restored; do
  result=$(marker write check "$check")
  [[ $result == ok ]] && pass "full store: $check" || fail "full store: $check: ${result:-not run}"
done

# The empty files efivarfs keeps for the refused writes (no variable; they
# cannot be removed): only those, and no listing shows them.
leftovers=$(section write leftovers | sed 's/-8be4df61-93ca-11d2-aa0d-00e098032b8c$//' | tr '\n' ' ')
unexpected=$(tr ' ' '\n' <<<"$leftovers" | grep -v '^$' | grep -vx "QevSplit\|QevVolatile\|Boot[0-9A-F]\{4\}")
if [[ -z $unexpected ]] && ! grep -q '"error": {' "$run/write.console"; then
  pass "the kernel's empty files of the refused writes (${leftovers:-none}) are in no listing"
else
  fail "empty files in efivarfs: ${leftovers:-none}; a listing reported an undecodable entry: $(grep -c '"error": {' "$run/write.console")"
fi

# Writers at once and killed writers.
for check in parallel-status parallel-entries parallel-order-whole parallel-order-once \
  create-against-delete create-against-delete-order-whole killed-writers-no-lost-entry \
  killed-writers-order-whole cleanup-order-whole; do
  result=$(marker write check "$check")
  [[ $result == ok ]] && pass "concurrent writers: $check" || fail "concurrent writers: $check: ${result:-not run}"
done
left=$(awk '/^@@efivarfs-test killed-left / { print $3 }' "$run/write.console")
[ -z "$left" ] || echo "efivarfs-rw: $left of the 16 creates killed at random moments had written their entry"
got=$(section write concurrency.changes)
[[ -z $got ]] && pass "concurrent writers: after their cleanup every variable is as before" ||
  fail "concurrent writers: after their cleanup these differ: $(cut -d' ' -f1-2 <<<"$got" | cut -c1-80 | tr '\n' ' ')"

# The listings: after the writes as on the host; each reboot shows what the
# boot before it left (BootNext taken once, then gone; the deleted entry gone).
compare() { # compare WHAT EXPECTED-FILE GOT-FILE
  if [ -s "$3" ] && [[ $(listing "$2") == "$(listing "$3")" ]]; then
    pass "$1"
  else
    fail "$1: $(differs "$(listing "$2")" "$(listing "$3" 2>/dev/null)")"
  fi
}
section write final.stdout >"$run/write-final.json"
compare "the listing in the guest after the writes is the host's" "$run/expected/set-next.json" "$run/write-final.json"
grep -q '^  "BootNext": "0011",' "$run/write-final.json" && pass "BootNext 0011 is set before the reboot" ||
  fail "BootNext is not 0011 before the reboot: $(grep BootNext "$run/write-final.json")"
# devpath boot persist: the store into the ESP's file, then nothing to do.
for phase in write order; do
  status=$(marker $phase status persist)
  said=$(section $phase persist.stdout)
  if [[ $status == 0 && $said == "wrote /esp/ubootefi.var ("*" from VarToFile-b2ac5fc9-92b7-4acd-aeac-11e818c3130c" ]]; then
    pass "boot $phase: boot persist wrote the store to the ESP: $said"
  else
    fail "boot $phase: boot persist: exit status ${status:-none}, said ${said@Q}, errors $(section $phase persist.stderr)"
  fi
  status=$(marker $phase status persist-again)
  said=$(section $phase persist-again.stdout)
  if [[ $status == 0 && -n $said && $said != wrote* ]]; then
    pass "boot $phase: boot persist again leaves the file that holds the store alone: $said"
  else
    fail "boot $phase: boot persist again: exit status ${status:-none}, said ${said@Q}"
  fi
done
for phase in next order gone; do
  section "$phase" list.stdout >"$run/$phase-list.json"
done
compare "after the reboot the listing is what the first boot wrote" "$run/write-final.json" "$run/next-list.json"
grep -q '^  "BootNext": null,' "$run/next-list.json" && pass "BootNext was taken once: gone after the boot it named" ||
  fail "BootNext after the boot it named: $(grep BootNext "$run/next-list.json")"
compare "the second reboot shows the same listing" "$run/next-list.json" "$run/order-list.json"
status=$(marker order status delete-next-entry)
[[ $status == 0 ]] && pass "boot delete of the BootNext entry exits 0" ||
  fail "boot delete of the BootNext entry: exit status ${status:-none}: $(section order delete-next-entry.stderr)"
section order final.stdout >"$run/order-final.json"
compare "after the delete and a reboot the listing is what was written" "$run/order-final.json" "$run/gone-list.json"
if [ -s "$run/gone-list.json" ] && ! grep -q '"Boot0001"' "$run/gone-list.json" &&
  ! grep -q '"Boot0011"' "$run/gone-list.json" &&
  grep -q '^  "BootOrder": \["0010", "0000"\],' "$run/gone-list.json"; then
  pass "the deleted entry is gone after the reboot, BootOrder 0010,0000"
else
  fail "after the delete and a reboot: $(grep -o '"Boot0011"\|"BootOrder": [^]]*]' "$run/gone-list.json" 2>/dev/null | tr '\n' ' ')"
fi

# U-Boot's file written offline, on the prebuilt U-Boot: its entry boots and
# is listed as the host wrote it; the damaged file is refused by devpath and
# ignored by U-Boot.
section offline list.stdout >"$run/offline-list.json"
want=$(grep '"name": "Boot0010"' "$run/offline-host.json")
if [[ -n $want ]] && grep -Fqx -- "$want" "$run/offline-list.json"; then
  pass "the entry written offline into ubootefi.var is listed in the guest as the host wrote it"
else
  fail "the offline entry in the guest's listing: $(differs "$want" "$(grep '"Boot0010"' "$run/offline-list.json")")"
fi
mounts=$(section offline mounts)
[[ $mounts =~ ^efivarfs\ [^\ ]+\ efivarfs\ ro[,\ ] ]] &&
  pass "the offline boot ran on the prebuilt U-Boot (efivarfs read-only)" ||
  fail "the offline boot's efivarfs: ${mounts@Q} (expected read-only on the prebuilt U-Boot)"
errors=$(cat "$run/damaged-host.stderr")
if [[ $(cat "$run/damaged-host.status") == 1 && $errors == *"damaged at byte"* ]]; then
  pass "devpath refuses the damaged ubootefi.var: $errors"
else
  fail "devpath boot list of the damaged file: exit status $(cat "$run/damaged-host.status"), errors ${errors@Q}"
fi
section damaged list.stdout >"$run/damaged-list.json"
if [ -s "$run/damaged-list.json" ] && ! grep -q 'Linux from the offline file' "$run/damaged-list.json"; then
  pass "U-Boot ignored the damaged ubootefi.var: no entry of it in the guest"
else
  fail "after the damaged file: $(grep -c 'Linux from the offline file' "$run/damaged-list.json") entries of it listed"
fi

((failures == 0))
