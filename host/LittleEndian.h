// Little-endian fields of the formats the host reads and writes (partition
// tables, U-Boot's variable file), taken byte by byte so that the host's own
// byte order does not matter. The caller has checked that the field lies
// inside the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

inline std::uint64_t ReadLittleEndian(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                                      std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = value << 8 | bytes[offset + i];
  }
  return value;
}

inline void WriteLittleEndian(std::vector<std::uint8_t>* bytes, std::size_t offset,
                              std::size_t width, std::uint64_t value) {
  for (std::size_t i = 0; i < width; ++i) {
    (*bytes)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

} // namespace host
