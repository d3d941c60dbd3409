#!/usr/bin/env bash
# `devpath boot` write commands run at once on one variable directory, and
# killed in the middle of a change: afterwards every command that reported
# success has its own entry in BootOrder, no order names a missing entry, no
# entry file is partial and no temporary file outlives the next command.
# Arguments: the devpath binary, then "race" (commands at once),
# "race-efivarfs" (the same, written as on efivarfs) or "kill" (commands
# killed part-way). Every directory is a temporary one.
set -u
devpath="$1"
part="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/devpath-boot-race.XXXXXX")"
trap 'rm -rf "$work"' EXIT
guid=8be4df61-93ca-11d2-aa0d-00e098032b8c

# shellcheck source=CommandTestLib.sh
source "$(dirname "$0")/CommandTestLib.sh"

# The numbers BootOrder names, one a line (four upper-case digits).
order_numbers() {
  [[ -e "$1/BootOrder-$guid" ]] || return 0
  od -An -v -tx1 -j4 "$1/BootOrder-$guid" | tr -s ' \n' ' ' |
    awk '{ for (i = 1; i + 1 <= NF; i += 2) print toupper($(i + 1) $i) }'
}
entry_numbers() {
  local file
  for file in "$1"/Boot[0-9A-F][0-9A-F][0-9A-F][0-9A-F]-"$guid"; do
    [[ -e "$file" ]] && { file="${file##*/Boot}"; echo "${file%%-*}"; }
  done
}
# The temporary files a write leaves beside a variable; false when none.
temporaries() {
  local file found=1
  for file in "$1"/.devpath-boot-??????; do
    [[ -e "$file" ]] && { echo "${file##*/}"; found=0; }
  done
  return $found
}

# A fresh directory with Boot0000 and Boot0001, both in BootOrder, and
# BootNext naming Boot0001.
template="$work/template"
mkdir "$template"
"$devpath" boot create --efivars "$template" --description zero 'Pci(0,0)' >/dev/null &&
  "$devpath" boot create --efivars "$template" --description one --order last 'Pci(1,0)' >/dev/null &&
  "$devpath" boot next --efivars "$template" 1 >/dev/null || fail "the fixture"
fixture() {
  rm -rf "$1"
  cp -r "$template" "$1"
}

# check DIR LABEL: no order names a missing entry, every entry decodes, and
# the next write command leaves no temporary file.
check() {
  local dir="$1" label="$2" number listing
  for number in $(order_numbers "$dir"); do
    [[ -e "$dir/Boot$number-$guid" ]] || fail "$label: BootOrder names missing Boot$number"
  done
  if ! listing="$("$devpath" boot list --efivars "$dir" 2>&1)"; then
    fail "$label: an entry does not decode: $listing"
  fi
  grep -q missing <<<"$listing" && fail "$label: $listing"
  "$devpath" boot timeout --efivars "$dir" 3 >/dev/null || fail "$label: timeout after"
  temporaries "$dir" >/dev/null && fail "$label: temporary files survive: $(temporaries "$dir")"
}

