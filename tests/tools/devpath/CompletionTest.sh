#!/usr/bin/env bash
# The bash completion offers the entry numbers present in the variable
# directory of --efivars DIR, of the kind --driver names, for each command
# that takes one, and the options otherwise; with the devpath binary as the
# second argument also those of U-Boot's variable file of --uboot-var-file.
# Arguments: the completion file [, the devpath binary].
set -u
completion="$1"
devpath="${2:-devpath}"
failures=0
work="$(mktemp -d "${TMPDIR:-/tmp}/devpath-completion.XXXXXX")"
trap 'rm -rf "$work"' EXIT
guid=8be4df61-93ca-11d2-aa0d-00e098032b8c
# shellcheck source=/dev/null
source "$completion"

for name in Boot0000 Boot0001 Boot000A Driver0003 BootOrder Boot00a1; do
  : >"$work/$name-$guid"
done
: >"$work/Boot0007-00000000-0000-0000-0000-000000000000"

# complete EXPECTED WORD...: the last word is the one being completed.
complete_as() {
  local expected="$1"
  shift
  COMP_WORDS=("$devpath" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _devpath
  local got
  got="$( ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')"
  [[ "$got" == "$expected" ]] || { echo "FAIL: devpath $*: '$got', expected '$expected'"; failures=$((failures + 1)); }
}

complete_as "0000 0001 000A " boot delete --efivars "$work" ""
complete_as "000A " boot activate --efivars "$work" 000A
complete_as "0003 " boot deactivate --efivars "$work" --driver ""
complete_as "0000 0001 000A " boot next --efivars "$work" ""
complete_as "0001,0000 0001,0001 0001,000A " boot order --efivars "$work" 0001,
complete_as "" boot delete --efivars "$work/absent" ""
complete_as "0000 0001 000A " boot activate --efivars = "$work" ""
complete_as "0000 0001 000A " boot activate "--efivars=$work" ""
complete_as "app boot " boot create --category = ""
complete_as "--clear " boot next --efivars "$work" --force --c
complete_as "timeout " boot ti
# One number a command: none after it, wherever the options stand.
complete_as "" boot delete --efivars "$work" 0001 ""
complete_as "" boot activate 000A --efivars "$work" ""
complete_as "" boot next --efivars "$work" --force 0000 ""
complete_as "" boot order --efivars "$work" 0001,0000 ""
complete_as "0000 0001 000A " boot next --wait 5 --efivars "$work" ""
complete_as "" boot timeout --efivars "$work" --wait ""
complete_as "--json " boot list --j
complete_as "--wait " boot delete --wa
complete_as "" boot list --wa
complete_as "--esp " boot persist --es
# --driver and --sysprep: offered where the command has that form, not where
# it only refuses them.
complete_as "--driver " boot delete --dr
complete_as "" boot next --dr
complete_as "--system " boot timeout --sy
complete_as "" boot persist --dr
if (($# > 1)); then
  for description in a b c; do
    "$devpath" boot create --uboot-var-file "$work/u.var" --description "$description" 'Pci(0,0)' >/dev/null
  done
  "$devpath" boot create --uboot-var-file "$work/u.var" --driver --description d 'Pci(0,0)' >/dev/null
  complete_as "0000 0001 0002 " boot delete --uboot-var-file "$work/u.var" ""
  complete_as "0000 " boot activate "--uboot-var-file=$work/u.var" --driver ""
  complete_as "" boot delete --uboot-var-file "$work/absent.var" ""
fi

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "the completion offers the entries present"
