#!/usr/bin/env bash
# devpath on a full file system: `boot create --output FILE` leaves the old
# FILE whole and no temporary file, and says what failed. The file system is
# a small tmpfs mounted here, so the test needs root (and a mount namespace
# it may change); elsewhere it is skipped (77). Argument: the devpath binary.
set -u
devpath="$1"
failures=0
work="$(mktemp -d "${TMPDIR:-/tmp}/devpath-full-disk.XXXXXX")"
mnt="$work/mnt"
mkdir "$mnt"
if ((EUID != 0)) || ! mount -t tmpfs -o size=64k,mode=0755 devpath-full-disk "$mnt" 2>/dev/null; then
  rm -rf "$work"
  echo "skipped: mounting a small tmpfs needs root"
  exit 77
fi
trap 'umount "$mnt"; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

old="$mnt/Boot0001"
"$devpath" boot create --description Old --output "$old" 'Pci(0,0)' || fail "first create"
cp "$old" "$work/old"
# Fill what is left, so that no page of a new file can be had.
head -c 1M /dev/zero >"$mnt/fill" 2>/dev/null
big="$(head -c 8192 /dev/zero | od -An -v -tx1 | tr -d ' \n')"

for args in "--optional-data-hex $big" "--optional-data-ascii x"; do
  # shellcheck disable=SC2086
  "$devpath" boot create --description New --output "$old" $args 'Pci(0,0)' 2>"$work/err"
  status=$?
  [[ $status == 1 && "$(cat "$work/err")" == "devpath: cannot write $old"*"No space left on device" ]] ||
    fail "create on a full disk: status $status, $(cat "$work/err")"
  cmp -s "$old" "$work/old" || fail "the old file changed: $(od -An -tx1 "$old" | head -2)"
  leftover="$(find "$mnt" -mindepth 1 ! -name Boot0001 ! -name fill)"
  [[ -z "$leftover" ]] || fail "left behind: $leftover"
done

# With room again the file is replaced, and a device is written in place.
rm "$mnt/fill"
"$devpath" boot create --description New --output "$old" 'Pci(0,0)' || fail "create with room"
"$devpath" format --efivar --load-option --file "$old" | grep -qx "Description: New" ||
  fail "the new file: $(od -An -tx1 "$old")"
"$devpath" boot create --description New --output /dev/null 'Pci(0,0)' || fail "--output /dev/null"
[[ -c /dev/null ]] || fail "/dev/null replaced"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "a full disk leaves the old output file whole"
