#!/usr/bin/env bash
# The man page's option entries of each section (parse, format, boot) are
# the option table's for those commands, with the table's values; its
# synopsis names every boot command, each command's usage text its options,
# and the README's devpath examples use only options their command takes.
# Arguments: the devpath binary, the devpath_options program (its "list"
# prints each command alone and each "COMMAND OPTION", its "sections" each
# "GROUP OPTION [VALUE]" the man page describes), the man page, the README.
set -u
devpath="$1"
options="$2"
manPage="$3"
readme="$4"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

table="$("$options" list)" || { echo "FAIL: devpath_options list"; exit 1; }
commands="$(grep -vE -- ' -' <<<"$table")"
rows="$(grep -E -- ' -' <<<"$table")"
[[ -n "$commands" && -n "$rows" ]] || { echo "FAIL: no commands or options in the table"; exit 1; }
# The top-level words (parse, format, boot), and those of them that are a
# group of commands (boot list, ...).
groups="$(grep -vE ' ' <<<"$commands")"
isGroup() { grep -qE "^$1 " <<<"$commands"; }

# The man page's words with its escaped hyphens as plain ones.
manWords="$(sed 's/\\-/-/g' "$manPage" | grep -oE -- '-*[A-Za-z][A-Za-z-]*' | sort -u)"
while IFS= read -r command; do
  word="${command##* }"
  grep -qxF -- "$word" <<<"$manWords" || fail "the man page lacks the command $command"
  if [[ "$command" == *" "* ]]; then
    grep -qF ".B devpath $command" "$manPage" || fail "the synopsis lacks devpath $command"
  fi
done <<<"$commands"

# The option entries of the man page's section of GROUP: the line after each
# .TP or .TQ from ".SS GROUP" to the next section, as "GROUP OPTION [VALUE]"
# for each option it names (".BI \-\-disk " DEV" " \-\-part" " N"" names two).
manEntries() {
  awk -v group="$1" '
    /^\.S[SH] / { inside = ($1 == ".SS" && $2 == group); next }
    inside && /^\.T[PQ]$/ { head = 1; next }
    inside && head { print; head = 0 }' "$manPage" |
    sed -E 's/\\-/-/g; s/\\f[BIR]//g; s/^\.(BI|BR|B|I) //; s/"//g' |
    awk -v group="$1" '{ for (i = 1; i <= NF; i++) if ($i ~ /^--/) {
      line = group " " $i
      if (i < NF && $(i + 1) !~ /^--/) line = line " " $(i + 1)
      print line } }' | sort -u
}
sections="$("$options" sections)" || { echo "FAIL: devpath_options sections"; exit 1; }
while IFS= read -r group; do
  want="$(grep -E "^$group " <<<"$sections")"
  [[ -n "$want" ]] || fail "the table lists no option of $group"
  got="$(manEntries "$group")"
  [[ "$got" == "$want" ]] ||
    fail "the man page's $group options differ from the table (< table, > man page):"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
done <<<"$groups"

# Each option: in the man page, and in its command's usage text (the
# commands of a group share one).
declare -A usage
while IFS= read -r group; do
  usage[$group]="$("$devpath" "$group" --help | grep -oE -- '--?[a-z][a-z-]*' | sort -u)"
done <<<"$groups"
while read -r command rest; do
  option="${rest##* }"
  # The help, which every command takes, is what prints the usage.
  [[ "$option" == --help || "$option" == -h ]] && continue
  grep -qxF -- "$option" <<<"$manWords" || fail "the man page lacks $option ($command)"
  grep -qxF -- "$option" <<<"${usage[$command]}" || fail "devpath $command --help lacks $option"
done <<<"$rows"

# The README's examples: each "    devpath COMMAND ..." or "    $ devpath
# COMMAND ..." line (with the lines it continues with a backslash) uses only
# options of its command's rows.
pattern="$(while IFS= read -r group; do
  if isGroup "$group"; then echo "$group [a-z]+"; else echo "$group"; fi
done <<<"$groups" | paste -sd'|')"
examples="$(sed -n '/^### devpath/,$p' "$readme" | sed -e :a -e '/\\$/N; s/\\\n */ /; ta' |
  sed -E 's/^    \$ /    /' | grep -E "^    devpath ($pattern)( |\$)")"
[[ -n "$examples" ]] || fail "no devpath examples in the README"
while IFS= read -r line; do
  set -- $line
  command="$2"
  isGroup "$command" && command="$command $3"
  for option in $(grep -oE -- "(^| )--[a-z][a-z-]*" <<<"$line"); do
    option="${option%%=*}"
    grep -qxF -- "$command $option" <<<"$rows" ||
      fail "the README runs devpath $command with $option, which it does not take"
  done
done <<<"$examples"
exit $((failures > 0))
