/*
 * Checks how a lookup of one numbered partition in a GPT or MBR disk answers: with the partition's
 * hard drive node, with warnings beside it, or with an error. Three tables of rows each pair a
 * function that builds a disk image with a partition number and the expected answer, and a loop
 * per table builds the image, wraps it as a memory disk, calls FindPartition and compares. Rows
 * build their images afresh, so damage done for one does not reach the next. A last test
 * overwrites random bytes in the tables' sectors and checks the answer's bounds.
 */
#include "host/disk/PartitionTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "host/Crc32.h"
#include "tests/host/disk/DiskImages.h"

namespace {

using disk_test::Image;
using disk_test::GptField::EntryArrayCrc;
using disk_test::GptField::EntryCount;
using disk_test::GptField::EntryLba;
using disk_test::GptField::EntrySize;
using disk_test::GptField::FirstUsable;
using disk_test::GptField::HeaderCrc;
using disk_test::GptField::HeaderSize;
using disk_test::GptField::LastUsable;
using disk_test::GptField::MyLba;

using disk_test::EspGuid;
using disk_test::GptLast;
using disk_test::GptSectors;
using disk_test::RootGuid;

using disk_test::GptDisk;
using disk_test::MbrDisk;

// Writes the same value into the primary header (LBA 1) and the backup (GptLast). With one copy
// changed, the lookup would fall back to the other and succeed with a warning, so a refusal needs
// both. The rows built on this expect the changed field's own error, not a header CRC one.
void SetBoth(Image* image, size_t field, size_t width, std::uint64_t value) {
  disk_test::SetHeaderField(image, 512, 1, field, width, value);
  disk_test::SetHeaderField(image, 512, GptLast, field, width, value);
}

// The slot counts from 1, as partition numbers do, and the field is a byte offset in the entry: 32
// is the first LBA, 40 the last, both inclusive. Both arrays change, for the same reason as in
// SetBoth.
void SetBothEntries(Image* image, std::uint32_t slot, size_t field, std::uint64_t value) {
  disk_test::SetEntryField(image, 512, 1, slot, field, 8, value);
  disk_test::SetEntryField(image, 512, GptLast, slot, field, 8, value);
}

// A row whose lookup must succeed. Text is compared whole, Warning by substring.
struct Found {
  const char* Name;
  std::function<Image()> Make;
  std::uint32_t SectorSize;
  std::uint32_t Number;
  const char* Text;
  const char* Warning; // a substring of the one warning, or null for none
};

// The two numbers that end a node are start and size in sectors: GPT partition 1 runs from 2048 to
// 6143, so 0x800,0x1000. A logical partition's start is stored relative to its own boot record but
// expected as a disk address: 0x20 past the record at 0x1000 gives 0x1020.
const Found FoundCases[] = {
    {"gpt first", GptDisk, 512, 1, "HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x1000)",
     nullptr},
    {"gpt third after an unused entry", GptDisk, 512, 3,
     "HD(3,GPT,6A3F0C1E-2B4D-4F5A-9E8C-7D1B2A3C4E5F,0x1800,0x600)", nullptr},
    {"gpt damaged primary header",
     [] {
       // The backup header at the last LBA stays intact, so partition 1 is still found and the
       // damage becomes a warning.
       Image image = GptDisk();
       image[512 + 20] ^= 0xFF; // a reserved byte under the header CRC
       return image;
     },
     512, 1, "HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x1000)",
     "the primary GPT (LBA 1) is damaged (header CRC32"},
    {"gpt damaged primary entry array",
     [] {
       // The array's CRC covers the whole array, so a flipped bit in entry 1 disqualifies the
       // primary even for a lookup of partition 3.
       Image image = GptDisk();
       image[2 * 512 + 56] ^= 0x01; // the name of entry 1
       return image;
     },
     512, 3, "HD(3,GPT,6A3F0C1E-2B4D-4F5A-9E8C-7D1B2A3C4E5F,0x1800,0x600)",
     "damaged (entry array CRC32"},
    {"gpt wiped primary header",
     [] {
       Image image = GptDisk();
       // Zeroing the sector removes the signature too, which gives the missing header message
       // instead of a CRC mismatch.
       std::fill_n(image.begin() + 512, 512, 0);
       return image;
     },
     512, 1, "HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x1000)",
     "no GPT header (\"EFI PART\") at LBA 1); using the backup at LBA 8191"},
    {"gpt of 4096-byte sectors",
     [] {
       // The last LBA is inclusive: 0x100 to 0x2FF is 0x200 sectors. Start and size are expected
       // in the disk's own 4096-byte sectors, not converted to 512-byte ones.
       return disk_test::MakeGpt(4096, 1024, {{2, 0x100, 0x2FF, disk_test::GuidFromText(EspGuid)}});
     },
     4096, 2, "HD(2,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x100,0x200)", nullptr},
    {"mbr primary", MbrDisk, 512, 1, "HD(1,MBR,0x4E2A1C3B,0x800,0x800)", nullptr},
    {"mbr first logical", MbrDisk, 512, 5, "HD(5,MBR,0x4E2A1C3B,0x1020,0x100)", nullptr},
    {"mbr logical in a second slot", MbrDisk, 512, 6, "HD(6,MBR,0x4E2A1C3B,0x1220,0x200)", nullptr},
    {"mbr third logical", MbrDisk, 512, 7, "HD(7,MBR,0x4E2A1C3B,0x1640,0x280)", nullptr},
    {"mbr with a stale gpt header",
     [] {
       Image image = MbrDisk();
       const Image gpt = GptDisk();
       // Sectors 1 to 33 are the header and 32 sectors of entries (128 entries of 128 bytes). LBA
       // 0 keeps its ordinary MBR entries, so the MBR must win and the GPT is merely mentioned.
       std::copy(gpt.begin() + 512, gpt.begin() + 34 * 512, image.begin() + 512);
       return image;
     },
     512, 1, "HD(1,MBR,0x4E2A1C3B,0x800,0x800)", "the GPT header at LBA 1 is not used"},
    {"mbr without a disk signature",
     [] {
       Image image = disk_test::MakeMbr(4096, 0);
       // MBR slots count from 0 here, so slot 3 is partition 4. A zero signature still gives a
       // node, with a warning.
       disk_test::PutMbrEntry(&image, 0, 3, 0x83, 0x800, 0x100);
       return image;
     },
     512, 4, "HD(4,MBR,0x00000000,0x800,0x100)", "disk signature is 0"},
};

// Runs FoundCases. A row that expects no warning fails on an unexpected one, so a lookup that
// silently changed to the backup would show up here.
TEST(PartitionTableTest, FindsThePartitionAsTheHardDriveNodeNamesIt) {
  for (const Found& c : FoundCases) {
    SCOPED_TRACE(c.Name);
    // The image needs a name of its own: the memory disk reads out of this vector, which must
    // therefore outlive the lookup.
    const Image image = c.Make();
    const devpath_disk::PartitionLookup lookup =
        devpath_disk::FindPartition(disk_test::MemoryDisk(image, c.SectorSize), c.Number);
    // Fatal, because the next line dereferences the partition.
    ASSERT_TRUE(lookup.Partition) << lookup.Error;
    EXPECT_EQ(devpath_disk::HardDriveText(*lookup.Partition), c.Text);
    if (c.Warning) {
      // Fatal as well, since the next check indexes the first warning.
      ASSERT_EQ(lookup.Warnings.size(), 1u);
      EXPECT_NE(lookup.Warnings[0].find(c.Warning), std::string::npos) << lookup.Warnings[0];
    } else {
      // The streamed message is evaluated when the check fails, and then a first warning exists.
      EXPECT_TRUE(lookup.Warnings.empty()) << lookup.Warnings[0];
    }
  }
}

// Tables that break their own rules: each such fault is a warning, and the
// partition named is refused only where it is itself the impossible one.
struct Broken {
  const char* Name;
  std::function<Image()> Make;
  std::uint32_t Number;
  const char* Text;  // the partition found, or null when refused
  const char* Error; // the refusal when Text is null
  // Compared as a whole vector, so text, count and order must match. It is empty in the rows that
  // refuse: a fault that is the error is not repeated as a warning.
  std::vector<std::string> Warnings;
};

// Partition 3 becomes 4096 to 7679 while partition 1 keeps 2048 to 6143, so they share 4096 to
// 6143. Partition 1 is still found, with the overlap as a warning.
Image WithOverlap() {
  Image image = GptDisk();
  SetBothEntries(&image, 3, 32, 0x1000); // partition 3 now starts inside partition 1
  return image;
}
// The backup's array moved to LBA 0, with its CRC: what it holds there is
// the protective MBR, the wiped primary header, then the primary's entries
// (so entry 1 of the primary is entry 9 of this array).
Image WithEntryArrayAtLba0() {
  Image image = GptDisk();
  // Wiping the primary header forces the lookup to the backup, whose array is the one moved. It
  // has to happen before the CRC below is taken, as the wiped sector lies inside the bytes
  // covered.
  std::fill_n(image.begin() + 512, 512, 0);
  disk_test::SetHeaderField(&image, 512, GptLast, EntryLba, 8, 0);
  // The CRC covers 128 entries of 128 bytes, 16384 bytes or LBA 0 to 31. The primary's entries
  // begin at byte 1024, which is eight entries in, hence partition 9 in the row that uses this.
  disk_test::SetHeaderField(&image, 512, GptLast, EntryArrayCrc, 4,
                            host::Crc32(image.data(), 128 * 128));
  return image;
}
// A logical partition's start counts from its own record, so 0 puts partition 5 at 0x1000, on the
// record itself.
Image WithLogicalOnItsRecord() {
  Image image = MbrDisk();
  disk_test::PutMbrEntry(&image, 0x1000, 0, 0x83, 0, 0x100);
  return image;
}
// The start counts from the record at 0x1200: 0x1200 + 0x2000 = 0x3200, LBA 12800, beyond the
// extended partition's last sector 8191.
Image WithLogicalOutside() {
  Image image = MbrDisk();
  disk_test::PutMbrEntry(&image, 0x1200, 1, 0x83, 0x2000, 0x200);
  return image;
}
// Doubling the first primary from 0x800 to 0x1000 sectors makes it end at 6143 instead of 4095,
// across the three records of the chain.
Image WithPrimaryOverRecords() {
  Image image = MbrDisk();
  disk_test::PutMbrEntry(&image, 0, 0, 0x0C, 0x800, 0x1000);
  return image;
}

// These strings must stand before BrokenCases, which copies them or keeps their c_str() pointers
// while it is initialized. They must also live as long as the table does.
const std::string OnItsRecord =
    "logical partition 5 starts on its own extended boot record (LBA 4096)";
const std::string Outside = "logical partition 6 (LBA 12800, 512 sectors) lies outside its "
                            "extended partition (LBA 4096 to 8191)";
// The order is that of the chain, and the comparison with the lookup's warnings depends on it.
const std::vector<std::string> CoveredRecords = {
    "partition 1 (LBA 2048 to 6143) covers the extended boot record at LBA 4096",
    "partition 1 (LBA 2048 to 6143) covers the extended boot record at LBA 4608",
    "partition 1 (LBA 2048 to 6143) covers the extended boot record at LBA 5632",
};

// Several rows ask the same image for different partitions: the faulty partition itself is
// refused, while for another one the same sentence comes back as a warning.
const Broken BrokenCases[] = {
    {"gpt partitions that overlap",
     WithOverlap,
     1,
     "HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x1000)",
     nullptr,
     {"partition 1 (LBA 2048 to 6143) and partition 3 (LBA 4096 to 7679) overlap"}},
    {"gpt entry array at lba 0",
     WithEntryArrayAtLba0,
     9,
     "HD(9,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x1000)",
     nullptr,
     {"the primary GPT (LBA 1) is damaged (no GPT header (\"EFI PART\") at LBA 1); using the "
      "backup at LBA 8191",
      "the GPT at LBA 8191 has its entry array (LBA 0 to 31) over the protective MBR (LBA 0)"}},
    {"logical partition on its record, named",
     WithLogicalOnItsRecord,
     5,
     nullptr,
     OnItsRecord.c_str(),
     {}},
    {"logical partition on its record, another named",
     WithLogicalOnItsRecord,
     6,
     "HD(6,MBR,0x4E2A1C3B,0x1220,0x200)",
     nullptr,
     {OnItsRecord}},
    {"logical partition on its record, a primary named",
     WithLogicalOnItsRecord,
     1,
     "HD(1,MBR,0x4E2A1C3B,0x800,0x800)",
     nullptr,
     {OnItsRecord}},
    {"logical partition outside the extended one, named",
     WithLogicalOutside,
     6,
     nullptr,
     Outside.c_str(),
     {}},
    {"logical partition outside the extended one, another named",
     WithLogicalOutside,
     5,
     "HD(5,MBR,0x4E2A1C3B,0x1020,0x100)",
     nullptr,
     {Outside}},
    {"primary over the extended boot records", WithPrimaryOverRecords, 1,
     "HD(1,MBR,0x4E2A1C3B,0x800,0x1000)", nullptr, CoveredRecords},
    {"primary over the extended boot records, a logical named", WithPrimaryOverRecords, 7,
     "HD(7,MBR,0x4E2A1C3B,0x1640,0x280)", nullptr, CoveredRecords},
};

TEST(PartitionTableTest, TablesThatBreakTheirOwnRulesWarnAndRefuseTheImpossible) {
  for (const Broken& c : BrokenCases) {
    SCOPED_TRACE(c.Name);
    const Image image = c.Make();
    const devpath_disk::PartitionLookup lookup =
        devpath_disk::FindPartition(disk_test::MemoryDisk(image, 512), c.Number);
    // Text decides the kind of row: set means found, null means refused with exactly Error.
    if (c.Text != nullptr) {
      ASSERT_TRUE(lookup.Partition) << lookup.Error;
      EXPECT_EQ(devpath_disk::HardDriveText(*lookup.Partition), c.Text);
    } else {
      EXPECT_FALSE(lookup.Partition);
      EXPECT_EQ(lookup.Error, c.Error);
    }
    // Checked for both kinds of row, so a refusal that also warned would fail.
    EXPECT_EQ(lookup.Warnings, c.Warnings);
  }
}

// A row whose lookup must fail. The disk always has 512-byte sectors here, and warnings are not
// looked at.
struct Refused {
  const char* Name;
  std::function<Image()> Make;
  std::uint32_t Number;
  const char* Error; // a substring of the error
};

// Tables that are missing, wrong or hostile: each gives its error, and reads
// stay within the image (the memory disk reads out of the vector).
const Refused RefusedCases[] = {
    {"blank disk", [] { return Image(64 * 512, 0); }, 1,
     "no partition table: no boot signature (55 AA) at byte 510 of LBA 0, and no GPT header"},
    {"one sector", [] { return Image(512, 0); }, 1, "the disk has 1 sectors"},
    {"a file system boot sector",
     [] {
       Image image = disk_test::MakeMbr(64, 0x12345678);
       // Byte 446 is the status byte of the first MBR entry, where a partition table has 0x00 or
       // 0x80. Any other value tells a file system's boot code from a table.
       image[446] = 0x90; // code, not a status byte
       return image;
     },
     1, "MBR entry 1 has the status byte 0x90"},
    {"gpt without a protective mbr",
     [] {
       Image image = GptDisk();
       // The GPT itself stays sound, but it does not count without a protective MBR in LBA 0.
       std::fill_n(image.begin(), 512, 0);
       return image;
     },
     1, "LBA 1 holds a GPT but LBA 0 has no protective MBR"},
    {"gpt entry past the count", GptDisk, 129, "partition 129 is absent: the GPT has 128 entries"},
    {"gpt unused entry", GptDisk, 2, "partition 2 is empty"},
    {"gpt both headers damaged",
     [] {
       Image image = GptDisk();
       image[512 + 20] ^= 0xFF;
       // With the backup header damaged too, nothing is left to fall back to, and the error
       // reports on the copies.
       image[GptLast * 512 + 20] ^= 0xFF;
       return image;
     },
     1, "protective MBR but no sound GPT: primary (LBA 1): header CRC32"},
    {"gpt truncated after the primary's entry array",
     [] {
       Image image = GptDisk();
       // The cut keeps LBA 0 to 39, enough for the primary header and its entries up to LBA 33.
       // The backup is then looked for in the last sector there is, LBA 39, not at 8191.
       image.resize(40 * 512);
       image[512 + 20] ^= 0xFF;
       return image;
     },
     1, "backup (LBA 39): no GPT header"},
    {"gpt huge entry count",
     [] {
       Image image = GptDisk();
       // The array would take 549755813760 bytes, so a limit on its size has to refuse it instead
       // of an attempt to read it.
       SetBoth(&image, EntryCount, 4, 0xFFFFFFFF);
       return image;
     },
     1, "4294967295 entries of 128 bytes are more than the 16 MiB"},
    {"gpt entry size not a multiple of 128",
     [] {
       Image image = GptDisk();
       SetBoth(&image, EntrySize, 4, 100);
       return image;
     },
     1, "entry size 100 is not a multiple of 128"},
    {"gpt entry size zero",
     [] {
       Image image = GptDisk();
       // Zero needs a check of its own, because the remainder of 0 divided by 128 is 0 and would
       // pass for a multiple.
       SetBoth(&image, EntrySize, 4, 0);
       return image;
     },
     1, "entry size 0 is not a multiple of 128"},
    {"gpt entry array past the end",
     [] {
       Image image = GptDisk();
       // 8192 - 4 = 8188, and 32 sectors from there would end at 8219, past the last LBA 8191.
       SetBoth(&image, EntryLba, 8, GptSectors - 4);
       return image;
     },
     1, "the entry array (LBA 8188, 32 sectors) runs past the end of the disk"},
    {"gpt entry array at an enormous lba",
     [] {
       Image image = GptDisk();
       // The start is 2^64 - 2. Adding 32 sectors in 64 bits wraps round to 30, so a bounds check
       // that adds first would take this array for one inside the disk.
       SetBoth(&image, EntryLba, 8, ~std::uint64_t{0} - 1);
       return image;
     },
     1, "runs past the end of the disk (8192 sectors)"},
    {"gpt header size larger than a sector",
     [] {
       Image image = GptDisk();
       // The header's CRC covers as many bytes as this field says, so a size above the sector
       // would carry the checksum past the header's sector.
       SetBoth(&image, HeaderSize, 4, 0x10000);
       return image;
     },
     1, "header size 65536 is outside 92 to 512"},
    {"gpt usable lbas past the end",
     [] {
       Image image = GptDisk();
       SetBoth(&image, LastUsable, 8, GptSectors + 10);
       return image;
     },
     1, "usable LBAs 34 to 8202 are not within the disk"},
    {"gpt header at another lba",
     [] {
       Image image = GptDisk();
       // Neither copy is at LBA 7, so both fail the comparison with the place they were read from.
       SetBoth(&image, MyLba, 8, 7);
       return image;
     },
     1, "says it is at LBA 7"},
    {"gpt partition ending before it starts",
     [] {
       Image image = GptDisk();
       // The end is one sector before the start. Computed as end - start + 1 the size would be 0,
       // and a lower end would wrap to a huge one.
       SetBothEntries(&image, 1, 40, 0x7FF);
       return image;
     },
     1, "partition 1 ends (LBA 2047) before it starts (LBA 2048)"},
    {"gpt partition past the usable lbas",
     [] {
       Image image = GptDisk();
       // 8192 + 100 = 8292. The usable range ends at 8158 because the backup's 32 sectors of
       // entries and its header fill 8159 to 8191.
       SetBothEntries(&image, 3, 40, GptSectors + 100);
       return image;
     },
     3, "partition 3 (LBA 6144 to 8292) is outside the usable LBAs 34 to 8158"},
    {"gpt stale array crc",
     [] {
       Image image = GptDisk();
       // The stored array CRC goes up by one in each copy while the entries stay as they are. The
       // first element is spelled as std::uint64_t because the braced list needs one element type.
       for (const std::uint64_t lba : {std::uint64_t{1}, GptLast}) {
         disk_test::SetHeaderField(&image, 512, lba, EntryArrayCrc, 4,
                                   disk_test::Get(image, lba * 512 + EntryArrayCrc, 4) + 1);
       }
       return image;
     },
     1, "entry array CRC32 is"},
    {"mbr unused entry", MbrDisk, 3, "partition 3 is empty"},
    {"mbr extended partition", MbrDisk, 2, "partition 2 is the extended partition"},
    {"mbr logical past the chain", MbrDisk, 8,
     "partition 8 is absent: the logical partitions are "
     "5 to 7"},
    {"mbr extended partition without logical ones",
     [] {
       Image image = disk_test::MakeMbr(64, 1);
       disk_test::PutMbrEntry(&image, 0, 1, 0x0F, 16, 32);
       // The call is needed although it writes an empty entry: it makes LBA 16 a valid record.
       // Without it, as in the next row, the error is about a missing boot signature.
       disk_test::PutMbrEntry(&image, 16, 0, 0, 0, 0); // a record with no entries
       return image;
     },
     5, "partition 5 is absent: the extended partition holds no logical partition"},
    {"mbr extended partition without a record",
     [] {
       Image image = disk_test::MakeMbr(64, 1);
       disk_test::PutMbrEntry(&image, 0, 1, 0x0F, 16, 32);
       return image;
     },
     5, "holds no logical partition (no boot signature in the record at LBA 16)"},
    {"mbr without an extended partition",
     [] {
       Image image = disk_test::MakeMbr(64, 1);
       disk_test::PutMbrEntry(&image, 0, 0, 0x83, 1, 10);
       return image;
     },
     5, "partition 5 is absent: the MBR has no extended partition"},
    {"mbr primary past the end",
     [] {
       Image image = disk_test::MakeMbr(64, 1);
       // 32 + 0xFFFFFFFF wraps to 31 in 32 bits, which would look like an end inside the 64
       // sectors.
       disk_test::PutMbrEntry(&image, 0, 0, 0x83, 32, 0xFFFFFFFF);
       return image;
     },
     1, "partition 1 (LBA 32, 4294967295 sectors) runs past the end of the disk (64 sectors)"},
    {"mbr primary over the table",
     [] {
       Image image = disk_test::MakeMbr(64, 1);
       disk_test::PutMbrEntry(&image, 0, 0, 0x83, 0, 10);
       return image;
     },
     1, "partition 1 starts at LBA 0"},
    {"mbr extended past the end",
     [] {
       Image image = disk_test::MakeMbr(64, 1);
       // Slot 1 is partition 2, and the error names that one although partition 5 was asked for.
       disk_test::PutMbrEntry(&image, 0, 1, 0x05, 32, 100);
       return image;
     },
     5, "the extended partition 2 (LBA 32, 100 sectors) runs past the end"},
    {"mbr chain looping to itself",
     [] {
       Image image = MbrDisk();
       // Links count from the extended partition's start, not from the record that holds them:
       // 0x1000 + 0x600 = 0x1600. Asking for partition 9, past the last logical one, makes the
       // walk follow the link.
       disk_test::PutMbrEntry(&image, 0x1600, 1, 0x05, 0x600, 0x100); // back to 0x1600
       return image;
     },
     9, "the extended partition's chain loops back to LBA 5632"},
    {"mbr chain looping to its start",
     [] {
       Image image = MbrDisk();
       // A link of 0 leads to the extended partition's first sector, 0x1000, which is LBA 4096.
       disk_test::PutMbrEntry(&image, 0x1600, 1, 0x05, 0, 0x100);
       return image;
     },
     9, "loops back to LBA 4096"},
    {"mbr chain leaving the extended partition",
     [] {
       Image image = MbrDisk();
       // 0x1000 + 0x7000 = 0x8000, LBA 32768, far outside the extended partition.
       disk_test::PutMbrEntry(&image, 0x1200, 2, 0x05, 0x7000, 0x100);
       return image;
     },
     7, "the extended partition's chain leaves it, to LBA 32768"},
    {"mbr chain of records without partitions",
     [] {
       Image image = disk_test::MakeMbr(4096, 1);
       disk_test::PutMbrEntry(&image, 0, 0, 0x05, 1, 4000);
       // Record n links to relative sector n, which is LBA n + 1, the next record. No address
       // repeats and no partition turns up, so neither the loop check nor the count of partitions
       // ends this walk, just the limit of 1024 records.
       for (std::uint32_t record = 1; record < 4000; ++record) {
         disk_test::PutMbrEntry(&image, record, 1, 0x05, record, 1);
       }
       return image;
     },
     5, "chain is longer than 1024 records"},
    {"mbr chain ending without a boot signature",
     [] {
       Image image = MbrDisk();
       // Clears the first signature byte of the third record: partitions 5 and 6 before it
       // survive, 7 is lost, and the error adds why the chain stopped.
       image[0x1600 * 512 + 510] = 0;
       return image;
     },
     7,
     "partition 7 is absent: the logical partitions are 5 to 6 (no boot signature in the record "
     "at LBA 5632)"},
};

TEST(PartitionTableTest, RefusesMissingWrongAndHostileTables) {
  for (const Refused& c : RefusedCases) {
    SCOPED_TRACE(c.Name);
    const Image image = c.Make();
    const devpath_disk::PartitionLookup lookup =
        devpath_disk::FindPartition(disk_test::MemoryDisk(image, 512), c.Number);
    // The message dereferences the partition, which is fine because it is evaluated when the check
    // fails, that is when there is one.
    ASSERT_FALSE(lookup.Partition) << devpath_disk::HardDriveText(*lookup.Partition);
    EXPECT_NE(lookup.Error.find(c.Error), std::string::npos) << lookup.Error;
  }
}

// Random damage to the tables' sectors (a fixed seed, so every run is the
// same): every lookup ends with a partition inside the disk or an error, and
// every read stays inside the image.
TEST(PartitionTableTest, DamagedTablesGiveAPartitionInsideTheDiskOrAnError) {
  std::mt19937 random(20261225);
  // Small disks, so that each round copies little: a GPT of 256 sectors
  // and an MBR of 512 with three logical partitions.
  Image gpt = disk_test::MakeGpt(512, 256,
                                 {{1, 40, 99, disk_test::GuidFromText(EspGuid)},
                                  {3, 100, 180, disk_test::GuidFromText(RootGuid)}});
  // The extended partition covers 0x40 to 0x1FF. Its records are at 0x40, 0x80 and 0xC0, linked by
  // offsets from 0x40, and each logical partition starts 0x10 after its record.
  Image mbr = disk_test::MakeMbr(512, 0x4E2A1C3B);
  disk_test::PutMbrEntry(&mbr, 0, 0, 0x0C, 0x10, 0x20);
  disk_test::PutMbrEntry(&mbr, 0, 1, 0x0F, 0x40, 0x1C0);
  disk_test::PutMbrEntry(&mbr, 0x40, 0, 0x83, 0x10, 0x20);
  disk_test::PutMbrEntry(&mbr, 0x40, 1, 0x05, 0x40, 0x40);
  disk_test::PutMbrEntry(&mbr, 0x80, 0, 0x83, 0x10, 0x20);
  disk_test::PutMbrEntry(&mbr, 0x80, 1, 0x05, 0x80, 0x40);
  disk_test::PutMbrEntry(&mbr, 0xC0, 0, 0x83, 0x10, 0x20);
  // The sectors worth damaging. In the GPT disk these are the protective MBR, the primary header,
  // the first two sectors of its entries, the first sector of the backup's entries (223) and the
  // backup header (255); in the other, the MBR and its three records.
  const std::pair<Image, std::vector<size_t>> disks[] = {
      {gpt, {0, 1, 2, 3, 255 - 32, 255}},
      {mbr, {0, 0x40, 0x80, 0xC0}},
  };
  for (const auto& [original, sectors] : disks) {
    for (int round = 0; round < 1000; ++round) {
      // A fresh copy each round, so damage does not pile up until nothing can be parsed.
      Image image = original;
      // One to eight bytes are overwritten, by round number. A random byte may equal the old one,
      // so a round can also leave the table intact.
      for (int flip = 0; flip < 1 + round % 8; ++flip) {
        const size_t sector = sectors[random() % sectors.size()];
        image[sector * 512 + random() % 512] = static_cast<std::uint8_t>(random());
      }
      const devpath_disk::Disk disk = disk_test::MemoryDisk(image, 512);
      // 1 and 3 exist in the GPT, and 5 and 7 are the first and last logical partitions of the MBR
      // disk. The remaining pairings ask for empty slots, which damage may fill.
      for (const std::uint32_t number : {1u, 3u, 5u, 7u}) {
        const devpath_disk::PartitionLookup lookup = devpath_disk::FindPartition(disk, number);
        if (lookup.Partition) {
          EXPECT_GE(lookup.Partition->Start, 1u);
          // The size must fit in what remains after the start: from sector 0x10 of 512, at most
          // 496 sectors. Written this way the check needs no sum of two damaged values.
          EXPECT_LE(lookup.Partition->Size, disk.SectorCount - lookup.Partition->Start);
        } else {
          EXPECT_NE(lookup.Error, "");
        }
      }
    }
  }
}

} // namespace