# race [PAIRS]: commands at once.
race() {
# Two creates at once, 50 times: two successes, two numbers, both ordered.
for round in $(seq "${1:-50}"); do
  dir="$work/pair"
  rm -rf "$dir"
  mkdir "$dir"
  "$devpath" boot create --efivars "$dir" --description a 'Pci(0,0)' >"$work/a" 2>&1 &
  "$devpath" boot create --efivars "$dir" --description b 'Pci(1,0)' >"$work/b" 2>&1 &
  wait
  numbers="$(cat "$work/a" "$work/b" | sed -n 's/^wrote Boot\([0-9A-F]\{4\}\) (new entry.*/\1/p' | sort)"
  [[ "$numbers" == $'0000\n0001' && "$(order_numbers "$dir" | sort)" == "$numbers" &&
    "$(entry_numbers "$dir")" == "$numbers" ]] ||
    { fail "pair $round: $(cat "$work/a" "$work/b") order $(order_numbers "$dir" | tr '\n' ' ')"; break; }
done

# 100 creates at once: 100 successes with 100 numbers, all in BootOrder.
dir="$work/hundred"
mkdir "$dir"
for i in $(seq 100); do
  "$devpath" boot create --efivars "$dir" --description "entry $i" 'Pci(0,0)' >"$work/out.$i" 2>&1 &
done
wait
numbers="$(cat "$work"/out.* | sed -n 's/^wrote Boot\([0-9A-F]\{4\}\) (new entry.*/\1/p' | sort)"
[[ "$(wc -l <<<"$numbers")" == 100 && "$(sort -u <<<"$numbers" | wc -l)" == 100 ]] ||
  fail "100 at once: $(grep -hv '^wrote' "$work"/out.* | sort | uniq -c | head -3)"
[[ "$(order_numbers "$dir" | sort)" == "$numbers" && "$(entry_numbers "$dir")" == "$numbers" ]] ||
  fail "100 at once: BootOrder and the entries differ from the numbers reported"
rm -f "$work"/out.*

# A create racing a delete, 50 times: the new entry is in BootOrder, the
# deleted one is gone from both.
for round in $(seq 50); do
  dir="$work/mixed"
  fixture "$dir"
  "$devpath" boot create --efivars "$dir" --description new 'Pci(2,0)' >"$work/a" 2>&1 &
  "$devpath" boot delete --efivars "$dir" 1 >"$work/b" 2>&1 &
  wait
  created="$(sed -n 's/^wrote Boot\([0-9A-F]\{4\}\) (new entry.*/\1/p' "$work/a")"
  grep -qx 'removed Boot0001' "$work/b" || { fail "race $round: delete: $(cat "$work/b")"; break; }
  order="$(order_numbers "$dir" | sort | tr '\n' ' ')"
  [[ -n "$created" && "$order" == "$(printf '%s\n' 0000 "$created" | sort | tr '\n' ' ')" &&
    -e "$dir/Boot$created-$guid" && ! -e "$dir/BootNext-$guid" ]] ||
    { fail "race $round: created ${created:-nothing}, BootOrder $order: $(cat "$work/a")"; break; }
done

}

kill_part_way() {
# A kill at every step of each kind of change, then real SIGKILLs at random
# moments: the directory stays consistent.
commands=(
  "create --description new Pci(2,0)"
  "create --description again --number 0 --force Pci(3,0)"
  "delete 1"
  "order 1,0"
  "timeout 7"
)
for command in "${commands[@]}"; do
  for step in $(seq 20); do
    dir="$work/kill"
    fixture "$dir"
    # shellcheck disable=SC2086 # the command's words
    (DEVPATH_BOOT_TEST_KILL_AT_STEP=$step "$devpath" boot $command --efivars "$dir" >/dev/null
      exit $?) 2>/dev/null
    status=$?
    check "$dir" "$command killed at step $step"
    [[ $status == 137 ]] || break
  done
  [[ $status == 0 ]] || fail "$command: status $status after the last step"
  for change in 1 2 3; do
    dir="$work/kill"
    fixture "$dir"
    # shellcheck disable=SC2086
    DEVPATH_BOOT_TEST_FAIL_CHANGE=$change "$devpath" boot $command --efivars "$dir" >/dev/null 2>&1
    check "$dir" "$command failing at change $change"
  done
done
RANDOM=7
for round in $(seq 25); do
  dir="$work/random"
  fixture "$dir"
  command="${commands[RANDOM % ${#commands[@]}]}"
  # shellcheck disable=SC2086
  "$devpath" boot $command --efivars "$dir" >/dev/null 2>&1 &
  pid=$!
  sleep "0.00$((RANDOM % 10))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  check "$dir" "$command killed at random (round $round)"
done
}

case "$part" in
race) race ;;
# The same on a directory written and locked as efivarfs is: the lock on the
# directory itself, each entry created with O_EXCL.
race-efivarfs) DEVPATH_BOOT_TEST_EFIVARFS_WRITES=1 race 20 ;;
kill) kill_part_way ;;
*) fail "unknown part $part" ;;
esac
if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "$part: every directory was left consistent"
