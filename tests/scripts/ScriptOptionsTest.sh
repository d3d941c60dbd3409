#!/usr/bin/env bash
# Each script of scripts/ answers --help with its usage (exit 0), and an
# unknown option or a missing value with its usage on standard error and
# exit status 2, before it builds or runs anything. scripts/run is left out:
# its options are raidsim's, which only the built raidsim knows.
# Argument: the source tree.
set -u
cd "$1"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# check SCRIPT ARGS...: a usage error.
check_usage_error() {
  local script=$1 first
  shift
  first=$(sed -n '2s/^# \{0,1\}//p' "scripts/$script")
  local err status
  err=$(timeout 20 "scripts/$script" "$@" 2>&1 >/dev/null)
  status=$?
  [[ $status == 2 ]] || fail "scripts/$script $*: exit status $status, expected 2"
  [[ $err == *"$first"* ]] || fail "scripts/$script $*: no usage on standard error: ${err@Q}"
}

for script in test test-summary check-format fuzz qemu-test efivarfs-test efivarfs-rw-test \
  efivarfs-x86-test uboot-rt-build hwpath-test; do
  first=$(sed -n '2s/^# \{0,1\}//p' "scripts/$script")
  out=$(timeout 20 "scripts/$script" --help 2>/dev/null)
  status=$?
  [[ $status == 0 ]] || fail "scripts/$script --help: exit status $status"
  [[ $out == "$first"* ]] || fail "scripts/$script --help: usage expected, got ${out@Q}"
  check_usage_error "$script" --no-such-option
done
check_usage_error test extra-argument
check_usage_error fuzz --seconds
check_usage_error fuzz --minutes ten
check_usage_error qemu-test --timeout
check_usage_error efivarfs-test --timeout
check_usage_error efivarfs-rw-test --timeout
check_usage_error efivarfs-x86-test --timeout ten
check_usage_error uboot-rt-build --jobs
check_usage_error uboot-rt-build no-such-board
check_usage_error efivarfs-test --timeout ten
check_usage_error hwpath-test --timeout
check_usage_error hwpath-test --timeout ten

((failures == 0)) && echo "every script answers --help and refuses unknown options"
exit $((failures != 0))
