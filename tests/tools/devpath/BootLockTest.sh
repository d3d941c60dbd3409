#!/usr/bin/env bash
# The lock of a variable directory as a person meets it: a command that
# finds it taken says what it waits for and, with --wait, gives up (exit 1,
# nothing written); the next command that writes removes the temporary
# files of writers that are gone and never one a live writer holds; a lock
# file or directory that another user owns gets a message that says what is
# wrong. Arguments: the devpath binary, then "wait" or "other-user" (which
# runs devpath as another user where it runs as root).
set -u
devpath="$1"
part="$2"
failures=0
work="$(mktemp -d "${TMPDIR:-/tmp}/devpath-boot-lock.XXXXXX")"
holder=
cleanup() {
  [[ -n "$holder" ]] && kill "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
guid=8be4df61-93ca-11d2-aa0d-00e098032b8c

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
snapshot() {
  local file
  for file in "$1"/* "$1"/.devpath-boot-*; do
    [[ -e "$file" ]] && printf '%s %s\n' "${file##*/}" "$(od -An -v -tx1 "$file" | tr -d ' \n')"
  done
}
# hold FILE: an flock of FILE (made when absent) by a process of its own
# (a sleep), until release. It returns once the lock is taken and the
# process is the sleep, as the messages name it (on a loaded machine the
# subshell may hold the lock a while before it becomes the sleep).
hold() {
  (
    exec 9>>"$1"
    flock 9
    exec sleep 120
  ) &
  holder=$!
  local i
  for ((i = 0; i < 3000; i++)); do
    if ! flock -n "$1" true && [[ "$(cat "/proc/$holder/comm" 2>/dev/null)" == sleep ]]; then
      return 0
    fi
    sleep 0.01
  done
  fail "cannot hold $1"
}
release() {
  kill "$holder"
  wait "$holder" 2>/dev/null
  holder=
}

vars="$work/vars"
mkdir "$vars"
chmod 755 "$work"
"$devpath" boot create --efivars "$vars" --description zero 'Pci(0,0)' >/dev/null || fail "fixture"
lock="$vars/.devpath-boot.lock"

case "$part" in
wait)
  # --wait gives up after its seconds, says so and for whom, and writes nothing.
  hold "$lock"
  before="$(snapshot "$vars")"
  "$devpath" boot timeout --efivars "$vars" --wait 1 5 >"$work/out" 2>"$work/err"
  status=$?
  # The holder is named where this process can see its descriptors (not
  # across pid namespaces, nor another user's as non-root).
  who="which process $holder (sleep) holds"
  grep -q "$who" "$work/err" || who="which another process holds"
  expected="devpath: waiting for the lock file $lock, $who
devpath: gave up after waiting 1 second for the lock file $lock, $who; nothing written"
  [[ $status == 1 && ! -s "$work/out" && "$(cat "$work/err")" == "$expected" ]] ||
    fail "--wait 1 on a held lock: status $status, $(cat "$work/out" "$work/err")"
  [[ "$(snapshot "$vars")" == "$before" ]] || fail "--wait that gave up changed the directory"
  # Without --wait it waits as long as it takes, having said so once. The
  # files are emptied first: the command's shell may open them after the
  # loop below first looks, which must not see the last command's message.
  : >"$work/out"
  : >"$work/err"
  "$devpath" boot timeout --efivars "$vars" 5 >"$work/out" 2>"$work/err" &
  waiter=$!
  for ((i = 0; i < 3000; i++)); do
    grep -q ' holds$' "$work/err" && break
    sleep 0.01
  done
  [[ "$(cat "$work/err")" == "devpath: waiting for the lock file $lock, $who" ]] ||
    fail "a waiting command said: $(cat "$work/err")"
  kill -0 "$waiter" 2>/dev/null || fail "the command did not wait for the lock"
  release
  wait "$waiter"
  status=$?
  [[ $status == 0 && "$(cat "$work/out")" == "wrote Timeout 5" && "$(wc -l <"$work/err")" == 1 ]] ||
    fail "after the wait: status $status, $(cat "$work/out" "$work/err")"
  # A free lock: no message, and --wait 0 takes it at once.
  "$devpath" boot timeout --efivars "$vars" --wait 0 6 >/dev/null 2>"$work/err" && [[ ! -s "$work/err" ]] ||
    fail "--wait 0 on a free lock: $(cat "$work/err")"
  for bad in -1 x 86401 ''; do
    "$devpath" boot timeout --efivars "$vars" --wait "$bad" 6 >/dev/null 2>"$work/err"
    [[ $? == 2 && "$(cat "$work/err")" == "devpath: --wait takes a number of seconds from 0 to 86400 (see devpath boot --help)" ]] ||
      fail "--wait '$bad': $(cat "$work/err")"
  done
  "$devpath" boot list --efivars "$vars" --wait 1 >/dev/null 2>"$work/err"
  [[ $? == 2 ]] || fail "list --wait: $(cat "$work/err")"

  # A temporary file that a live writer holds stays; one nobody holds goes.
  live="$vars/.devpath-boot-L1veWr"
  gone="$vars/.devpath-boot-G0neWr"
  printf x >"$gone"
  hold "$live"
  "$devpath" boot timeout --efivars "$vars" 7 >/dev/null || fail "timeout beside a live writer"
  [[ -e "$live" ]] || fail "a live writer's temporary file was removed"
  [[ ! -e "$gone" ]] || fail "a stale temporary file was left"
  release
  "$devpath" boot timeout --efivars "$vars" 8 >/dev/null || fail "timeout after the writer"
  [[ ! -e "$live" ]] || fail "the temporary of a writer that ended was left"
  ;;
other-user)
  # As root devpath runs as another user (nobody); as any other user it runs
  # as that user, and the lock file another user owns cannot be made.
  if ((EUID == 0)); then
    as_other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$devpath" "$@"; }
    # Another user's lock file (0644) in a directory this user may write:
    # the lock works and stale temporaries still go.
    chmod 777 "$vars"
    chmod 644 "$lock"
    printf x >"$vars/.devpath-boot-Stale1"
    touch -d '1 hour ago' "$vars/.devpath-boot-Stale1"
    as_other boot timeout --efivars "$vars" 5 >"$work/out" 2>"$work/err"
    status=$?
    [[ $status == 0 && "$(cat "$work/out")" == "wrote Timeout 5" && ! -s "$work/err" ]] ||
      fail "with another user's lock file: status $status, $(cat "$work/out" "$work/err")"
    [[ ! -e "$vars/.devpath-boot-Stale1" ]] || fail "another user's lock file kept a stale temporary"
  else
    as_other() { "$devpath" "$@"; }
    echo "another user's lock file is left out: making one needs root"
  fi
  # A directory this user may not write, with no lock file: the reason.
  rm "$lock"
  chmod 555 "$vars"
  before="$(snapshot "$vars")"
  as_other boot timeout --efivars "$vars" 6 >"$work/out" 2>"$work/err"
  status=$?
  [[ $status == 1 && "$(cat "$work/err")" == "devpath: cannot create the lock file $lock: Permission denied (the directory is not writable for this user); nothing written" ]] ||
    fail "a directory not writable: status $status, $(cat "$work/out" "$work/err")"
  [[ "$(snapshot "$vars")" == "$before" ]] || fail "a refused command changed the directory"
  chmod 755 "$vars"
  ;;
*)
  echo "unknown part $part" >&2
  exit 2
  ;;
esac

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "the lock's $part cases passed"
