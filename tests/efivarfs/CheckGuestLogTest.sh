#!/usr/bin/env bash
# CheckGuestLog.sh against a recorded run (fixture/: a guest's console,
# trimmed to the marker lines, and what the host wrote; of the host's variable
# files in fixture/vars only the names are read): the run as recorded
# passes, and each fault of the table, made in a copy of its console log,
# fails with the line that names it. Keeps the QEMU test's checks honest on
# machines where the guest itself cannot boot.
# Argument: the source tree.
set -u
here=$1/tests/efivarfs
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# check NAME SED-SCRIPT EXPECTED: the fixture with SED-SCRIPT applied to its
# console log must fail, with a FAIL line holding EXPECTED. An empty script
# is the recorded run, which must pass.
check() {
  local name=$1 edit=$2 expected=$3 run=$scratch/$1 out status
  cp -r "$here/fixture" "$run"
  [ -z "$edit" ] || sed -i -e "$edit" "$run/console.log"
  out=$("$here/CheckGuestLog.sh" "$run" 2>&1)
  status=$?
  if [ -z "$edit" ]; then
    [[ $status == 0 && $out != *FAIL* ]] || { echo "FAIL $name: the recorded run does not pass:"; echo "$out"; failures=$((failures + 1)); }
    return
  fi
  if [[ $status != 1 ]] || ! grep -q "^FAIL efivarfs: .*$expected" <<<"$out"; then
    echo "FAIL $name: expected exit status 1 and a FAIL line with \"$expected\", got status $status:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

check recorded '' ''
check no-init '/@@efivarfs-test begin cmdline/,$d' "/init did not start"
check stopped-part-way '/@@efivarfs-test done/d' "stopped part-way"
check other-cmdline 's/qev.efivarfs_test=/qev.other=/' "lacks the entry's optional data"
check unmounted-lists 's/^@@efivarfs-test status unmounted 1/@@efivarfs-test status unmounted 0/' "before efivarfs is mounted: exit status 0"
check read-write 's/ efivarfs ro,relatime/ efivarfs rw,relatime/' "not mounted read-only"
check not-mounted '/@@efivarfs-test begin mounts/,/@@efivarfs-test end/{/^efivarfs /d}' "not mounted in the guest"
check only-host-variables '/^[0-9a-f]\{64\}  \(AuditMode\|BootCurrent\|DeployedMode\|OsIndications\|Platform\|SecureBoot\|SetupMode\|SignatureSupport\|VendorKeys\)/d' "no variable but the host's"
check list-fails 's/^@@efivarfs-test status list 0/@@efivarfs-test status list 1/' "boot list (list) exit status 1"
check list-errors '/@@efivarfs-test begin json.stderr/a devpath: cannot read PlatformLang' "boot list (json) exit status 0, errors"
check text-entry-differs 's/^Boot0003\* \[hidden, app\]/Boot0003* [app]/' "does not show the host's.*Boot0003"
check json-entry-differs 's/"name": "Boot0002", "number": "0002", "attributes": 0, "active": false/"name": "Boot0002", "number": "0002", "attributes": 0, "active": true/' "Boot0002 active is 'ON' in the guest"
check json-entry-missing '/{"name": "Boot0004"/d; /{"name": "Boot0003"/s/},$/}/' "Boot0004: not in the guest"
check json-order-differs 's/"BootOrder": \["0001", "0002", "0003"\]/"BootOrder": ["0001", "0003"]/' "BootOrder is"
check json-boot-current 's/"BootCurrent": "0001"/"BootCurrent": "0003"/' "BootCurrent is 0003"
check json-undecoded 's/"errors": \[\]/"errors": [{"name": "Boot0009", "message": "truncated"}]/' "could not decode"
check json-broken '/@@efivarfs-test begin json.stdout/a {' "not JSON"
check write-succeeds 's/^@@efivarfs-test status next 1/@@efivarfs-test status next 0/' "boot next --system 0001: exit status 0 (expected 1)"
check write-says-nothing '/@@efivarfs-test begin delete.stderr/,/@@efivarfs-test end/{/not done/d}' "boot delete --system 0002: exit status 1"
check write-changes 's/^\(@@efivarfs-test digest order \).*/\1 0000/' "boot order changed the variables"
check write-not-run '/^@@efivarfs-test status activate /d' "boot activate --system 0002: exit status none"

((failures == 0)) && echo "CheckGuestLog.sh passes the recorded run and names each fault of the table"
exit $((failures != 0))
