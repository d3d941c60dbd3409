#!/usr/bin/env bash
# raidsim's man page, README synopsis and bash completion agree with its
# option table. Arguments: the raidsim_options program (its "list" prints
# each listed option as "NAME" or "NAME VALUE"), the man page, the README,
# the generated completion file.
set -u
options="$1"
manPage="$2"
readme="$3"
completion="$4"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

table="$("$options" list)" || { echo "FAIL: raidsim_options list"; exit 1; }
[[ -n "$table" ]] || { echo "FAIL: the option table lists nothing"; exit 1; }

# The man page's OPTIONS section: each ".B --name" or ".BI --name " VALUE""
# line, in order, is a row of the table, in the table's order.
manOptions="$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$manPage" | grep -E '^\.BI? \\-\\-[a-z]' |
  sed -E 's/\\-/-/g; s/^\.BI? //; s/ " (.*)"$/ \1/')"
[[ "$manOptions" == "$table" ]] ||
  fail "the man page's options differ from the table:"$'\n'"$(diff <(echo "$table") <(echo "$manOptions"))"

# The README's synopsis: the indented lines from "    raidsim" in the
# raidsim section. Each option it names is the table's, with the table's
# value, and it names every listed option but --help.
synopsis="$(sed -n '/^### raidsim/,/^### /p' "$readme" | sed -n '/^    raidsim /,/^$/p')"
[[ -n "$synopsis" ]] || fail "no raidsim synopsis in the README"
named="$(grep -oE -- '--[a-z][a-z-]*( [^][ ()|-][^][ ()]*)?' <<<"$synopsis" | sort -u)"
while IFS= read -r option; do
  grep -qxF -- "$option" <<<"$table" || fail "the README synopsis names '$option', which is no row of the table"
done <<<"$named"
while IFS= read -r row; do
  [[ "$row" == "--help" ]] && continue
  grep -qxF -- "$row" <<<"$named" || fail "the README synopsis lacks '$row'"
done <<<"$table"

# The completion offers the options, and for a value what the row says.
# shellcheck source=/dev/null
source "$completion"
complete_as() {
  local expected="$1"
  shift
  COMP_WORDS=(raidsim "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _raidsim
  local got
  got="$( ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')"
  [[ "$got" == "$expected" ]] || fail "raidsim $*: '$got', expected '$expected'"
}
complete_as "$(printf '%s\n' $(cut -d' ' -f1 <<<"$table") -- | sort | tr '\n' ' ')" ""
complete_as "--shortcuts " --sh
complete_as "after " --enumeration a
complete_as "EFI_DEVICE_ERROR " --json --set-variable-status EFI_DEV
complete_as "" --get-variable-status EFI_SU
complete_as "" --pcd ""
complete_as "absent " --variable ab
work="$(mktemp -d "${TMPDIR:-/tmp}/raidsim-docs.XXXXXX")"
trap 'rm -rf "$work"' EXIT
: >"$work/driver.efi"
complete_as "$work/driver.efi " --image "$work/dr"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "the man page, the README synopsis and the completion agree with the option table"
