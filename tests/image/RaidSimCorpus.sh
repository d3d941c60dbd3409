#!/usr/bin/env bash
# raidsim --image on every file of the image corpus: each is refused with a
# message (exit 1, no report) or runs and is reported (exit 0, or 1 for a
# fault or a lost run), and nothing in either output comes from a sanitizer,
# whatever the image does. Each run is bounded by the simulation's own
# limits (30 s at most) and by timeout here.
#
#   RaidSimCorpus.sh RAIDSIM CORPUS_DIR
set -u
raidsim=$1
corpus=$2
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
exit $((failures == 0 ? 0 : 1))
