#!/usr/bin/env bash
# Checks what the hardware-path test guest printed (GuestInit.sh) against the
# paths written from the QEMU command line (Machine.txt), one PASS or FAIL
# line per check. Exit status 0 when every check passed, 1 otherwise.
#
# Argument: the run folder of scripts/hwpath-test, holding console.log (the
# guest's console) and partitions (NAME SECTOR GUID START SIZE of each
# disk's one partition).
#
# For each disk and run the entry must hold exactly the expected device path:
# the text devpath printed, the text boot list reads back from the stored
# variable, and the stored bytes, node by node, with the bytes written here
# from Machine.txt's node list and not by the project's parser. Runs where
# the tool cannot read what the firmware uses (the unprivileged user on a
# disk of Machine.txt's "needs" kind) must refuse: exit status 1, no
# variable written, and a reason.
set -u
run=$1
here=$(dirname "$0")
console=$run/console.txt
tr -d '\r' <"$run/console.log" >"$console"
failures=0
pass() { echo "PASS hwpath: $*"; }
fail() {
  echo "FAIL hwpath: $*"
  failures=$((failures + 1))
}
# The console split once into a file per section and per status line
# (sections/NAME, with "/" as "%", and sections/NAME.status).
sections=$run/sections
rm -rf "$sections"
mkdir -p "$sections"
awk -v dir="$sections" '
  function file(name) { gsub("/", "%", name); return dir "/" name }
  /^@@hwpath begin / { out = file(substr($0, 16)); printf "" >out; next }
  out != "" && $0 == "@@hwpath end" { close(out); out = ""; next }
  out != "" { print >out; next }
  /^@@hwpath status / { f = file($3 ".status"); print $4 >f; close(f) }' "$console"
# section NAME: the lines the guest printed in section NAME; status 1 when
# the guest printed no such section.
section() { cat "$sections/${1//\//%}" 2>/dev/null; }
# status RUN: the exit status the guest printed for RUN, or nothing.
status_of() { cat "$sections/${1//\//%}.status" 2>/dev/null; }

