#include "sim/LoadDecoder.h"

namespace sim {

namespace {

constexpr std::uint8_t AddressSizePrefix = 0x67;
constexpr std::uint8_t RexMask = 0xF0;
constexpr std::uint8_t Rex = 0x40;
constexpr std::uint8_t RexW = 0x08;
constexpr std::uint8_t RexR = 0x04;
constexpr std::uint8_t MovLoad = 0x8B;
// "mov eax, moffs32": a load from an absolute address written in the
// instruction, 8 bytes of it (4 with the address-size prefix). Compilers use
// it for a constant address above 2 GiB.
constexpr std::uint8_t MovLoadAbsoluteToEax = 0xA1;
constexpr unsigned Eax = 0;
// ModRM fields: mod 3 is a register operand; r/m 4 means a SIB byte follows;
// mod 0 with r/m 5 is RIP-relative, and with a SIB base of 5 a 32-bit
// displacement follows.
constexpr unsigned ModRegister = 3;
constexpr unsigned RmSib = 4;
constexpr unsigned RmDisplacementOnly = 5;

} // namespace

std::optional<DecodedLoad> DecodeLoad32(const std::uint8_t* code) {
  unsigned at = 0;
  if (code[at] == AddressSizePrefix) {
    ++at;
  }
  std::uint8_t rex = 0;
  if ((code[at] & RexMask) == Rex) {
    rex = code[at++];
  }
  if ((rex & RexW) != 0) {
    return std::nullopt;
  }
  if (code[at] == MovLoadAbsoluteToEax) {
    const unsigned addressBytes = code[0] == AddressSizePrefix ? 4 : 8;
    return DecodedLoad{Eax, at + 1 + addressBytes};
  }
  if (code[at] != MovLoad) {
    return std::nullopt;
  }
  ++at;
  const std::uint8_t modrm = code[at++];
  const unsigned mod = modrm >> 6;
  const unsigned rm = modrm & 7;
  if (mod == ModRegister || (mod == 0 && rm == RmDisplacementOnly)) {
    return std::nullopt;
  }
  if (rm == RmSib) {
    const std::uint8_t sib = code[at++];
    if (mod == 0 && (sib & 7) == RmDisplacementOnly) {
      at += 4;
    }
  }
  at += mod == 1 ? 1 : mod == 2 ? 4 : 0;
  const unsigned destination = ((rex & RexR) != 0 ? 8 : 0) | ((modrm >> 3) & 7);
  return DecodedLoad{destination, at};
}

} // namespace sim
