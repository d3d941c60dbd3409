#!/usr/bin/env bash
# The installed devpath has no test hooks: with every DEVPATH_BOOT_TEST_*
# variable set, each boot command writes and prints exactly what it does
# without them, and the program holds none of their names. The test build
# is run the same way to show that each variable does act there, so the
# comparison would see a hook left in. Arguments: devpath, its test build.
set -u
shopt -s nullglob
release="$1"
testBuild="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work="$(mktemp -d "${TMPDIR:-/tmp}/devpath-hooks.XXXXXX")"
trap 'rm -rf "$work"' EXIT

if grep -q DEVPATH_BOOT_TEST_ "$release"; then
  fail "$release holds the name of a test hook"
fi
grep -q DEVPATH_BOOT_TEST_ "$testBuild" || fail "$testBuild holds no test hook (the wrong program?)"

# run PROGRAM DIR [VARIABLE=VALUE]: a create, an order change and a list on
# the variable directory DIR; prints the exit statuses, the output and the
# directory's files with their bytes.
run() {
  local program="$1" dir="$2"
  shift 2
  mkdir -p "$dir"
  (
    (($# == 0)) || export "$@"
    "$program" boot create --efivars "$dir" --description one 'Pci(0,0)'
    echo "status $?"
    "$program" boot create --efivars "$dir" --description two 'Pci(0,1)'
    echo "status $?"
    "$program" boot order --efivars "$dir" 0001,0000
    echo "status $?"
    "$program" boot list --efivars "$dir"
    echo "status $?"
  ) 2>&1 | sed "s#$dir#DIR#g"
  (cd "$dir" && for file in *; do echo "$file $(od -An -tx1 "$file" | tr -d ' \n')"; done)
}

mkdir -p "$work/root/sys/firmware/efi"
hooks=(DEVPATH_BOOT_TEST_FAIL_CHANGE=1 DEVPATH_BOOT_TEST_KILL_AT_STEP=1
  DEVPATH_BOOT_TEST_OTHER_WRITER=Boot0001 DEVPATH_BOOT_TEST_EFIVARFS_WRITES=1)
plain="$(run "$release" "$work/plain")"
[[ "$plain" == *"status 0"* && "$plain" == *Boot0001* ]] || fail "the commands did not run: $plain"
for hook in "${hooks[@]}"; do
  name="${hook%%=*}"
  got="$(run "$release" "$work/release-$name" "$hook")"
  [[ "$got" == "$plain" ]] || fail "$hook changes what devpath does:"$'\n'"$(diff <(echo "$plain") <(echo "$got"))"
done
# The efivarfs writes differ only where the variable store is efivarfs.
for hook in "${hooks[@]:0:3}"; do
  name="${hook%%=*}"
  got="$(run "$testBuild" "$work/test-$name" "$hook")"
  [[ "$got" != "$plain" ]] || fail "$hook does nothing in the test build either, so this test sees nothing"
done

# The system root: without --efivars the machine's own variables are used,
# whatever DEVPATH_BOOT_TEST_SYSTEM_ROOT says.
own="$("$release" boot list 2>&1; echo "status $?")"
got="$(DEVPATH_BOOT_TEST_SYSTEM_ROOT="$work/root" "$release" boot list 2>&1; echo "status $?")"
[[ "$got" == "$own" ]] || fail "DEVPATH_BOOT_TEST_SYSTEM_ROOT moves the system root: '$got', not '$own'"
got="$(DEVPATH_BOOT_TEST_SYSTEM_ROOT="$work/root" "$testBuild" boot list 2>&1)"
[[ "$got" == *"$work/root/sys/firmware/efi/efivars"* ]] ||
  fail "DEVPATH_BOOT_TEST_SYSTEM_ROOT does nothing in the test build either: '$got'"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "the installed devpath ignores every test hook"
