#!/usr/bin/env bash
# Every package install in the repository brings only what it names, and every
# QEMU run is given its firmware: each text file is read as logical lines
# (a line ending in a backslash continues on the next one), and
#   - an apt-get, apt or aptitude command whose verb installs packages
#     (install, build-dep, satisfy) must say --no-install-recommends (or
#     -o APT::Install-Recommends=false), since a recommended package may
#     bring along a firmware build of another project;
#   - a qemu-system-* command (the word followed by an option, a variable or
#     a line continuation) must name its firmware or kernel on that command:
#     -bios, -kernel, -pflash or a drive with if=pflash. Without them QEMU
#     picks a firmware of its own.
# The files are those git knows of plus the untracked ones it does not
# ignore, so a new script is checked before it is committed; outside a git
# tree, every file but build trees. The checker is first run on a table of
# lines whose verdicts are known.
# Argument: the source tree.
set -u
cd "$1" || exit 2
failures=0

# Prints FILE:LINE: REASON for each offending logical line of the files given.
check_files() {
  awk '
    # A word without the quotes, brackets and separators around it.
    function strip(word) {
      gsub(/^[(\["'\''`]+|[)\]"'\''`;]+$/, "", word)
      return word
    }
    # The program a word names: "/usr/bin/apt-get" and "run([\"apt-get\","
    # name apt-get.
    function command_name(word) {
      sub(/,$/, "", word)
      word = strip(word)
      sub(/^.*[\/(\["'\''`]/, "", word)
      return word
    }
    function check(text, file, line,    n, words, i, j, name, next_word, verb) {
      n = split(text, words, /[ \t]+/)
      for (i = 1; i <= n; ++i) {
        name = command_name(words[i])
        if (name == "apt-get" || name == "apt" || name == "aptitude") {
          j = i + 1
          while (j <= n && words[j] ~ /^-/) {
            if (words[j] ~ /^-[octa]$/ || words[j] == "--option") {
              ++j
            }
            ++j
          }
          verb = j <= n ? strip(words[j]) : ""
          if ((verb == "install" || verb == "build-dep" || verb == "satisfy") &&
              text !~ /--no-install-recommends/ &&
              text !~ /APT::Install-Recommends=(false|0)/) {
            printf "%s:%d: %s %s without --no-install-recommends\n", file, line, name, verb
          }
        }
        if (name ~ /^qemu-system-[a-z0-9_]+$/ && i < n) {
          next_word = words[i + 1]
          if (next_word ~ /^["'\'']?(-|\$)/ &&
              text !~ /(^|[ \t"'\''])-(bios|kernel|pflash)([ \t="'\'',]|$)/ &&
              text !~ /if=pflash/) {
            printf "%s:%d: %s without -bios, -kernel or a pflash drive\n", file, line, name
          }
        }
      }
    }
    FNR == 1 { text = ""; start = 1 }
    {
      if (text == "") {
        start = FNR
      }
      piece = $0
      if (sub(/\\$/, "", piece)) {
        text = text piece " "
        next
      }
      check(text piece, FILENAME, start)
      text = ""
    }
  ' "$@"
}

# The checker on known lines: each row is the verdict expected (bad or good)
# and a line. The command words are spliced in so that this file's own scan
# does not see them.
ag=apt-get
qs=qemu-system-x86_64
cases=(
  "bad|$ag install -y foo"
  "bad|sudo env DEBIAN_FRONTEND=noninteractive $ag install -y -q \"\${packages[@]}\""
  "bad|/usr/bin/$ag -o Dpkg::Use-Pty=0 -q install foo"
  "bad|${ag%-get} install -y foo"
  "bad|(${ag%-get}itude install foo)"
  "bad|$ag -y \\"$'\n'"  install foo"
  "bad|$ag build-dep -y u-boot"
  "bad|$ag satisfy -y 'debhelper (>= 13)'"
  "good|$ag install -y --no-install-recommends foo"
  "good|$ag build-dep -y --no-install-recommends u-boot"
  "good|$ag source -q u-boot/trixie"
  "good|$ag -o APT::Install-Recommends=false install foo"
  "good|$ag install \\"$'\n'"  --no-install-recommends foo"
  "good|$ag update -q"
  "good|$ag download busybox-static:arm64"
  "good|${ag%-get}-cache depends foo"
  "good|the tool installs $ag packages"
  "bad|$qs -machine q35 -m 512"
  "bad|timeout 60 $qs \\"$'\n'"  -machine q35 -nodefaults"
  "bad|\"$qs\" \"\${args[@]}\""
  "good|$qs -machine q35 -bios \"\$rom\""
  "bad|run([\"$qs\", \"-machine\", \"q35\"])"
  "good|run([\"$qs\", \"-machine\", \"q35\", \"-bios\", rom])"
  "good|$qs \\"$'\n'"  -machine q35 \\"$'\n'"  -bios u-boot.rom"
  "good|${qs%x86_64}aarch64 -M virt -kernel Image -initrd initrd.cpio"
  "good|$qs -drive if=pflash,format=raw,file=code.fd"
  "good|packages=(${qs%_64} u-boot-qemu)"
  "good|for tool in $qs mformat; do"
  "good|echo \"FAIL: $qs exit status 1\""
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for row in "${cases[@]}"; do
  expected=${row%%|*}
  printf '%s\n' "${row#*|}" >"$work/case"
  found=$(check_files "$work/case")
  verdict=good
  [[ -n $found ]] && verdict=bad
  if [[ $verdict != "$expected" ]]; then
    echo "FAIL: checker says $verdict, expected $expected, for: ${row#*|}"
    failures=$((failures + 1))
  fi
done

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # An unmerged file is listed once per stage; each is read once.
  mapfile -t files < <(git ls-files -co --exclude-standard | sort -u)
else
  mapfile -t files < <(find . -path ./.git -prune -o -path './build*' -prune -o -type f -print)
fi
text_files=()
for file in "${files[@]}"; do
  [[ -f $file ]] && grep -Iq . "$file" && text_files+=("$file")
done
if ((${#text_files[@]} == 0)); then
  echo "FAIL: no files to check"
  exit 1
fi
offending=$(check_files "${text_files[@]}")
if [[ -n $offending ]]; then
  printf '%s\n' "$offending"
  echo "FAIL: $(wc -l <<<"$offending") install or QEMU lines above bring more than they name"
  failures=$((failures + 1))
fi

((failures == 0)) &&
  echo "every install says --no-install-recommends and every QEMU run names its firmware (${#text_files[@]} files)"
exit $((failures != 0))
