// Decoding the one kind of instruction the driver reads configuration space
// with: a 32-bit load from memory into a general register, "mov r32, m32"
// (opcode 8B) with any memory operand, or "mov eax, moffs32" (opcode A1,
// an absolute address in the instruction). The fault handler completes such a
// load itself instead of single-stepping it; every other form is left to the
// single step.
#pragma once

#include <cstdint>
#include <optional>

namespace sim {

struct DecodedLoad {
  // The destination: 0 to 15 as the encoding numbers them (rax, rcx, rdx,
  // rbx, rsp, rbp, rsi, rdi, r8 to r15).
  unsigned destination = 0;
  // Bytes of the whole instruction.
  unsigned length = 0;
};

// Decodes the instruction at code, reading no byte past its end. Accepts an
// optional address-size prefix and an optional REX prefix without W; refuses
// (nullopt) everything else, RIP-relative operands too.
std::optional<DecodedLoad> DecodeLoad32(const std::uint8_t* code);

} // namespace sim
