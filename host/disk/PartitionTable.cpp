#include "host/disk/PartitionTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "host/Crc32.h"
#include "host/LittleEndian.h"

namespace devpath_disk {

namespace {

// Master boot record (and extended boot record) layout.
namespace Mbr {
constexpr size_t DiskSignature = 440;
constexpr size_t Entries = 446;
constexpr size_t EntrySize = 16;
constexpr size_t EntryType = 4, EntryStart = 8, EntrySectors = 12;
constexpr size_t BootSignature = 510;
constexpr std::uint8_t ProtectiveType = 0xEE;
constexpr std::uint8_t ExtendedTypes[] = {0x05, 0x0F, 0x85};
} // namespace Mbr

// GPT header and entry layout.
namespace Gpt {
constexpr char Signature[] = "EFI PART";
constexpr size_t HeaderSize = 12, HeaderCrc = 16, MyLba = 24, FirstUsable = 40, LastUsable = 48,
                 EntryLba = 72, EntryCount = 80, EntrySize = 84, EntryArrayCrc = 88;
constexpr std::uint32_t MinHeaderSize = 92;
constexpr std::uint32_t EntryAlign = 128;
constexpr size_t EntryTypeGuid = 0, EntryUniqueGuid = 16, EntryStart = 32, EntryEnd = 40;
} // namespace Gpt

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Read32(const Bytes& bytes, size_t offset) {
  return static_cast<std::uint32_t>(host::ReadLittleEndian(bytes, offset, 4));
}
std::uint64_t Read64(const Bytes& bytes, size_t offset) {
  return host::ReadLittleEndian(bytes, offset, 8);
}

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::string Number(std::uint64_t value) {
  return std::to_string(value);
}

// Reads count sectors at lba, refusing a range past the end of the disk.
bool ReadSectors(const Disk& disk, std::uint64_t lba, std::uint64_t count, Bytes* out,
                 std::string* error) {
  if (lba >= disk.SectorCount || count > disk.SectorCount - lba) {
    *error = "LBA " + Number(lba) + " is past the end of the disk (" + Number(disk.SectorCount) +
             " sectors)";
    return false;
  }
  out->assign(static_cast<size_t>(count * disk.SectorSize), 0);
  return disk.Read(lba, count, out->data(), error);
}

bool HasBootSignature(const Bytes& sector) {
  return sector[Mbr::BootSignature] == 0x55 && sector[Mbr::BootSignature + 1] == 0xAA;
}

struct MbrEntry {
  std::uint8_t Type;
  std::uint32_t Start;
  std::uint32_t Sectors;
};

MbrEntry ReadMbrEntry(const Bytes& sector, unsigned slot) {
  const size_t at = Mbr::Entries + slot * Mbr::EntrySize;
  return {sector[at + Mbr::EntryType], Read32(sector, at + Mbr::EntryStart),
          Read32(sector, at + Mbr::EntrySectors)};
}

bool IsExtended(std::uint8_t type) {
  return std::find(std::begin(Mbr::ExtendedTypes), std::end(Mbr::ExtendedTypes), type) !=
         std::end(Mbr::ExtendedTypes);
}

bool IsEmpty(const MbrEntry& entry) {
  return entry.Type == 0 || entry.Sectors == 0;
}

bool IsProtective(const Bytes& mbr) {
  for (unsigned slot = 0; slot < 4; ++slot) {
    if (ReadMbrEntry(mbr, slot).Type == Mbr::ProtectiveType) {
      return true;
    }
  }
  return false;
}

// The checked fields of one GPT header and its entry array.
struct GptTable {
  std::uint64_t HeaderLba = 0;
  std::uint64_t EntryLba = 0;
  std::uint64_t EntrySectors = 0;
  std::uint64_t FirstUsable = 0;
  std::uint64_t LastUsable = 0;
  std::uint32_t EntryCount = 0;
  std::uint32_t EntrySize = 0;
  Bytes Entries;
};

// Reads the GPT header at lba and its entry array; "" when both are sound,
// else what is wrong with them.
std::string ReadGpt(const Disk& disk, std::uint64_t lba, GptTable* table) {
  Bytes header;
  std::string error;
  if (!ReadSectors(disk, lba, 1, &header, &error)) {
    return error;
  }
  if (std::memcmp(header.data(), Gpt::Signature, 8) != 0) {
    return "no GPT header (\"EFI PART\") at LBA " + Number(lba);
  }
  const std::uint32_t headerSize = Read32(header, Gpt::HeaderSize);
  if (headerSize < Gpt::MinHeaderSize || headerSize > disk.SectorSize) {
    return "header size " + Number(headerSize) + " is outside " + Number(Gpt::MinHeaderSize) +
           " to " + Number(disk.SectorSize);
  }
  const std::uint32_t storedCrc = Read32(header, Gpt::HeaderCrc);
  std::fill_n(header.begin() + Gpt::HeaderCrc, 4, 0);
  const std::uint32_t crc = host::Crc32(header.data(), headerSize);
  if (crc != storedCrc) {
    return "header CRC32 is " + Hex(storedCrc) + ", its bytes give " + Hex(crc);
  }
  if (Read64(header, Gpt::MyLba) != lba) {
    return "the header at LBA " + Number(lba) + " says it is at LBA " +
           Number(Read64(header, Gpt::MyLba));
  }
  table->FirstUsable = Read64(header, Gpt::FirstUsable);
  table->LastUsable = Read64(header, Gpt::LastUsable);
  if (table->FirstUsable > table->LastUsable || table->LastUsable >= disk.SectorCount) {
    return "usable LBAs " + Number(table->FirstUsable) + " to " + Number(table->LastUsable) +
           " are not within the disk (" + Number(disk.SectorCount) + " sectors)";
  }
  table->EntryCount = Read32(header, Gpt::EntryCount);
  table->EntrySize = Read32(header, Gpt::EntrySize);
  if (table->EntrySize == 0 || table->EntrySize % Gpt::EntryAlign != 0) {
    return "entry size " + Number(table->EntrySize) + " is not a multiple of 128";
  }
  const std::uint64_t arrayBytes = std::uint64_t{table->EntryCount} * table->EntrySize;
  if (arrayBytes > MaxGptEntryArrayBytes) {
    return Number(table->EntryCount) + " entries of " + Number(table->EntrySize) +
           " bytes are more than the " + Number(MaxGptEntryArrayBytes >> 20) +
           " MiB entry array this reader accepts";
  }
  const std::uint64_t entryLba = Read64(header, Gpt::EntryLba);
  const std::uint64_t arraySectors = (arrayBytes + disk.SectorSize - 1) / disk.SectorSize;
  if (entryLba >= disk.SectorCount || arraySectors > disk.SectorCount - entryLba) {
    return "the entry array (LBA " + Number(entryLba) + ", " + Number(arraySectors) +
           " sectors) runs past the end of the disk (" + Number(disk.SectorCount) + " sectors)";
  }
  table->HeaderLba = lba;
  table->EntryLba = entryLba;
  table->EntrySectors = arraySectors;
  if (arraySectors > 0 && !ReadSectors(disk, entryLba, arraySectors, &table->Entries, &error)) {
    return error;
  }
  table->Entries.resize(static_cast<size_t>(arrayBytes));
  const std::uint32_t storedArrayCrc = Read32(header, Gpt::EntryArrayCrc);
  const std::uint32_t arrayCrc = host::Crc32(table->Entries.data(), table->Entries.size());
  if (arrayCrc != storedArrayCrc) {
    return "entry array CRC32 is " + Hex(storedArrayCrc) + ", its bytes give " + Hex(arrayCrc);
  }
  return "";
}

PartitionLookup Refuse(PartitionLookup lookup, std::string error) {
  lookup.Error = std::move(error);
  return lookup;
}

// True when the LBAs first to last (inclusive) hold lba.
bool Holds(std::uint64_t first, std::uint64_t last, std::uint64_t lba) {
  return first <= lba && lba <= last;
}

// What a sound table keeps apart: the entry array off the protective MBR,
// its header and the usable LBAs.
void WarnAboutEntryArray(const GptTable& table, std::vector<std::string>* warnings) {
  if (table.EntrySectors == 0) {
    return;
  }
  const std::uint64_t first = table.EntryLba, last = first + table.EntrySectors - 1;
  std::vector<std::string> over;
  if (Holds(first, last, 0)) {
    over.push_back("the protective MBR (LBA 0)");
  }
  if (Holds(first, last, table.HeaderLba)) {
    over.push_back("its header (LBA " + Number(table.HeaderLba) + ")");
  }
  if (first <= table.LastUsable && table.FirstUsable <= last) {
    over.push_back("the usable LBAs " + Number(table.FirstUsable) + " to " +
                   Number(table.LastUsable));
  }
  for (size_t i = 0; i < over.size(); ++i) {
    warnings->push_back("the GPT at LBA " + Number(table.HeaderLba) + " has its entry array (LBA " +
                        Number(first) + " to " + Number(last) + ") over " + over[i]);
  }
}

// The most overlaps said one by one; more are counted.
constexpr size_t MaxOverlapWarnings = 8;

// Each pair of used entries whose LBAs overlap (found in start order, so an
// entry is named with the one before it that reaches furthest).
void WarnAboutOverlaps(const GptTable& table, std::vector<std::string>* warnings) {
  struct Extent {
    std::uint64_t First, Last;
    std::uint32_t Number;
  };
  std::vector<Extent> used;
  for (std::uint32_t slot = 0; slot < table.EntryCount; ++slot) {
    const size_t at = size_t{slot} * table.EntrySize;
    const auto entry = table.Entries.begin() + static_cast<std::ptrdiff_t>(at);
    const std::uint64_t first = Read64(table.Entries, at + Gpt::EntryStart);
    const std::uint64_t last = Read64(table.Entries, at + Gpt::EntryEnd);
    if (last >= first && std::any_of(entry + Gpt::EntryTypeGuid, entry + Gpt::EntryTypeGuid + 16,
                                     [](std::uint8_t b) { return b != 0; })) {
      used.push_back({first, last, slot + 1});
    }
  }
  std::sort(used.begin(), used.end(), [](const Extent& a, const Extent& b) {
    return a.First != b.First ? a.First < b.First : a.Number < b.Number;
  });
  const auto describe = [](const Extent& e) {
    return "partition " + Number(e.Number) + " (LBA " + Number(e.First) + " to " + Number(e.Last) +
           ")";
  };
  size_t overlaps = 0;
  for (size_t i = 1, reach = 0; i < used.size(); ++i) {
    if (used[i].First <= used[reach].Last && ++overlaps <= MaxOverlapWarnings) {
      warnings->push_back(describe(used[reach]) + " and " + describe(used[i]) + " overlap");
    }
    reach = used[i].Last > used[reach].Last ? i : reach;
  }
  if (overlaps > MaxOverlapWarnings) {
    warnings->push_back(Number(overlaps - MaxOverlapWarnings) + " more overlaps of partitions");
  }
}

PartitionLookup GptPartition(const GptTable& table, std::uint32_t number, PartitionLookup lookup) {
  WarnAboutEntryArray(table, &lookup.Warnings);
  WarnAboutOverlaps(table, &lookup.Warnings);
  if (number == 0 || number > table.EntryCount) {
    return Refuse(std::move(lookup), "partition " + Number(number) + " is absent: the GPT has " +
                                         Number(table.EntryCount) + " entries");
  }
  const size_t at = size_t{number - 1} * table.EntrySize;
  const auto entry = table.Entries.begin() + static_cast<std::ptrdiff_t>(at);
  if (std::all_of(entry + Gpt::EntryTypeGuid, entry + Gpt::EntryTypeGuid + 16,
                  [](std::uint8_t b) { return b == 0; })) {
    return Refuse(std::move(lookup), "partition " + Number(number) + " is empty (an unused entry)");
  }
  const std::uint64_t start = Read64(table.Entries, at + Gpt::EntryStart);
  const std::uint64_t end = Read64(table.Entries, at + Gpt::EntryEnd);
  const std::string name = "partition " + Number(number);
  if (end < start) {
    return Refuse(std::move(lookup), name + " ends (LBA " + Number(end) +
                                         ") before it starts (LBA " + Number(start) + ")");
  }
  if (start < table.FirstUsable || end > table.LastUsable) {
    return Refuse(std::move(lookup), name + " (LBA " + Number(start) + " to " + Number(end) +
                                         ") is outside the usable LBAs " +
                                         Number(table.FirstUsable) + " to " +
                                         Number(table.LastUsable));
  }
  HardDrivePartition partition;
  partition.Number = number;
  partition.Kind = TableKind::Gpt;
  std::copy_n(entry + Gpt::EntryUniqueGuid, 16, partition.Signature.begin());
  partition.Start = start;
  partition.Size = end - start + 1;
  lookup.Partition = partition;
  return lookup;
}

PartitionLookup FromGpt(const Disk& disk, std::uint32_t number) {
  PartitionLookup lookup;
  GptTable table;
  const std::string primary = ReadGpt(disk, 1, &table);
  if (primary.empty()) {
    return GptPartition(table, number, std::move(lookup));
  }
  const std::uint64_t last = disk.SectorCount - 1;
  table = GptTable{};
  const std::string backup = ReadGpt(disk, last, &table);
  if (!backup.empty()) {
    return Refuse(std::move(lookup), "the disk has a protective MBR but no sound GPT: primary (LBA "
                                     "1): " +
                                         primary + "; backup (LBA " + Number(last) +
                                         "): " + backup);
  }
  lookup.Warnings.push_back("the primary GPT (LBA 1) is damaged (" + primary +
                            "); using the backup at LBA " + Number(last));
  return GptPartition(table, number, std::move(lookup));
}

// Why an MBR partition's extent is not on the disk, or "".
std::string CheckExtent(const Disk& disk, std::uint32_t number, std::uint64_t start,
                        std::uint64_t size) {
  if (start == 0) {
    return "partition " + Number(number) + " starts at LBA 0, over the partition table";
  }
  if (start >= disk.SectorCount || size > disk.SectorCount - start) {
    return "partition " + Number(number) + " (LBA " + Number(start) + ", " + Number(size) +
           " sectors) runs past the end of the disk (" + Number(disk.SectorCount) + " sectors)";
  }
  return "";
}

PartitionLookup MbrPartition(const Disk& disk, const Bytes& mbr, std::uint32_t number,
                             std::uint64_t start, std::uint64_t size) {
  PartitionLookup lookup;
  const std::string extent = CheckExtent(disk, number, start, size);
  if (!extent.empty()) {
    return Refuse(std::move(lookup), extent);
  }
  HardDrivePartition partition;
  partition.Number = number;
  partition.Kind = TableKind::Mbr;
  std::copy_n(mbr.begin() + Mbr::DiskSignature, 4, partition.Signature.begin());
  partition.Start = start;
  partition.Size = size;
  if (Read32(mbr, Mbr::DiskSignature) == 0) {
    lookup.Warnings.push_back("the MBR's disk signature is 0: the firmware cannot tell this disk "
                              "from another one without a signature");
  }
  lookup.Partition = partition;
  return lookup;
}

// The logical partitions of an extended partition, walked along its chain
// of extended boot records.
struct Logical {
  std::uint32_t Number;
  std::uint64_t Record; // the LBA of its extended boot record
  std::uint64_t Start;
  std::uint64_t Sectors;
};
struct Chain {
  std::vector<std::uint64_t> Records;
  std::vector<Logical> Partitions;
  // Why the walk stopped before the chain's end ("" at the end): the chain
  // loops, leaves the extended partition, is too long, or a record cannot
  // be read. NoSignature: the record at the end has no boot signature.
  std::string Error;
  bool NoSignature = false;
};

// Walks the chain that starts at the extended partition, up to logical
// partition upTo.
Chain WalkChain(const Disk& disk, const MbrEntry& extended, std::uint32_t upTo) {
  const std::uint64_t base = extended.Start;
  const std::uint64_t limit = base + extended.Sectors;
  Chain chain;
  std::uint32_t next = 5;
  std::uint64_t record = base;
  std::string error;
  for (unsigned step = 0;; ++step) {
    if (step == MaxExtendedRecords) {
      chain.Error = "the extended partition's chain is longer than " + Number(MaxExtendedRecords) +
                    " records; stopped at LBA " + Number(record);
      return chain;
    }
    if (std::find(chain.Records.begin(), chain.Records.end(), record) != chain.Records.end()) {
      chain.Error = "the extended partition's chain loops back to LBA " + Number(record);
      return chain;
    }
    if (record < base || record >= limit) {
      chain.Error = "the extended partition's chain leaves it, to LBA " + Number(record);
      return chain;
    }
    Bytes ebr;
    if (!ReadSectors(disk, record, 1, &ebr, &error)) {
      chain.Error = "extended boot record: " + error;
      return chain;
    }
    if (!HasBootSignature(ebr)) {
      chain.NoSignature = true;
      chain.Error = "no boot signature in the record at LBA " + Number(record);
      return chain;
    }
    chain.Records.push_back(record);
    std::optional<std::uint64_t> link;
    for (unsigned slot = 0; slot < 4; ++slot) {
      const MbrEntry entry = ReadMbrEntry(ebr, slot);
      if (IsExtended(entry.Type)) {
        link = link ? link : std::optional(base + entry.Start);
      } else if (!IsEmpty(entry)) {
        chain.Partitions.push_back({next, record, record + entry.Start, entry.Sectors});
        if (next++ == upTo) {
          return chain;
        }
      }
    }
    if (!link) {
      return chain;
    }
    record = *link;
  }
}

// What is impossible about a logical partition of a table's own making: it
// starts on its extended boot record, or lies outside its extended
// partition. "" for neither.
std::string LogicalProblem(const Logical& logical, const MbrEntry& extended) {
  const std::string name = "logical partition " + Number(logical.Number);
  if (logical.Start == logical.Record) {
    return name + " starts on its own extended boot record (LBA " + Number(logical.Record) + ")";
  }
  const std::uint64_t limit = std::uint64_t{extended.Start} + extended.Sectors;
  if (logical.Start < extended.Start || logical.Sectors > limit - std::min(logical.Start, limit)) {
    return name + " (LBA " + Number(logical.Start) + ", " + Number(logical.Sectors) +
           " sectors) lies outside its extended partition (LBA " + Number(extended.Start) + " to " +
           Number(limit - 1) + ")";
  }
  return "";
}

// Warnings about the chain: a logical partition other than number that is
// impossible, and a primary partition of the MBR that covers a record.
void WarnAboutChain(const Bytes& mbr, const MbrEntry& extended, const Chain& chain,
                    std::uint32_t number, std::vector<std::string>* warnings) {
  for (const Logical& logical : chain.Partitions) {
    if (const std::string problem = LogicalProblem(logical, extended);
        !problem.empty() && logical.Number != number) {
      warnings->push_back(problem);
    }
  }
  for (unsigned slot = 0; slot < 4; ++slot) {
    const MbrEntry entry = ReadMbrEntry(mbr, slot);
    if (IsEmpty(entry) || IsExtended(entry.Type)) {
      continue;
    }
    const std::uint64_t last = std::uint64_t{entry.Start} + entry.Sectors - 1;
    for (const std::uint64_t record : chain.Records) {
      if (Holds(entry.Start, last, record)) {
        warnings->push_back("partition " + Number(slot + 1) + " (LBA " + Number(entry.Start) +
                            " to " + Number(last) + ") covers the extended boot record at LBA " +
                            Number(record));
      }
    }
  }
}

// Logical partition number (5 and up) along the chain of extended boot
// records that starts at the extended partition extended.
PartitionLookup LogicalPartition(const Disk& disk, const Bytes& mbr, const MbrEntry& extended,
                                 std::uint32_t number) {
  const Chain chain = WalkChain(disk, extended, number);
  // The warnings cover the whole chain, also past the partition named.
  std::vector<std::string> warnings;
  WarnAboutChain(mbr, extended, WalkChain(disk, extended, 0), number, &warnings);
  const auto withWarnings = [&](PartitionLookup lookup) {
    lookup.Warnings.insert(lookup.Warnings.begin(), warnings.begin(), warnings.end());
    return lookup;
  };
  if (!chain.Partitions.empty() && chain.Partitions.back().Number == number) {
    const Logical& logical = chain.Partitions.back();
    if (const std::string problem = LogicalProblem(logical, extended); !problem.empty()) {
      return withWarnings(Refuse({}, problem));
    }
    return withWarnings(MbrPartition(disk, mbr, number, logical.Start, logical.Sectors));
  }
  const std::uint32_t last = chain.Partitions.empty() ? 4 : chain.Partitions.back().Number;
  const std::string absent =
      "partition " + Number(number) + " is absent: " +
      (last == 4 ? std::string("the extended partition holds no logical partition")
                 : "the logical partitions are 5 to " + Number(last));
  if (chain.NoSignature) {
    return withWarnings(Refuse({}, absent + " (" + chain.Error + ")"));
  }
  return withWarnings(Refuse({}, chain.Error.empty() ? absent : chain.Error));
}

// The MBR's extended partition entry, when it has one.
std::optional<MbrEntry> ExtendedEntry(const Bytes& mbr, unsigned* slotFound) {
  for (unsigned slot = 0; slot < 4; ++slot) {
    const MbrEntry entry = ReadMbrEntry(mbr, slot);
    if (IsExtended(entry.Type) && entry.Sectors != 0) {
      *slotFound = slot;
      return entry;
    }
  }
  return std::nullopt;
}

PartitionLookup FromMbr(const Disk& disk, const Bytes& mbr, std::uint32_t number) {
  const std::string name = "partition " + Number(number);
  unsigned extendedSlot = 0;
  const std::optional<MbrEntry> extended = ExtendedEntry(mbr, &extendedSlot);
  const std::string extendedExtent =
      extended ? CheckExtent(disk, extendedSlot + 1, extended->Start, extended->Sectors) : "";
  if (number >= 1 && number <= 4) {
    const MbrEntry entry = ReadMbrEntry(mbr, number - 1);
    if (IsEmpty(entry)) {
      return Refuse({}, name + " is empty (an unused MBR entry)");
    }
    if (IsExtended(entry.Type)) {
      return Refuse({}, name + " is the extended partition, which holds the logical ones (5 and "
                               "up)");
    }
    PartitionLookup lookup = MbrPartition(disk, mbr, number, entry.Start, entry.Sectors);
    if (extended && extendedExtent.empty()) {
      WarnAboutChain(mbr, *extended, WalkChain(disk, *extended, 0), 0, &lookup.Warnings);
    }
    return lookup;
  }
  if (number == 0) {
    return Refuse({}, "partitions are numbered from 1");
  }
  if (!extended) {
    return Refuse({}, name + " is absent: the MBR has no extended partition");
  }
  return extendedExtent.empty() ? LogicalPartition(disk, mbr, *extended, number)
                                : Refuse({}, "the extended " + extendedExtent);
}

} // namespace

PartitionLookup FindPartition(const Disk& disk, std::uint32_t number) {
  constexpr std::uint32_t MinSectorSize = 512;
  if (disk.SectorSize < MinSectorSize || disk.SectorCount < 2) {
    return Refuse({}, "no partition table: the disk has " + Number(disk.SectorCount) +
                          " sectors of " + Number(disk.SectorSize) + " bytes");
  }
  Bytes mbr;
  std::string error;
  if (!ReadSectors(disk, 0, 1, &mbr, &error)) {
    return Refuse({}, error);
  }
  const bool hasSignature = HasBootSignature(mbr);
  if (hasSignature && IsProtective(mbr)) {
    return FromGpt(disk, number);
  }
  GptTable table;
  const bool gptAtLba1 = ReadGpt(disk, 1, &table).empty();
  if (!hasSignature) {
    return Refuse({}, gptAtLba1 ? "LBA 1 holds a GPT but LBA 0 has no protective MBR, so the "
                                  "firmware does not read it"
                                : "no partition table: no boot signature (55 AA) at byte 510 of "
                                  "LBA 0, and no GPT header at LBA 1");
  }
  for (unsigned slot = 0; slot < 4; ++slot) {
    const std::uint8_t status = mbr[Mbr::Entries + slot * Mbr::EntrySize];
    if (status != 0x00 && status != 0x80) {
      return Refuse({}, "no partition table: LBA 0 has a boot signature, but MBR entry " +
                            Number(slot + 1) + " has the status byte " + Hex(status) +
                            " (neither 0x0 nor 0x80): a file system without a partition table?");
    }
  }
  PartitionLookup lookup = FromMbr(disk, mbr, number);
  if (gptAtLba1) {
    lookup.Warnings.push_back("the GPT header at LBA 1 is not used: the MBR is not protective "
                              "(no entry of type 0xEE)");
  }
  return lookup;
}

std::string HardDriveText(const HardDrivePartition& partition) {
  const auto& s = partition.Signature;
  char signature[48];
  if (partition.Kind == TableKind::Mbr) {
    std::snprintf(signature, sizeof signature, "MBR,0x%08X",
                  static_cast<unsigned>(s[0] | s[1] << 8 | s[2] << 16 | std::uint32_t{s[3]} << 24));
  } else {
    std::snprintf(signature, sizeof signature,
                  "GPT,%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", s[3],
                  s[2], s[1], s[0], s[5], s[4], s[7], s[6], s[8], s[9], s[10], s[11], s[12], s[13],
                  s[14], s[15]);
  }
  return "HD(" + Number(partition.Number) + "," + signature + "," + Hex(partition.Start) + "," +
         Hex(partition.Size) + ")";
}

} // namespace devpath_disk