# Little-endian hexadecimal of VALUE in BYTES bytes.
le() {
  local value=$1 bytes=$2 out="" i byte
  for ((i = 0; i < bytes; i++)); do
    printf -v byte '%02x' $(((value >> (8 * i)) & 0xFF))
    out+=$byte
  done
  echo "$out"
}
# A GUID's 16 bytes as the firmware stores them (the first three fields
# little-endian).
guid_hex() {
  local g=${1,,}
  local a=${g:0:8} b=${g:9:4} c=${g:14:4}
  echo "$(le $((16#$a)) 4)$(le $((16#$b)) 2)$(le $((16#$c)) 2)${g:19:4}${g:24:12}"
}
# node SPEC: sets node_text and node_hex for one node of Machine.txt's list.
node() {
  local kind=$1 a=${2:-} b=${3:-} c=${4:-}
  case "$kind" in
    pci)
      printf -v node_text 'Pci(0x%X,0x%X)' $((16#$a)) $((16#$b))
      node_hex=01010600$(le $((16#$b)) 1)$(le $((16#$a)) 1) ;;
    sata)
      printf -v node_text 'Sata(0x%X,0x%X,0x%X)' $((16#$a)) $((16#$b)) $((16#$c))
      node_hex=03120a00$(le $((16#$a)) 2)$(le $((16#$b)) 2)$(le $((16#$c)) 2) ;;
    scsi)
      printf -v node_text 'Scsi(0x%X,0x%X)' $((16#$a)) $((16#$b))
      node_hex=03020800$(le $((16#$a)) 2)$(le $((16#$b)) 2) ;;
    usb)
      printf -v node_text 'USB(0x%X,0x%X)' $((16#$a)) $((16#$b))
      node_hex=03050600$(le $((16#$a)) 1)$(le $((16#$b)) 1) ;;
    nvme)
      # The node holds the EUI-64's bytes in identify-data order; its text
      # shows them last to first.
      local eui=${b,,} text="" i
      [ "$eui" = none ] && eui=0000000000000000
      for ((i = 14; i >= 0; i -= 2)); do
        text+=${eui:i:2}-
      done
      text=${text%-}
      printf -v node_text 'NVMe(0x%X,%s)' $((16#$a)) "${text^^}"
      node_hex=03171000$(le $((16#$a)) 4)$eui ;;
    *) node_text="?$kind" node_hex="??" ;;
  esac
}
# nodes_hex HEX: the path's nodes, one a line, by their length fields.
nodes_hex() {
  local hex=$1 length
  while [ ${#hex} -ge 8 ]; do
    length=$((16#${hex:6:2}${hex:4:2}))
    [ "$length" -ge 4 ] || { echo "$hex"; return; }
    echo "${hex:0:length*2}"
    hex=${hex:length*2}
  done
  [ -z "$hex" ] || echo "$hex"
}
# load_option_path HEX: the device path of the variable file HEX (the
# attribute word, then the load option: attributes, the path's length, the
# description up to its zero unit, the path).
load_option_path() {
  local hex=${1:8} length
  [ ${#hex} -ge 12 ] || return 1
  length=$((16#${hex:10:2}${hex:8:2}))
  hex=${hex:12}
  while [ ${#hex} -ge 4 ] && [ "${hex:0:4}" != 0000 ]; do
    hex=${hex:4}
  done
  hex=${hex:4}
  [ ${#hex} -ge $((length * 2)) ] || return 1
  echo "${hex:0:length*2}"
}
loader='\EFI\BOOT\BOOTX64.EFI'
loader_hex=""
for ((i = 0; i < ${#loader}; i++)); do
  printf -v unit '%02x00' "'${loader:i:1}"
  loader_hex+=$unit
done
loader_hex=0404$(le $((4 + ${#loader_hex} / 2 + 2)) 2)${loader_hex}0000

if ! section disks >/dev/null; then
  fail "the guest's /init did not start or printed nothing (the console log says where)"
  exit 1
fi
grep -qx '@@hwpath done' "$console" || fail "the guest's /init stopped part-way"
grep '^@@hwpath insmod\|^@@hwpath missing\|^@@hwpath new_id' "$console" |
  while read -r line; do echo "FAIL hwpath: guest: ${line#@@hwpath }"; done
failures=$((failures + $(grep -c '^@@hwpath insmod\|^@@hwpath missing\|^@@hwpath new_id' "$console")))

# The quirk that hides the NVMe namespace identifiers on the driver's own
# binding, and the dynamic ID that shows them.
nvme_eui=$(sed -n 's/^eui64 0x//p' "$here/NvmeNamespace.txt")
eui_attribute() { section "eui.$1" | awk -v name="$2" '$1 == name { $1 = ""; print substr($0, 2) }'; }
expected_attribute=$(echo "$nvme_eui" | sed 's/../& /g; s/ $//')
shown=$(eui_attribute quirk nvme-eui)
if [ "$shown" = none ]; then
  pass "quirk: the kernel hides the EUI-64 on its own binding of QEMU's controller (no eui attribute)"
else
  fail "quirk: the kernel's own binding shows eui '$shown'; the identify case below then tests nothing the kernel hides"
fi
shown=$(eui_attribute dynid nvme-eui)
if [ "$shown" = "$expected_attribute" ]; then
  pass "dynamic ID: the kernel shows eui $shown"
else
  fail "dynamic ID: the kernel shows eui '$shown', not '$expected_attribute'"
fi

# The xHCI controllers' port ranges: QEMU's layout, which Machine.txt's USB
# nodes are written from, as the kernel's driver read the capabilities.
while read -r kind function first3 count3 first2 count2; do
  [ "$kind" = xhci ] || continue
  shown=$(section xhci | while read -r shown_function revision info; do
    [ "$shown_function" = "$function" ] || continue
    count=$(((info >> 8) & 0xFF))
    echo "$(((revision >> 24) & 0xFF)):$( ((count)) && echo $((info & 0xFF)) || echo -):$count"
  done | sort | tr '\n' ' ')
  expected="2:$first2:$count2 3:$first3:$count3 "
  if [ "$shown" = "$expected" ]; then
    pass "xhci $function: USB 3 ports ${first3}+${count3}, USB 2 ports ${first2}+${count2} (major:first:count $shown)"
  else
    fail "xhci $function: the capabilities say '${shown}', Machine.txt '${expected}'"
  fi
done <"$here/Machine.txt"

# Each USB disk's xHCI root port as Machine.txt gives it has a device
# connected (the controller's own view of where QEMU attached it).
while read -r kind name sector needs rest; do
  [ "$kind" = disk ] || continue
  nodes=${rest##* | }
  [[ $nodes =~ ^pci\ ([0-9a-f]+)\ ([0-7])\ \;\ usb\ ([0-9a-f]+)\  ]] || continue
  printf -v function '0000:00:%02x.%x' $((16#${BASH_REMATCH[1]})) "${BASH_REMATCH[2]}"
  register=$((16#${BASH_REMATCH[3]} + 1))
  section xhci >/dev/null || continue
  grep -q "^$function " <(section xhci) || continue
  printf -v shown '%02d' "$register"
  if grep -qx "$function $shown" <(section xhci-ports); then
    pass "$name: port register $register of xHCI $function has a device connected"
  else
    connected=$(section xhci-ports | awk -v f="$function" '$1 == f { print $2 }' | sort | tr '\n' ' ')
    fail "$name: port register $register of xHCI $function has no device connected (connected: ${connected% })"
  fi
done <"$here/Machine.txt"

# Every disk, every run.
declare -A needs_of=() nodes_of=() devices_of=()
while read -r kind name sector needs rest; do
  [ "$kind" = disk ] || continue
  needs_of[$name]=$needs
  nodes_of[$name]=${rest##* | }
  devices_of[$name]=${rest%% | *}
done <"$here/Machine.txt"
# The NVMe node of NvmeNamespace.txt is the one written for nvme-eui, whose
# QEMU device has that file's EUI-64 and namespace id.
IFS=';' read -ra specs <<<"${nodes_of[nvme-eui]:-}"
read -ra words <<<"${specs[${#specs[@]} - 1]:-}"
node "${words[@]:-?}"
nsid=$(sed -n 's/^nsid //p' "$here/NvmeNamespace.txt")
if [[ ${devices_of[nvme-eui]:-} != *",nsid=$nsid,eui64=0x$nvme_eui"* ]]; then
  fail "nvme-eui: its QEMU device (${devices_of[nvme-eui]:-none}) lacks NvmeNamespace.txt's nsid=$nsid,eui64=0x$nvme_eui"
elif [ "$node_hex" = "$(sed -n 's/^node //p' "$here/NvmeNamespace.txt")" ]; then
  pass "nvme-eui: the NVMe node of Machine.txt is NvmeNamespace.txt's ($node_hex)"
else
  fail "nvme-eui: Machine.txt's NVMe node gives $node_hex, NvmeNamespace.txt holds $(sed -n 's/^node //p' "$here/NvmeNamespace.txt")"
fi

# check_run RUN NAME SECTOR GUID START SIZE
check_run() {
  local pass_name=$1 name=$2 sector=$3 guid=$4 start=$5 size=$6
  local key=$pass_name/$name status text="" hex="" spec words expected_text expected_hex
  status=$(status_of "$key")
  if [ -z "$status" ]; then
    fail "$key: the guest did not run devpath"
    return
  fi
  # A run that cannot read what the firmware uses must refuse: the user
  # cannot read the xHCI registers, nor the identify data, which only sysfs
  # can stand in for where the kernel shows the EUI-64 (the dynamic ID's
  # binding, and a namespace that has one: the kernel leaves out a zero one,
  # so its absence does not tell that there is none).
  local refuse=no
  case "$pass_name/${needs_of[$name]}" in
    user/root | user/identify) refuse=yes ;;
    dynid-user/identify) [[ ${nodes_of[$name]} != *" none"* ]] || refuse=yes ;;
  esac
  [ "${nodes_of[$name]}" != refuse ] || refuse=yes
  if [ "$refuse" = yes ]; then
    local reason
    reason=$(section "$key.stderr" | head -n 1)
    if [ "$status" = 1 ] && ! section "$key.variable" >/dev/null && [[ $reason == "devpath: "* ]]; then
      pass "$key: refused (exit 1, nothing written): $reason"
    else
      fail "$key: exit status $status, $(section "$key.variable" >/dev/null && echo "an entry written" || echo "nothing written"), reason '${reason}': a refusal (exit 1, nothing written, a reason) was expected"
    fi
    return
  fi
  expected_text='PciRoot(0x0)'
  expected_hex=02010c00d041030a00000000
  IFS=';' read -ra spec <<<"${nodes_of[$name]}"
  for words in "${spec[@]}"; do
    read -ra words <<<"$words"
    node "${words[@]}"
    expected_text+=/$node_text
    expected_hex+=$node_hex
  done
  local hd
  printf -v hd '/HD(1,GPT,%s,0x%X,0x%X)/%s' "$guid" "$start" "$size" "$loader"
  expected_text+=$hd
  expected_hex+=04012a00$(le 1 4)$(le "$start" 8)$(le "$size" 8)$(guid_hex "$guid")0202
  expected_hex+=${loader_hex}7fff0400
  if [ "$status" != 0 ]; then
    fail "$key: exit status $status: $(section "$key.stderr" | tr '\n' ' ')(expected $expected_text)"
    return
  fi
  local printed listed problems=""
  printed=$(section "$key.stderr" | sed -n 's/^.*device path: //p' | head -n 1)
  [ -n "$printed" ] || printed=$(section "$key.stdout" | sed -n 's/^.*device path: //p' | head -n 1)
  [ "$printed" = "$expected_text" ] || problems+="; devpath printed $printed"
  listed=$(section "$key.list" | sed -n 's/^Boot0001[* ] [^\t]*\t//p')
  [ "$listed" = "$expected_text" ] || problems+="; boot list reads back $listed"
  hex=$(section "$key.variable" 2>/dev/null)
  local stored
  if ! stored=$(load_option_path "$hex"); then
    problems+="; no stored path in the variable ('$hex')"
  elif [ "$stored" != "$expected_hex" ]; then
    local got_nodes want_nodes i
    mapfile -t got_nodes < <(nodes_hex "$stored")
    mapfile -t want_nodes < <(nodes_hex "$expected_hex")
    for ((i = 0; i < ${#want_nodes[@]} || i < ${#got_nodes[@]}; i++)); do
      if [ "${got_nodes[i]:-}" != "${want_nodes[i]:-}" ]; then
        problems+="; stored node $((i + 1)) is ${got_nodes[i]:-missing}, expected ${want_nodes[i]:-none}"
        break
      fi
    done
  fi
  # Where the kernel hides an EUI-64 the identify data holds, devpath says
  # that the two differ; elsewhere it has nothing to warn about.
  local warnings
  warnings=$(section "$key.stderr" | grep 'warning:')
  if [ "$pass_name/${needs_of[$name]}" = root/identify ] && [[ ${nodes_of[$name]} != *" none"* ]]; then
    [[ $warnings == *EUI-64* ]] || problems+="; no warning that sysfs shows no EUI-64 and the identify data does"
  elif [ -n "$warnings" ]; then
    problems+="; warnings: $warnings"
  fi
  if [ -z "$problems" ]; then
    pass "$key: $expected_text (text and bytes)"
  else
    fail "$key: expected $expected_text${problems}"
  fi
}

while read -r name sector guid start size; do
  check_run root "$name" "$sector" "$guid" "$start" "$size"
  check_run user "$name" "$sector" "$guid" "$start" "$size"
  if [ "${needs_of[$name]}" = identify ]; then
    check_run dynid-root "$name" "$sector" "$guid" "$start" "$size"
    check_run dynid-user "$name" "$sector" "$guid" "$start" "$size"
  fi
done <"$run/partitions"
exit $((failures > 0))
