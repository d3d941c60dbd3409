// Disk images for the partition-table tests, built in memory from the
// on-disk layouts: a GPT with its protective MBR, primary and backup, and
// MBRs with extended chains, plus the edits that damage them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/devpath/disk/PartitionTable.h"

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

// A Disk reading from the image (which must outlive it).
devpath_disk::Disk MemoryDisk(const Image& image, std::uint32_t sectorSize);

} // namespace disk_test
