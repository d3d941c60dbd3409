/*
 * Builds partition-table images in memory by writing little-endian fields at fixed byte offsets,
 * and serves them to the code under test as a Disk. For a GPT, the entries go in first, then the
 * headers, because a header holds the CRC of its entry array and then a CRC of itself. The
 * functions that edit a finished GPT recompute the checksums in that same order. An MBR image
 * starts almost empty and gains its entries through PutMbrEntry, which also writes the records of
 * an extended chain.
 */
#include "tests/host/disk/DiskImages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "host/Crc32.h"

namespace disk_test {

namespace {

constexpr std::uint32_t GptEntrySize = 128;
constexpr const char* EspType = "C12A7328-F81F-11D2-BA4B-00A0C93EC93B";

// Rounds up to whole sectors: 128 entries of 128 bytes are 16384 bytes, which is 32 sectors of 512
// bytes or 4 of 4096.
size_t ArraySectors(std::uint32_t sectorSize, std::uint32_t entryCount) {
  return (size_t{entryCount} * GptEntrySize + sectorSize - 1) / sectorSize;
}

void FixHeaderCrc(Image* image, std::uint32_t sectorSize, std::uint64_t lba) {
  const size_t header = lba * sectorSize;
  // The checksum field lies inside the bytes it covers and counts as zero in the calculation, so
  // it must be cleared first.
  Put(image, header + GptField::HeaderCrc, 4, 0);
  // A header size past the sector (a hostile one) is refused before its CRC
  // is read; the CRC then covers the sector alone.
  const auto size = std::min<size_t>(Get(*image, header + GptField::HeaderSize, 4), sectorSize);
  Put(image, header + GptField::HeaderCrc, 4, host::Crc32(image->data() + header, size));
}

// The entry array must already be in the image at entryLba, because its CRC is calculated from
// there. The header's own CRC comes last, since it covers all the fields set before it.
void WriteHeader(Image* image, std::uint32_t sectorSize, std::uint64_t lba, std::uint64_t other,
                 std::uint64_t entryLba, std::uint64_t firstUsable, std::uint64_t lastUsable,
                 std::uint32_t entryCount) {
  const size_t at = lba * sectorSize;
  std::memcpy(image->data() + at, "EFI PART", 8);
  Put(image, at + 8, 4, 0x00010000);
  Put(image, at + GptField::HeaderSize, 4, 92);
  Put(image, at + GptField::MyLba, 8, lba);
  Put(image, at + 32, 8, other);
  Put(image, at + GptField::FirstUsable, 8, firstUsable);
  Put(image, at + GptField::LastUsable, 8, lastUsable);
  const Guid disk = GuidFromText("5B1E0F3A-9C2D-4E8F-A1B2-C3D4E5F60718");
  std::copy(disk.begin(), disk.end(), image->begin() + static_cast<std::ptrdiff_t>(at + 56));
  Put(image, at + GptField::EntryLba, 8, entryLba);
  Put(image, at + GptField::EntryCount, 4, entryCount);
  Put(image, at + GptField::EntrySize, 4, GptEntrySize);
  Put(image, at + GptField::EntryArrayCrc, 4,
      host::Crc32(image->data() + entryLba * sectorSize, size_t{entryCount} * GptEntrySize));
  FixHeaderCrc(image, sectorSize, lba);
}

} // namespace

// The first three groups are stored little-endian and the remaining eight bytes in text order, so
// C12A7328-F81F-11D2-BA4B-... becomes 28 73 2A C1 1F F8 D2 11 BA 4B and so on. The text must hold
// all eleven fields of the pattern.
Guid GuidFromText(const std::string& text) {
  unsigned v[11];
  std::sscanf(text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &v[0], &v[1], &v[2], &v[3],
              &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10]);
  Guid guid{};
  Image bytes(16);
  Put(&bytes, 0, 4, v[0]);
  Put(&bytes, 4, 2, v[1]);
  Put(&bytes, 6, 2, v[2]);
  for (size_t i = 0; i < 8; ++i) {
    bytes[8 + i] = static_cast<std::uint8_t>(v[3 + i]);
  }
  std::copy(bytes.begin(), bytes.end(), guid.begin());
  return guid;
}

