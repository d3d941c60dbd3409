#!/usr/bin/env bash
# Signs both firmware images for Secure Boot and checks the signed images end
# to end, with a throwaway key and certificate made here:
#   - a build of the images configured with QEV_SIGNING_KEY/QEV_SIGNING_CERT
#     signs both (sbsign warns of nothing: a warning fails the build step)
#     and installs the signed images (component images) with records saying so;
#   - sbverify accepts each against the certificate, refuses it against
#     another one, and refuses every copy with one byte changed (code, data, a
#     header field, the signature);
#   - the signature's signingTime is the build's signing time, and a second
#     build from scratch, a second or more later, gives the same bytes: same
#     key and sources, same signed files;
#   - raidsim runs each signed image exactly as its unsigned one: the same
#     report, byte for byte, and the same exit status, for three scenarios,
#     each entry returning EFI_SUCCESS; and the signed provider's protocols
#     convert texts to bytes and back as the unsigned one's do.
# Exit status 0 when every check passed, 1 when one failed, 77 (with the
# reason) when a tool is missing.
#
# Usage: SignedImages.sh SOURCE-DIR WORK-DIR RAIDSIM GENERATOR
#        SignedImages.sh --install-only   install sbsigntool, faketime and openssl
#        SignedImages.sh --check          exit 0 when they are there, else 77 with why
set -uo pipefail

packages=(sbsigntool faketime openssl)
tools=(sbsign sbverify sbattach faketime openssl)
missing_tools() {
  local tool missing=""
  for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || missing+=" $tool"
  done
  echo "$missing"
}

if [[ ${1-} == --install-only ]]; then
  [[ -z $(missing_tools) ]] && exit 0
  if [[ $(id -u) != 0 ]] || ! command -v apt-get >/dev/null; then
    echo "SKIP: cannot install ${packages[*]} (not root, or no apt-get)"
    exit 77
  fi
  apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${packages[@]}" >/dev/null
  missing=$(missing_tools)
  [[ -z $missing ]] || { echo "FAIL: still missing after the install:$missing"; exit 1; }
  exit 0
fi
missing=$(missing_tools)
skip_reason="not installed:$missing (packages ${packages[*]}; tests/image/SignedImages.sh --install-only installs them, as .ci/run does)"
if [[ ${1-} == --check ]]; then
  [[ -z $missing ]] && exit 0
  echo "SKIP: $skip_reason"
  exit 77
fi
if (($# != 4)); then
  echo "usage: SignedImages.sh SOURCE-DIR WORK-DIR RAIDSIM GENERATOR | --install-only" >&2
  exit 2
fi
source_dir=$1 work=$2 raidsim=$3 generator=$4
if [[ -n $missing ]]; then
  echo "SKIP: $skip_reason"
  exit 77
fi

failures=0
pass() { echo "PASS $*"; }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
# check NAME COMMAND...: passes when the command succeeds.
quiet() { "$@" >/dev/null 2>&1; }
check() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}

rm -rf "$work/keys" "$work/prefix" "$work/copies"
mkdir -p "$work/keys" "$work/copies"
keys=$work/keys
for name in signer other; do
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=QEV test $name" \
    -keyout "$keys/$name.key" -out "$keys/$name.crt" >/dev/null 2>&1 ||
    { echo "FAIL: openssl could not make a key and certificate"; exit 1; }
done

images=(QevRaidDriver.efi QevDevicePath.efi)

# The signed build: only the images (and what the configure needs), at the
# default signing time.
configure() { # configure BUILD-DIR
  env -u SOURCE_DATE_EPOCH cmake -S "$source_dir" -B "$1" -G "$generator" \
    -DCMAKE_BUILD_TYPE=Release \
    -DQEV_SIGNING_KEY="$keys/signer.key" -DQEV_SIGNING_CERT="$keys/signer.crt" \
    -DQEV_SIGNING_TIME= >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; echo "FAIL: configure of the signed build $1"; exit 1; }
}
build=$work/build
configure "$build"
# The default signing time is the changelog's date; this test says so too.
trailer=$(grep -m1 '^ -- ' "$source_dir/packaging/debian/changelog" | sed 's/^ -- .*  //')
signing_time=$(TZ=UTC date -u -d "$trailer" '+%Y-%m-%d %H:%M:%S')
build_images() { # build_images BUILD-DIR
  cmake --build "$1" --target raid_driver_image device_path_image >"$work/build.log" 2>&1
}
if ! build_images "$build"; then
  cat "$work/build.log"
  echo "FAIL: the signed build"
  exit 1
