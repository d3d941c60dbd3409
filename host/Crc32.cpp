/*
 * Computes the CRC a byte at a time: the low byte of the running value, combined with the input
 * byte, picks a table entry that replaces eight single-bit steps.
 */
#include "host/Crc32.h"

#include <array>

namespace host {

namespace {

constexpr std::uint32_t Polynomial = 0xEDB88320;

// The remainder of each byte value, computed once at compile time.
constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t value = 0; value < 256; ++value) {
    std::uint32_t remainder = value;
    for (int bit = 0; bit < 8; ++bit) {
      // The polynomial is bit-reversed, so bits leave at the low end.
      remainder = (remainder & 1) ? (remainder >> 1) ^ Polynomial : remainder >> 1;
    }
    table[value] = remainder;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> Table = MakeTable();

} // namespace

std::uint32_t Crc32(const std::uint8_t* data, std::size_t count) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < count; ++i) {
    crc = Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFF;
}

} // namespace host
