#!/usr/bin/env bash
# The man page and the bash completion name every command and option that
# devpath's usage texts print. Arguments: the devpath binary, the man page,
# the completion file.
set -u
devpath="$1"
manPage="$2"
completion="$3"
failures=0

# Options of the usage texts, one a line: --name.
options="$(for command in "" parse format boot; do
  # shellcheck disable=SC2086 # the empty command is no argument
  "$devpath" $command --help
done | grep -oE -- '--[a-z][a-z-]*' | sort -u)"
[[ -n "$options" ]] || { echo "FAIL: no options in the usage texts"; exit 1; }
commands="parse format boot list create delete order next activate deactivate timeout persist"

# The man page's words with its escaped hyphens as plain ones.
manWords="$(sed 's/\\-/-/g' "$manPage" | grep -oE -- '-*[A-Za-z][A-Za-z-]*' | sort -u)"
completionWords="$(grep -oE -- '-*[A-Za-z][A-Za-z-]*' "$completion" | sort -u)"
for word in $options $commands; do
  grep -qxF -- "$word" <<<"$manWords" || { echo "FAIL: the man page lacks $word"; failures=$((failures + 1)); }
  grep -qxF -- "$word" <<<"$completionWords" ||
    { echo "FAIL: the completion lacks $word"; failures=$((failures + 1)); }
done
# Each boot subcommand is in the man page's synopsis.
for command in list create delete order next activate deactivate timeout persist; do
  grep -qF ".B devpath boot $command" "$manPage" ||
    { echo "FAIL: the synopsis lacks devpath boot $command"; failures=$((failures + 1)); }
done
exit $((failures > 0))