fi
# sbsign itself, on each image as linked: nothing but its one note.
for image in "${images[@]}"; do
  sbsign --key "$keys/signer.key" --cert "$keys/signer.crt" --output "$work/copies/$image" \
    "$build/image/$image" >"$work/copies/sbsign.out" 2>&1
  status=$?
  said=$(grep -v '^Signing Unsigned original image$' "$work/copies/sbsign.out")
  if [[ $status != 0 || -n $said ]]; then
    fail "$image: sbsign exit status $status, and it said: $said"
  else
    pass "$image: sbsign signs it without a warning"
  fi
done

# One byte of FILE at OFFSET, changed into COPY.
tamper() { # tamper FILE OFFSET COPY
  cp "$1" "$3"
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" |
    dd of="$3" bs=1 seek="$2" conv=notrunc status=none
}
# A little-endian 32-bit field of FILE at OFFSET.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

for image in "${images[@]}"; do
  signed=$build/image/signed/$image
  unsigned=$build/image/$image
  check "$image: sbverify --cert accepts the signed image" \
    quiet sbverify --cert "$keys/signer.crt" "$signed"
  if sbverify --cert "$keys/other.crt" "$signed" >/dev/null 2>&1; then
    fail "$image: sbverify accepts it against another certificate"
  else
    pass "$image: sbverify refuses it against another certificate"
  fi

  # Where the bytes to change lie: the first section's data (code), the
  # second's (read-only data), the entry-point field, and the last bytes of
  # the PKCS#7 entry (its RSA signature).
  pe=$(u32 "$signed" 60)
  optional=$((pe + 24))
  sections=$((optional + $(od -An -tu2 -j $((pe + 20)) -N2 "$signed" | tr -d ' ')))
  table=$(u32 "$signed" $((optional + 112 + 4 * 8)))
  entry_length=$(u32 "$signed" "$table")
  rows=("code:$(($(u32 "$signed" $((sections + 20))) + 16))"
    "read-only data:$(($(u32 "$signed" $((sections + 40 + 20))) + 4))"
    "entry-point field:$((optional + 16))"
    "signature:$((table + entry_length - 9))")
  for row in "${rows[@]}"; do
    what=${row%%:*} offset=${row#*:}
    copy=$work/copies/$image.$offset
    tamper "$signed" "$offset" "$copy"
    if cmp -s "$signed" "$copy"; then
      fail "$image: the copy with a changed $what byte is no different"
    elif sbverify --cert "$keys/signer.crt" "$copy" >/dev/null 2>&1; then
      fail "$image: sbverify accepts a changed $what byte (offset $offset)"
    else
      pass "$image: sbverify refuses a changed $what byte (offset $offset)"
    fi
  done

  # The signing time in the signature is the build's.
  rm -f "$work/copies/$image.p7"
  sbattach --detach "$work/copies/$image.p7" "$signed" >/dev/null 2>&1
  stamp=$(openssl pkcs7 -inform DER -in "$work/copies/$image.p7" -print 2>/dev/null |
    grep -A2 'object: signingTime' | sed -n 's/.*UTCTIME://p')
  expected=$(TZ=UTC date -u -d "$signing_time UTC" '+%b %e %H:%M:%S %Y GMT')
  check "$image: signingTime is the build's, $signing_time UTC (found '$stamp')" \
    test "$stamp" = "$expected"

  # raidsim: the same report and status from the signed and the unsigned file.
  for scenario in "" "--pcd 0 --variable 12" "--nvme 05:00.0 --capacity 0"; do
    # shellcheck disable=SC2086 # the scenario's options are separate words
    "$raidsim" --image "$unsigned" --json $scenario >"$work/copies/unsigned.json" 2>&1
    unsigned_status=$?
    # shellcheck disable=SC2086
    "$raidsim" --image "$signed" --json $scenario >"$work/copies/signed.json" 2>&1
    signed_status=$?
    label="$image: raidsim ${scenario:-(default scenario)}"
    if [[ $signed_status != "$unsigned_status" ]] ||
      ! cmp -s "$work/copies/unsigned.json" "$work/copies/signed.json"; then
      fail "$label: the signed image's report differs (status $signed_status, unsigned $unsigned_status)"
      diff "$work/copies/unsigned.json" "$work/copies/signed.json" | head -5
    else
      pass "$label: the same report and status $signed_status"
    fi
    check "$label: entry returned EFI_SUCCESS" \
      grep -q '"entry_status": "EFI_SUCCESS"' "$work/copies/signed.json"
  done
done

# The signed provider's own protocols convert as the unsigned one's do: texts
# to bytes through its from-text protocol, and those bytes back to text
# through its to-text protocol.
printf '%s\n' 'PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)' \
  'HD(1,GPT,C2F3A0D1-7E4B-4F5A-9D3C-2B8E6A1F0C55,0x800,0x32000)/\EFI\BOOT\BOOTX64.EFI' \
  'PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)/HD(1,MBR,0x4E2A1C3B,0x800,0x1DCF800)' \
  'MAC(525400123456,0x1)/IPv4(192.168.1.10,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)' >"$work/copies/texts"
for kind in unsigned signed; do
  file=$build/image/QevDevicePath.efi
  [[ $kind == signed ]] && file=$build/image/signed/QevDevicePath.efi
  "$raidsim" --image "$file" --from-text "$work/copies/texts" >"$work/copies/$kind.hex" 2>&1 &&
    "$raidsim" --image "$file" --to-text "$work/copies/$kind.hex" >"$work/copies/$kind.text" 2>&1
  echo $? >"$work/copies/$kind.status"
done
if cmp -s "$work/copies/unsigned.hex" "$work/copies/signed.hex" &&
  cmp -s "$work/copies/unsigned.text" "$work/copies/signed.text" &&
  [[ $(cat "$work/copies/signed.status") == 0 ]] &&
  cmp -s "$work/copies/texts" "$work/copies/signed.text"; then
  pass "QevDevicePath.efi: the signed image's protocols convert 4 texts to bytes and back as the unsigned one's"
else
  fail "QevDevicePath.efi: the signed image's conversions differ or fail (status $(cat "$work/copies/signed.status"))"
  diff "$work/copies/unsigned.text" "$work/copies/signed.text" | head -5
fi

# A second build of its own, a second or more later, gives the same bytes.
again=$work/build-again
rm -rf "$again"
configure "$again"
sleep 1.1
if build_images "$again"; then
  for image in "${images[@]}"; do
    check "$image: built and signed again later, the same bytes" \
      cmp -s "$again/image/signed/$image" "$build/image/signed/$image"
  done
else
  cat "$work/build.log"
  fail "the second signed build"
fi

# The install takes the signed images, and their records say so.
if cmake --install "$build" --component images --prefix "$work/prefix" >"$work/install.log" 2>&1; then
  for image in "${images[@]}"; do
    installed=$work/prefix/share/qev-raid/$image
    check "$image: the installed image is the signed one" \
      cmp -s "$installed" "$build/image/signed/$image"
    check "$image: its record names the signature" \
      grep -qx "signature=Authenticode SHA-256 (sbsign), signing time $signing_time UTC" \
      "${installed%.efi}.txt"
  done
else
  cat "$work/install.log"
  fail "cmake --install --component images"
fi

((failures == 0)) && echo "both images sign, verify, refuse tampering, rebuild the same and run as unsigned"
exit $((failures != 0))