// Bits of value above the given width are dropped, and the whole range must lie inside the image.
// Putting 0x00010000 with width 4 stores 00 00 01 00.
void Put(Image* image, size_t offset, size_t width, std::uint64_t value) {
  for (size_t i = 0; i < width; ++i) {
    (*image)[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint64_t Get(const Image& image, size_t offset, size_t width) {
  std::uint64_t value = 0;
  // Goes from the highest byte down, so each shift makes room for the next lower one. Testing
  // before the decrement lets the unsigned index stop after 0.
  for (size_t i = width; i-- > 0;) {
    value = value << 8 | image[offset + i];
  }
  return value;
}

Image MakeGpt(std::uint32_t sectorSize, std::uint64_t sectors, const std::vector<GptEntry>& entries,
              std::uint32_t entryCount) {
  Image image(sectors * sectorSize, 0);
  // The protective entry covers the disk from sector 1 on, and its count is capped because the MBR
  // field has only 32 bits.
  PutMbrEntry(&image, 0, 0, 0xEE, 1,
              static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors - 1, 0xFFFFFFFF)));
  const size_t arraySectors = ArraySectors(sectorSize, entryCount);
  const std::uint64_t last = sectors - 1;
  // With 8192 sectors of 512 bytes and 128 entries, the last sector is 8191, the backup entries
  // start at 8159, and the usable range is 34 to 8158.
  const std::uint64_t backupEntries = last - arraySectors;
  const Guid type = GuidFromText(EspType);
  for (const std::uint64_t entryLba : {std::uint64_t{2}, backupEntries}) {
    for (const GptEntry& entry : entries) {
      // Slot counts from 1, so slot 1 lies at the very start of the array. Both copies of the
      // array get identical entries, all with the same type GUID.
      const size_t at = entryLba * sectorSize + size_t{entry.Slot - 1} * GptEntrySize;
      std::copy(type.begin(), type.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
      std::copy(entry.Unique.begin(), entry.Unique.end(),
                image.begin() + static_cast<std::ptrdiff_t>(at + 16));
      Put(&image, at + 32, 8, entry.First);
      Put(&image, at + 40, 8, entry.Last);
    }
  }
  const std::uint64_t firstUsable = 2 + arraySectors;
  const std::uint64_t lastUsable = backupEntries - 1;
  WriteHeader(&image, sectorSize, 1, last, 2, firstUsable, lastUsable, entryCount);
  // The backup header swaps its own LBA with the other header's and points to its own array, while
  // the usable range is the same in both.
  WriteHeader(&image, sectorSize, last, 1, backupEntries, firstUsable, lastUsable, entryCount);
  return image;
}

Image GptDisk() {
  // The last sector is inclusive: 0x800 to 0x17FF is 0x1000 sectors, and 0x1800 to 0x1DFF is
  // 0x600.
  return MakeGpt(
      512, GptSectors,
      {{1, 0x800, 0x17FF, GuidFromText(EspGuid)}, {3, 0x1800, 0x1DFF, GuidFromText(RootGuid)}});
}

Image MbrDisk() {
  Image image = MakeMbr(8192, 0x4E2A1C3B);
  PutMbrEntry(&image, 0, 0, 0x0C, 0x800, 0x800);
  PutMbrEntry(&image, 0, 1, 0x0F, 0x1000, 0x1000);
  // A logical partition's start counts from the record that describes it, here 0x1000 + 0x20 =
  // 0x1020.
  PutMbrEntry(&image, 0x1000, 0, 0x83, 0x20, 0x100);
  PutMbrEntry(&image, 0x1000, 1, 0x05, 0x200, 0x300);
  PutMbrEntry(&image, 0x1200, 1, 0x83, 0x20, 0x200);
  // A link to the next record counts from the start of the extended partition, not from the
  // current record: 0x1000 + 0x600 = 0x1600.
  PutMbrEntry(&image, 0x1200, 2, 0x05, 0x600, 0x300);
  PutMbrEntry(&image, 0x1600, 0, 0x82, 0x40, 0x280);
  return image;
}

// Changes only the header copy at lba. The other copy keeps its old value, so a test can damage
// one and leave the other valid.
void SetHeaderField(Image* image, std::uint32_t sectorSize, std::uint64_t lba, size_t field,
                    size_t width, std::uint64_t value) {
  Put(image, lba * sectorSize + field, width, value);
  FixHeaderCrc(image, sectorSize, lba);
}

void SetEntryField(Image* image, std::uint32_t sectorSize, std::uint64_t lba, std::uint32_t slot,
                   size_t field, size_t width, std::uint64_t value) {
  const size_t header = lba * sectorSize;
  // The array's place and length come from the header itself, so those fields must still be right
  // when this is called.
  const size_t entries = Get(*image, header + GptField::EntryLba, 8) * sectorSize;
  const size_t count = Get(*image, header + GptField::EntryCount, 4);
  Put(image, entries + size_t{slot - 1} * GptEntrySize + field, width, value);
  // The array's CRC is stored in the header, so it has to be updated before the header's own CRC.
  Put(image, header + GptField::EntryArrayCrc, 4,
      host::Crc32(image->data() + entries, count * GptEntrySize));
  FixHeaderCrc(image, sectorSize, lba);
}

Image MakeMbr(std::uint64_t sectors, std::uint32_t signature) {
  Image image(sectors * 512, 0);
  Put(&image, 440, 4, signature);
  image[510] = 0x55;
  image[511] = 0xAA;
  return image;
}

void PutMbrEntry(Image* image, std::uint64_t lba, unsigned slot, std::uint8_t type,
                 std::uint32_t start, std::uint32_t count) {
  const size_t record = lba * 512;
  // Slots count from 0 here, unlike GPT slots. Slot 3 starts at 446 + 48 = 494 and ends just
  // before the boot signature at 510.
  const size_t at = record + 446 + slot * 16;
  (*image)[at + 4] = type;
  Put(image, at + 8, 4, start);
  Put(image, at + 12, 4, count);
  (*image)[record + 510] = 0x55;
  (*image)[record + 511] = 0xAA;
}

devpath_disk::Disk MemoryDisk(const Image& image, std::uint32_t sectorSize) {
  devpath_disk::Disk disk;
  disk.SectorSize = sectorSize;
  disk.SectorCount = image.size() / sectorSize;
  // The image is captured by reference, so changes made to it later are seen by subsequent reads.
  disk.Read = [&image, sectorSize](std::uint64_t lba, std::uint64_t count, std::uint8_t* out,
                                   std::string* error) {
    const std::uint64_t sectors = image.size() / sectorSize;
    // Comparing count with what is left avoids the overflow that lba + count could have, and
    // checking lba first keeps the subtraction from wrapping. Of 8192 sectors, a read of 2 at LBA
    // 8191 is refused because only 1 is left.
    if (lba > sectors || count > sectors - lba) {
      ADD_FAILURE() << "read of " << count << " sectors at LBA " << lba << " past the image's "
                    << sectors;
      *error = "read past the image";
      return false;
    }
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(lba * sectorSize), count * sectorSize,
                out);
    return true;
  };
  return disk;
}

} // namespace disk_test
