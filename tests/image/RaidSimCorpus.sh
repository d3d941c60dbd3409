#!/usr/bin/env bash
# raidsim --image on every file of the image corpus: each is refused with a
# message (exit 1, no report) or runs and is reported (exit 0, or 1 for a
# fault or a lost run), and nothing in either output comes from a sanitizer,
# whatever the image does. Each run is bounded by the simulation's own
# limits (30 s at most) and by timeout here.
#
# Then each hostile image (the files of the list HOSTILE, separated by ';'),
# run with a short time limit in a session of its own: raidsim ends within
# the limit and a second, no process of the session is left afterwards, a
# run that ended properly (exit 0) holds the entry's return and nothing the
# image wrote itself, and the exit status is the one the table below gives.
# Last, raidsim killed outright during a run takes the run's process with it.
#
#   RaidSimCorpus.sh RAIDSIM CORPUS_DIR [HOSTILE]
set -u
raidsim=$1
corpus=$2
hostile=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}
for file in "$corpus"/*; do
  name=$(basename "$file")
  timeout 60 "$raidsim" --image "$file" >"$work/out" 2>"$work/err"
  status=$?
  if [[ $status -ne 0 && $status -ne 1 ]]; then
    fail "$name" "exit status $status"
  fi
  if grep -qE 'Sanitizer|runtime error:' "$work/out" "$work/err"; then
    fail "$name" "sanitizer output: $(grep -m1 -hE 'Sanitizer|runtime error:' "$work/out" "$work/err")"
  fi
  if grep -q '^raidsim: cannot load the image' "$work/err"; then
    [[ $status -eq 1 && ! -s $work/out ]] || fail "$name" "refused, yet a report or exit $status"
  elif ! grep -q '^  Entry status ' "$work/out"; then
    fail "$name" "ran, but the report has no entry status"
  fi
done
# The image that overwrites the simulated platform loses its run, and says so.
out=$(timeout 60 "$raidsim" --image "$corpus/seed-overwrites-the-platform" 2>/dev/null)
grep -q '^  Simulation lost        the process running the driver ' <<<"$out" ||
  fail seed-overwrites-the-platform "not reported as a lost run"
grep -q 'RaidModeDriverEntry called' <<<"$out" ||
  fail seed-overwrites-the-platform "the report lost the run's start"

# The processes of the session whose leader's pid is in file $1, but for
# those already ended (zombies that wait to be collected), read from /proc
# (field 3 of stat is the state, field 6 the session; the name in field 2,
# in parentheses, may hold spaces, so the fields are counted after it).
session_processes() {
  local sid stat rest
  sid=$(cat "$1")
  for stat in /proc/[0-9]*/stat; do
    rest=$(cat "$stat" 2>/dev/null) || continue
    rest=${rest##*) }
    read -r state _ _ session _ <<<"$rest"
    if [[ $session == "$sid" && $state != Z ]]; then
      echo "${stat#/proc/}" | cut -d/ -f1
    fi
  done
}

limit=3
# The exit status each hostile image must get: 1 for a run lost or stopped,
# 0 for one the image let end properly.
declare -A expected=(
  [closes-its-pipe-and-spins]=1 [forges-a-result]=1 [writes-to-standard-output]=0
  [forks-a-spinner]=0 [forks-a-sleeper]=0 [sets-variables-forever]=1
)
IFS=';' read -r -a images <<<"$hostile"
for file in "${images[@]}"; do
  name=$(basename "$file")
  start=$(date +%s%N)
  setsid -w bash -c 'echo $$ >"$1"; exec timeout 30 "$2" --time-limit "$3" --image "$4" >"$5" 2>"$6"' \
    _ "$work/sid" "$raidsim" "$limit" "$file" "$work/out" "$work/err"
  status=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
  ((elapsed <= (limit + 1) * 1000)) || fail "$name" "took $elapsed ms with a limit of $limit s"
  left=$(session_processes "$work/sid")
  [[ -z $left ]] || fail "$name" "processes left behind: $left"
  [[ $status -eq ${expected[$name]:-x} ]] ||
    fail "$name" "exit status $status, expected ${expected[$name]:-(none listed)}"
  if grep -qE 'Sanitizer|runtime error:' "$work/out" "$work/err"; then
    fail "$name" "sanitizer output: $(grep -m1 -hE 'Sanitizer|runtime error:' "$work/out" "$work/err")"
  fi
  if grep -q 'written by the image' "$work/out" "$work/err"; then
    fail "$name" "the image's own text reached raidsim's output"
  fi
  if [[ $status -eq 0 ]] &&
    ! grep -q -- '-- RaidModeDriverEntry returned ' "$work/out"; then
    fail "$name" "success reported without the entry's return"
  fi
  size=$(stat -c %s "$work/out")
  ((size < 32 * 1024 * 1024)) || fail "$name" "a report of $size bytes"
done

# raidsim killed outright: the process running the image goes with it.
spinner=""
for file in "${images[@]}"; do
  [[ $(basename "$file") == closes-its-pipe-and-spins ]] && spinner=$file
done
if [[ -n $spinner ]]; then
  setsid bash -c 'echo $$ >"$1"; exec "$2" --time-limit 60 --image "$3" >/dev/null 2>&1' \
    _ "$work/sid" "$raidsim" "$spinner" &
  sleep 1
  kill -KILL "$(cat "$work/sid")"
  wait 2>/dev/null
  sleep 0.5
  left=$(session_processes "$work/sid")
  [[ -z $left ]] || fail "killed raidsim" "processes left behind: $left"
fi
exit $((failures == 0 ? 0 : 1))
