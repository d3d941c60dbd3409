// Fuzzes the partition-table reader (GPT with its backup, MBR with its
// extended chain) on hostile disks.
//
// Input: the partition number (1 byte), the sector size as a power of two
// over 512 (1 byte, 0 to 3), the disk's sector count (u32, little-endian;
// at least the sectors the image holds), then the image from LBA 0. Sectors
// past the image read as zeros, so that a small input describes a large
// disk whose backup GPT or far extended records are blank.
//
// Checks: a partition found lies on the disk (from LBA 1, at least one
// sector, not past the end) and its node text is HD(...); a lookup that
// finds none says why; every read the reader makes is within the disk; the
// warnings stay few (each kind is counted past a bound).

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "host/disk/PartitionTable.h"

namespace {

constexpr std::size_t HeaderBytes = 6;
// Three kinds of warning are said eight times at most and then counted in
// a line; a lookup gives at most six others.
constexpr std::size_t MostWarnings = 3 * 9 + 6;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < HeaderBytes) {
    return 0;
  }
  const std::uint32_t number = data[0];
  devpath_disk::Disk disk;
  disk.SectorSize = 512u << (data[1] & 3);
  std::uint32_t count;
  std::memcpy(&count, data + 2, sizeof count);
  const std::uint8_t* image = data + HeaderBytes;
  const std::size_t imageSize = size - HeaderBytes;
  disk.SectorCount =
      std::max<std::uint64_t>(count, (imageSize + disk.SectorSize - 1) / disk.SectorSize);
  disk.Read = [&](std::uint64_t lba, std::uint64_t sectors, std::uint8_t* out, std::string*) {
    QEV_FUZZ_CHECK(lba < disk.SectorCount && sectors <= disk.SectorCount - lba);
    const std::uint64_t begin = lba * disk.SectorSize, bytes = sectors * disk.SectorSize;
    std::memset(out, 0, static_cast<std::size_t>(bytes));
    if (begin < imageSize) {
      std::memcpy(out, image + begin,
                  static_cast<std::size_t>(std::min<std::uint64_t>(bytes, imageSize - begin)));
    }
    return true;
  };
  const devpath_disk::PartitionLookup lookup = devpath_disk::FindPartition(disk, number);
  if (lookup.Partition) {
    QEV_FUZZ_CHECK(lookup.Error.empty());
    QEV_FUZZ_CHECK(lookup.Partition->Number == number);
    QEV_FUZZ_CHECK(lookup.Partition->Start >= 1 && lookup.Partition->Size >= 1);
    QEV_FUZZ_CHECK(lookup.Partition->Size <=
                   disk.SectorCount - std::min(lookup.Partition->Start, disk.SectorCount));
    QEV_FUZZ_CHECK(devpath_disk::HardDriveText(*lookup.Partition).rfind("HD(", 0) == 0);
  } else {
    QEV_FUZZ_CHECK(!lookup.Error.empty());
  }
  QEV_FUZZ_CHECK(lookup.Warnings.size() <= MostWarnings);
  return 0;
}
