// One partition of a disk as the firmware's hard-drive node names it, read
// from the disk's GUID partition table or master boot record. Every read is
// bounded by the disk's size and the reader's limits, so a corrupt or
// hostile table gives an error, never a crash or an endless walk.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace devpath_disk {

// A disk's sectors, read on demand.
struct Disk {
  std::uint32_t SectorSize = 512;
  std::uint64_t SectorCount = 0;
  // Reads count whole sectors from lba into out (count * SectorSize
  // bytes); false with *error. Callers keep lba + count <= SectorCount.
  std::function<bool(std::uint64_t lba, std::uint64_t count, std::uint8_t* out, std::string* error)>
      Read;
};

enum class TableKind { Gpt, Mbr };

struct HardDrivePartition {
  std::uint32_t Number = 0;
  TableKind Kind = TableKind::Gpt;
  // GPT: the unique partition GUID as stored (EFI_GUID layout); MBR: the
  // disk signature, little-endian in the first four bytes, zeros after.
  std::array<std::uint8_t, 16> Signature{};
  std::uint64_t Start = 0; // first LBA
  std::uint64_t Size = 0;  // in sectors
};

struct PartitionLookup {
  std::optional<HardDrivePartition> Partition;
  // Things the caller should tell the user even on success (a damaged
  // primary GPT read from its backup, a zero MBR signature).
  std::vector<std::string> Warnings;
  // Why there is no partition, when Partition is empty.
  std::string Error;
};

// The largest GPT entry array read (count times entry size), and the most
// extended boot records followed, before the table is called corrupt.
inline constexpr std::uint64_t MaxGptEntryArrayBytes = 16 << 20;
inline constexpr unsigned MaxExtendedRecords = 1024;

// Partition number (1-based; MBR logical partitions from 5, as Linux numbers
// them) of the disk. A protective MBR is never read as an MBR disk: it needs
// a good GPT, the primary at LBA 1 or else the backup at the last LBA.
PartitionLookup FindPartition(const Disk& disk, std::uint32_t number);

// The partition's hard-drive node text: HD(1,GPT,<GUID>,0x800,0x100000) or
// HD(5,MBR,0x1234ABCD,0x800,0x1000).
std::string HardDriveText(const HardDrivePartition& partition);

} // namespace devpath_disk
