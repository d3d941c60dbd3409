#!/usr/bin/env bash
# devpath when the output cannot be written whole: `boot create --output
# FILE` leaves the old FILE as it was and no temporary file, and says what
# failed. Once under a file-size limit (a write past it fails with EFBIG),
# which any user can set, and once on a full file system, a small tmpfs
# mounted here, which needs root (and a mount namespace it may change): that
# part is left out elsewhere, saying so. Argument: the devpath binary.
set -u
devpath="$1"
failures=0
work="$(mktemp -d "${TMPDIR:-/tmp}/devpath-full-disk.XXXXXX")"
mnt="$work/mnt"
mkdir "$mnt"
mounted=0
trap '((mounted)) && umount "$mnt"; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

big="$(head -c 8192 /dev/zero | od -An -v -tx1 | tr -d ' \n')"

# A file-size limit of 4 KiB: the 8 KiB option cannot be written, and the
# limit's signal is ignored, so the write fails instead of ending devpath.
limited="$work/limited"
"$devpath" boot create --description Old --output "$limited" 'Pci(0,0)' || fail "first create"
cp "$limited" "$work/limited.old"
(
  trap '' XFSZ
  ulimit -f 4
  exec "$devpath" boot create --description New --output "$limited" --optional-data-hex "$big" \
    'Pci(0,0)'
) 2>"$work/err"
status=$?
[[ $status == 1 && "$(cat "$work/err")" == "devpath: cannot write $limited"*"File too large" ]] ||
  fail "create past the file-size limit: status $status, $(cat "$work/err")"
cmp -s "$limited" "$work/limited.old" || fail "the file-size limit changed the old file"
leftover="$(find "$work" -maxdepth 1 -name '.devpath-output-*')"
[[ -z "$leftover" ]] || fail "left behind under the file-size limit: $leftover"

if ((EUID != 0)) || ! mount -t tmpfs -o size=64k,mode=0755 devpath-full-disk "$mnt" 2>/dev/null; then
  echo "the full file system is left out: mounting a small tmpfs needs root"
  if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
  fi
  exit 0
fi
mounted=1

old="$mnt/Boot0001"
"$devpath" boot create --description Old --output "$old" 'Pci(0,0)' || fail "first create"
cp "$old" "$work/old"
# Fill what is left, so that no page of a new file can be had.
head -c 1M /dev/zero >"$mnt/fill" 2>/dev/null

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
