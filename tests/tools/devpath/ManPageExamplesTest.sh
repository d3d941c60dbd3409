#!/usr/bin/env bash
# Runs the man page's EXAMPLES in order in an empty directory, as a reader
# would type them, and compares what each prints (standard output and
# error) with what the page shows under it. Arguments: the devpath binary
# and the man page.
set -u
devpath="$1"
manPage="$2"
failures=0
work="$(mktemp -d "${TMPDIR:-/tmp}/devpath-man-examples.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run"
ln -s "$(realpath "$devpath")" "$work/bin/devpath"

# The lines of the section's .nf block, with roff's \- and \e as typed.
sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$manPage" | sed -n '/^\.nf/,/^\.fi/p' | sed '1d;$d' |
  sed 's/\\-/-/g; s/\\e/\\/g' >"$work/examples"
[[ -s "$work/examples" ]] || { echo "FAIL: no examples in $manPage"; exit 1; }

commands=0
command=
expected=
# check: runs the command gathered so far and compares its output.
check() {
  [[ -n "$command" ]] || return 0
  commands=$((commands + 1))
  local got
  got="$(cd "$work/run" && PATH="$work/bin:$PATH" bash -c "$command" 2>&1)"
  if [[ "$got" != "$expected" ]]; then
    echo "FAIL: \$ $command"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") | sed 's/^/  /'
    failures=$((failures + 1))
  fi
}
continued=0
while IFS= read -r line; do
  if ((continued)); then
    command+=$'\n'"$line"
  elif [[ "$line" == '$ '* ]]; then
    check
    command="${line#\$ }"
    expected=
  else
    expected+="${expected:+$'\n'}$line"
  fi
  [[ "$line" == *\\ && ( "$line" == '$ '* || $continued == 1 ) ]] && continued=1 || continued=0
done <"$work/examples"
check

((commands >= 10)) || { echo "FAIL: only $commands examples found"; failures=$((failures + 1)); }
if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "the man page's $commands examples print what it shows"
