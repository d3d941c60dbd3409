/*
 * Checks a decoder of 32-bit x86-64 loads against a table of encoded instructions. One test walks
 * the table, hands the bytes of each row to DecodeLoad32 and compares the destination register and
 * the length, or expects no result at all. The rows to be refused sit close to the accepted ones:
 * other operand widths, a register source, a RIP-relative address and a store.
 */
#include "sim/LoadDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

struct DecodeCase {
  const char* Text;
  std::vector<std::uint8_t> Bytes;
  // The register number includes the REX.R bit as bit 3: in 45 8B 11 the ModRM reg field is 2 and
  // REX.R is set, so 8 + 2 = 10, %r10d.
  int Destination; // -1: not decoded
  // Counts prefixes, SIB and displacement too; not compared in refused rows.
  unsigned Length;
};

// The forms the compilers emit for the driver's reads, and near misses.
const DecodeCase DecodeCases[] = {
    {"mov (%rax),%eax", {0x8B, 0x00}, 0, 2},
    {"mov (%rdi),%edi", {0x8B, 0x3F}, 7, 2},
    {"mov (%rsi,%rax,1),%esi", {0x8B, 0x34, 0x06}, 6, 3},
    {"mov (%r9),%r10d", {0x45, 0x8B, 0x11}, 10, 3},
    {"mov 0x8(%rdi),%ecx", {0x8B, 0x4F, 0x08}, 1, 3},
    {"mov 0x1000(%rbx),%edx", {0x8B, 0x93, 0x00, 0x10, 0x00, 0x00}, 2, 6},
    {"mov 0x10(,%rax,4),%ebp", {0x8B, 0x2C, 0x85, 0x10, 0x00, 0x00, 0x00}, 5, 7},
    {"mov (%rsp),%r15d", {0x44, 0x8B, 0x3C, 0x24}, 15, 4},
    {"mov (%edi),%edi", {0x67, 0x8B, 0x3F}, 7, 3},
    {"movabs 0xf0329008,%eax", {0xA1, 0x08, 0x90, 0x32, 0xF0, 0x00, 0x00, 0x00, 0x00}, 0, 9},
    {"addr32 mov 0xf0329008,%eax", {0x67, 0xA1, 0x08, 0x90, 0x32, 0xF0}, 0, 6},
    {"movabs 0xf0329008,%rax", {0x48, 0xA1, 0x08, 0x90, 0x32, 0xF0, 0x00, 0x00, 0x00, 0x00}, -1, 0},
    {"mov (%rax),%rax", {0x48, 0x8B, 0x00}, -1, 0},
    {"movzwl (%rax),%eax", {0x0F, 0xB7, 0x00}, -1, 0},
    {"mov (%rax),%ax", {0x66, 0x8B, 0x00}, -1, 0},
    {"mov %ecx,%eax", {0x8B, 0xC1}, -1, 0},
    {"mov 0x0(%rip),%eax", {0x8B, 0x05, 0x00, 0x00, 0x00, 0x00}, -1, 0},
    {"mov %eax,(%rdi)", {0x89, 0x07}, -1, 0},
};

TEST(LoadDecoder, DecodesThe32BitLoadsOnly) {
  for (const DecodeCase& entry : DecodeCases) {
    SCOPED_TRACE(entry.Text);
    const std::optional<sim::DecodedLoad> load = sim::DecodeLoad32(entry.Bytes.data());
    if (entry.Destination < 0) {
      EXPECT_FALSE(load.has_value());
      continue;
    }
    ASSERT_TRUE(load.has_value());
    EXPECT_EQ(load->destination, static_cast<unsigned>(entry.Destination));
    EXPECT_EQ(load->length, entry.Length);
  }
}

} // namespace
