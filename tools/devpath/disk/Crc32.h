// The CRC-32 of the GUID partition table's header and entry array (the
// reflected polynomial 0xEDB88320, initial and final value all ones).
#pragma once

#include <cstddef>
#include <cstdint>

namespace devpath_disk {

// The CRC-32 of count bytes at data; 0 for no bytes.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t count);

} // namespace devpath_disk
