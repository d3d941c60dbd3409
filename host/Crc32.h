// The CRC-32 of the GUID partition table and of U-Boot's variable file (the
// reflected polynomial 0xEDB88320, initial and final value all ones).
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// The CRC-32 of count bytes at data; 0 for no bytes.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t count);

} // namespace host
