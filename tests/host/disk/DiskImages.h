// Disk images for the partition-table tests, built in memory from the
// on-disk layouts: a GPT with its protective MBR, primary and backup, and
// MBRs with extended chains, plus the edits that damage them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/disk/PartitionTable.h"

namespace disk_test {

using Image = std::vector<std::uint8_t>;
using Guid = std::array<std::uint8_t, 16>;

// GUID bytes in EFI_GUID layout from its registry text.
Guid GuidFromText(const std::string& text);

struct GptEntry {
  std::uint32_t Slot; // 1-based entry index
  std::uint64_t First;
  std::uint64_t Last;
  Guid Unique;
};

// A GPT disk of sectors sectors: protective MBR, primary header at LBA 1 and
// entries from LBA 2, backup entries and header at the end. The usable LBAs
// are 34 (or 6 with 4096-byte sectors) to the sector before the backup
// entries.
Image MakeGpt(std::uint32_t sectorSize, std::uint64_t sectors, const std::vector<GptEntry>& entries,
              std::uint32_t entryCount = 128);

// GPT header byte offsets.
namespace GptField {
inline constexpr size_t HeaderSize = 12, HeaderCrc = 16, MyLba = 24, FirstUsable = 40,
                        LastUsable = 48, EntryLba = 72, EntryCount = 80, EntrySize = 84,
                        EntryArrayCrc = 88;
} // namespace GptField

// Writes width little-endian bytes of value at byte offset.
void Put(Image* image, size_t offset, size_t width, std::uint64_t value);
std::uint64_t Get(const Image& image, size_t offset, size_t width);

// Sets a header field of the GPT header at lba and recomputes the header's
// CRC, so only the field's meaning is wrong.
void SetHeaderField(Image* image, std::uint32_t sectorSize, std::uint64_t lba, size_t field,
                    size_t width, std::uint64_t value);
// Sets a field of entry slot (1-based) of the array the header at lba names,
// and recomputes that array's CRC and the header's.
void SetEntryField(Image* image, std::uint32_t sectorSize, std::uint64_t lba, std::uint32_t slot,
                   size_t field, size_t width, std::uint64_t value);

// An MBR disk with the signature and boot signature set.
Image MakeMbr(std::uint64_t sectors, std::uint32_t signature);
// Writes MBR entry slot (0-3) of the record at lba and its boot signature.
void PutMbrEntry(Image* image, std::uint64_t lba, unsigned slot, std::uint8_t type,
                 std::uint32_t start, std::uint32_t count);

// The unique GUIDs of the two partitions of GptDisk.
inline constexpr const char* EspGuid = "0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38";
inline constexpr const char* RootGuid = "6A3F0C1E-2B4D-4F5A-9E8C-7D1B2A3C4E5F";
inline constexpr std::uint64_t GptSectors = 8192; // 4 MiB of 512-byte sectors
inline constexpr std::uint64_t GptLast = GptSectors - 1;

// Partitions 1 (0x800, 0x1000 sectors, EspGuid) and 3 (0x1800, 0x600
// sectors, RootGuid) of a GPT whose entry 2 is unused.
Image GptDisk();

// MBR signature 0x4E2A1C3B: primaries 1 (FAT32, 0x800 sectors from 0x800)
// and 2 (extended, 0x1000 sectors from 0x1000), slots 3 and 4 empty, and
// logical partitions 5 (0x1020, 0x100), 6 (0x1220, 0x200) and 7 (0x1640,
// 0x280) in a chain of three records; the second holds its partition in
// slot 2, after an empty slot 1.
Image MbrDisk();

// A Disk reading from the image (which must outlive it); a read past its
// end fails the test.
devpath_disk::Disk MemoryDisk(const Image& image, std::uint32_t sectorSize);

} // namespace disk_test
