// Reading, checking and laying out PE32+ images: the built firmware image is
// accepted and relocated correctly, and copies of it with one field broken are
// refused with the matching reason, by the check alone and by the loader.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>

#include "peimage/PeImage.h"
#include "peimage/PeLoader.h"
#include "tests/image/ImageFile.h"

namespace {

using peimage::Headers;
using peimage::Refusal;
using peimage::Result;

// Gives each test its own copy of the file and its parsed headers. The tests break copies of
// bytes_, so headers_ keeps describing the intact image.
class PeImageTest : public ::testing::Test {
protected:
  void SetUp() override {
    SKIP_WITHOUT_IMAGE();
    // The provider image: unlike the RAID driver it holds absolute
    // addresses (its protocol tables), so it carries base relocations.
    bytes_ = imagetest::ReadImageFile(imagetest::ProviderImageFilePath());
    const Result<Headers> read = peimage::ReadHeaders(bytes_.data(), bytes_.size());
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests can use
    // headers_ without checking it again.
    ASSERT_TRUE(read.Ok()) << read.Error().Message;
    headers_ = read.Value();
    // Several mutations and tests write into the first relocation block, which has to exist for
    // that.
    ASSERT_GT(headers_.Directories[peimage::DirectoryBaseRelocation].Size, 0u);
  }

  std::vector<std::uint8_t> bytes_;
  Headers headers_;
};

// One broken copy of the image: what to change and what the refusal says.
struct Mutation {
  const char* Name;
  // Receives the headers of the intact image, so the offsets it writes to do not depend on the
  // field being broken.
  std::function<void(std::vector<std::uint8_t>&, const Headers&)> Apply;
  Refusal Expected;
  // Tells apart cases with the same refusal: BadAlignment covers file alignment, section data,
  // image base and more, and only the text shows which rule was hit.
  const char* MessagePart;
};

// Copying bytes avoids an unaligned store, as header offsets need not suit the type. The value
// lands in host byte order, which has to be little-endian to match the format. The offset is not
// checked against the size.
void Put16(std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint16_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

void Put32(std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint32_t value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The 4 bytes skipped are the PE signature.
std::uint64_t Coff(const Headers& headers) {
  return headers.PeHeaderOffset + 4;
}
// The COFF header is 20 bytes long and the optional header follows it directly.
std::uint64_t Optional(const Headers& headers) {
  return Coff(headers) + 20;
}
std::uint64_t SectionEntry(const Headers& headers, std::size_t index) {
  return headers.SectionTableOffset + 40 * index;
}
// In PE32+ the directories start 112 bytes into the optional header and take 8 bytes each, address
// then size. Entry 5, the base relocations, is therefore at 112 + 40 = 152.
std::uint64_t DirectoryEntry(const Headers& headers, std::size_t index) {
  return Optional(headers) + 112 + 8 * index;
}

// Finds the first section in which the flag is set, or clear if set is false. If there is none,
// the test is marked as failed and the caller goes on with section 0.
std::size_t SectionIndex(const Headers& headers, std::uint32_t flag, bool set) {
  for (std::size_t index = 0; index < headers.Sections.size(); ++index) {
    if (((headers.Sections[index].Characteristics & flag) != 0) == set) {
      return index;
    }
  }
  ADD_FAILURE() << "no section with flag " << flag << (set ? " set" : " clear");
  return 0;
}

// File offset of the first relocation block.
std::uint64_t RelocationFileOffset(const Headers& headers) {
  const std::uint32_t rva = headers.Directories[peimage::DirectoryBaseRelocation].VirtualAddress;
  for (const peimage::Section& section : headers.Sections) {
    if (section.Contains(rva)) {
      // Turns a memory address into a file position by keeping the distance from the section
      // start. With a section at 0x5000 whose data begins at 0x3800, address 0x5010 is at 0x3810
      // in the file.
      return section.PointerToRawData + (rva - section.VirtualAddress);
    }
  }
  ADD_FAILURE() << "relocation directory is in no section";
  return 0;
}

// Appends a certificate table to the file after pad zero bytes and points
// the security directory at it: one entry per payload size given, each a
// WIN_CERTIFICATE of revision 2.0 holding that many bytes of stand-in
// signature and padded to 8 bytes. Returns the table's file offset. The
// loader verifies no signature, so the bytes need not be a real one.
std::uint64_t AppendCertificateTable(std::vector<std::uint8_t>& bytes, const Headers& headers,
                                     std::size_t pad = 0,
                                     std::initializer_list<std::uint32_t> payloads = {24}) {
  bytes.resize(bytes.size() + pad);
  const std::uint64_t start = bytes.size();
  for (const std::uint32_t payload : payloads) {
    const std::uint64_t entry = bytes.size();
    const std::uint32_t length =
        static_cast<std::uint32_t>(peimage::CertificateHeaderSize) + payload;
    bytes.resize(entry + (length + 7) / 8 * 8, 0xA5);
    Put32(bytes, entry, length);
    Put16(bytes, entry + peimage::CertificateRevisionField, peimage::CertificateRevision2);
    Put16(bytes, entry + peimage::CertificateTypeField, peimage::CertificatePkcsSignedData);
  }
  Put32(bytes, DirectoryEntry(headers, peimage::DirectorySecurity),
        static_cast<std::uint32_t>(start));
  Put32(bytes, DirectoryEntry(headers, peimage::DirectorySecurity) + 4,
        static_cast<std::uint32_t>(bytes.size() - start));
  return start;
}

void PutSecurityDirectory(std::vector<std::uint8_t>& bytes, const Headers& headers,
                          std::uint64_t start, std::uint64_t size) {
  Put32(bytes, DirectoryEntry(headers, peimage::DirectorySecurity),
        static_cast<std::uint32_t>(start));
  Put32(bytes, DirectoryEntry(headers, peimage::DirectorySecurity) + 4,
        static_cast<std::uint32_t>(size));
}

const Mutation Mutations[] = {
    {"BadMz", [](auto& b, const Headers&) { b[0] = 'X'; }, Refusal::BadDosSignature, "MZ"},
    {"PeOffsetOutsideFile",
     [](auto& b, const Headers&) { Put32(b, 0x3C, static_cast<std::uint32_t>(b.size() - 8)); },
     Refusal::Truncated, "outside the file"},
    {"BadPeSignature", [](auto& b, const Headers& h) { b[h.PeHeaderOffset + 1] = 'Q'; },
     Refusal::BadPeSignature, "PE signature"},
    {"WrongMachine", [](auto& b, const Headers& h) { Put16(b, Coff(h), 0x014C); },
     Refusal::WrongMachine, "0x14C is not x86-64"},
    {"TooManySections", [](auto& b, const Headers& h) { Put16(b, Coff(h) + 2, 97); },
     Refusal::BadSectionTable, "97 sections"},
    {"ShortOptionalHeader", [](auto& b, const Headers& h) { Put16(b, Coff(h) + 16, 100); },
     Refusal::BadOptionalHeader, "too short"},
    {"Pe32Magic", [](auto& b, const Headers& h) { Put16(b, Optional(h), 0x10B); },
     Refusal::NotPe32Plus, "not PE32+"},
    {"WindowsSubsystem", [](auto& b, const Headers& h) { Put16(b, Optional(h) + 68, 2); },
     Refusal::WrongSubsystem, "subsystem 2"},
    {"OversizedImage",
     [](auto& b, const Headers& h) { Put32(b, Optional(h) + 56, (64u << 20) + 0x1000); },
     Refusal::ImageTooLarge, "64 MiB"},
    {"ImageSmallerThanHeaders",
     [](auto& b, const Headers& h) { Put32(b, Optional(h) + 56, 0x100); }, Refusal::BadHeaderSize,
     "SizeOfHeaders"},
    {"SectionDataOutsideFile",
     [](auto& b, const Headers& h) {
       Put32(b, SectionEntry(h, 0) + 20, static_cast<std::uint32_t>(b.size()) - 0x100);
     },
     Refusal::SectionOutsideFile, "outside the file"},
    {"SectionOutsideImage",
     [](auto& b, const Headers& h) {
       Put32(b, SectionEntry(h, h.Sections.size() - 1) + 8, h.SizeOfImage);
     },
     Refusal::SectionOutsideImage, "outside the image"},
    {"MisalignedSection",
     [](auto& b, const Headers& h) {
       Put32(b, SectionEntry(h, 0) + 12, h.Sections[0].VirtualAddress + 0x10);
     },
     Refusal::BadAlignment, "alignment"},
    {"OverlappingSections",
     [](auto& b, const Headers& h) {
       Put32(b, SectionEntry(h, 1) + 12, h.Sections[0].VirtualAddress);
     },
     Refusal::SectionsOverlap, "overlaps"},
    {"WritableCode",
     [](auto& b, const Headers& h) {
       const std::size_t code = SectionIndex(h, peimage::SectionExecute, true);
       Put32(b, SectionEntry(h, code) + 36,
             h.Sections[code].Characteristics | peimage::SectionWrite);
     },
     Refusal::WritableAndExecutable, "writable and executable"},
    {"EntryOutsideImage",
     [](auto& b, const Headers& h) { Put32(b, Optional(h) + 16, h.SizeOfImage); },
     Refusal::EntryOutsideImage, "outside the image"},
    {"EntryInData",
     [](auto& b, const Headers& h) {
       const std::size_t data = SectionIndex(h, peimage::SectionExecute, false);
       Put32(b, Optional(h) + 16, h.Sections[data].VirtualAddress);
     },
     Refusal::EntryNotInCode, "not inside an executable section"},
    {"ImportDirectory",
     [](auto& b, const Headers& h) {
       Put32(b, DirectoryEntry(h, 1), h.Sections[0].VirtualAddress);
       Put32(b, DirectoryEntry(h, 1) + 4, 20);
     },
     Refusal::HasImports, "import directory"},
    {"RelocationDirectoryOutsideImage",
     [](auto& b, const Headers& h) { Put32(b, DirectoryEntry(h, 5), h.SizeOfImage - 4); },
     Refusal::RelocationsOutsideImage, "relocation directory"},
    {"RelocationBlockPastDirectory",
     [](auto& b, const Headers& h) {
       Put32(b, RelocationFileOffset(h) + 4, h.Directories[5].Size + 8);
     },
     Refusal::BadRelocationBlock, "relocation block"},
    {"RelocationTargetOutsideImage",
     [](auto& b, const Headers& h) { Put32(b, RelocationFileOffset(h), h.SizeOfImage); },
     Refusal::RelocationOutsideImage, "relocation target"},
    {"FileAlignmentNotAPowerOfTwo",
     [](auto& b, const Headers& h) {
       Put32(b, Optional(h) + peimage::OptionalFileAlignmentField, 0x300);
     },
     Refusal::BadAlignment, "file alignment 0x300"},
    {"FileAlignmentTooSmall",
     [](auto& b, const Headers& h) {
       Put32(b, Optional(h) + peimage::OptionalFileAlignmentField, 0x100);
     },
     Refusal::BadAlignment, "from 512 to 64 KiB"},
    {"FileAlignmentTooLarge",
     [](auto& b, const Headers& h) {
       Put32(b, Optional(h) + peimage::OptionalFileAlignmentField, 0x20000);
     },
     Refusal::BadAlignment, "from 512 to 64 KiB"},
    {"SectionDataMisaligned",
     [](auto& b, const Headers& h) {
       Put32(b, SectionEntry(h, 0) + peimage::SectionPointerToRawDataField,
             h.Sections[0].PointerToRawData + 0x10);
     },
     Refusal::BadAlignment, "file-alignment boundary"},
    {"SectionDataInTheHeaders",
     [](auto& b, const Headers& h) {
       Put32(b, SectionEntry(h, 0) + peimage::SectionPointerToRawDataField, 0);
     },
     Refusal::SectionDataOverlapsHeaders, "overlaps the headers"},
    {"RelocationPatchesTheRelocations",
     [](auto& b, const Headers& h) {
       const std::uint32_t directory =
           h.Directories[peimage::DirectoryBaseRelocation].VirtualAddress;
       Put32(b, RelocationFileOffset(h), directory & ~0xFFFu);
       Put16(b, RelocationFileOffset(h) + peimage::RelocationBlockHeaderSize,
             static_cast<std::uint16_t>((peimage::RelocationDir64 << 12) | (directory & 0xFFF)));
     },
     Refusal::RelocationPatchesRelocations, "inside the relocation directory"},
    {"ImageBaseOffByOne",
     [](auto& b, const Headers& h) {
       Put32(b, Optional(h) + peimage::OptionalImageBaseField,
             static_cast<std::uint32_t>(h.ImageBase) + 1);
     },
     Refusal::BadAlignment, "image base 0x140000001 is not a multiple of 64 KiB"},
    {"ImageBaseOnAPageOnly",
     [](auto& b, const Headers& h) {
       Put32(b, Optional(h) + peimage::OptionalImageBaseField,
             static_cast<std::uint32_t>(h.ImageBase) + 0x1000);
     },
     Refusal::BadAlignment, "not a multiple of 64 KiB"},
    {"SizeOfImageOffTheSectionAlignment",
     [](auto& b, const Headers& h) {
       Put32(b, Optional(h) + peimage::OptionalSizeOfImageField, h.SizeOfImage - 0x800);
     },
     Refusal::BadAlignment, "not a multiple of the section alignment 0x1000"},
    {"SizeOfHeadersOffTheFileAlignment",
     [](auto& b, const Headers& h) {
       Put32(b, Optional(h) + peimage::OptionalSizeOfHeadersField, h.SizeOfHeaders - 0x10);
     },
     Refusal::BadAlignment, "not a multiple of the file alignment 0x200"},
    {"CodeMostlyOutsideTheFile",
     [](auto& b, const Headers& h) {
       const std::size_t code = SectionIndex(h, peimage::SectionExecute, true);
       Put32(b, SectionEntry(h, code) + peimage::SectionSizeOfRawDataField, 2);
     },
     Refusal::CodeBeyondFileData, "file data (0x2 bytes) is shorter than"},
    {"RelocationOfTheHeaderPage",
     [](auto& b, const Headers& h) { Put32(b, RelocationFileOffset(h), 0); },
     Refusal::RelocationPatchesHeaders, "patches page 0x0, which holds the headers"},
    {"HighLowRelocation",
     [](auto& b, const Headers& h) {
       const std::uint64_t entry = RelocationFileOffset(h) + 8;
       Put16(b, entry,
             static_cast<std::uint16_t>((3u << 12) | ((b[entry] | (b[entry + 1] << 8)) & 0xFFF)));
     },
     Refusal::UnsupportedRelocation, "relocation type 3"},
    {"CertificateTablePastTheFile",
     [](auto& b, const Headers& h) {
       const std::uint64_t start = AppendCertificateTable(b, h);
       PutSecurityDirectory(b, h, start, b.size() - start + 8);
     },
     Refusal::CertificateTableOutsideFile, "lies outside the file"},
    {"BytesAfterTheCertificateTable",
     [](auto& b, const Headers& h) {
       AppendCertificateTable(b, h);
       b.resize(b.size() + 16);
     },
     Refusal::BadCertificateTable, "ends 0x10 bytes before the end of the file"},
    {"CertificateTableOffAnEightByteBoundary",
     [](auto& b, const Headers& h) { AppendCertificateTable(b, h, 4); },
     Refusal::BadCertificateTable, "8-byte boundary"},
    {"CertificateTableInTheHeaders",
     [](auto& b, const Headers& h) {
       AppendCertificateTable(b, h);
       PutSecurityDirectory(b, h, 8, 32);
     },
     Refusal::CertificateTableOverlapsImage, "overlaps the headers"},
    {"CertificateTableOverSectionData",
     [](auto& b, const Headers& h) {
       const std::uint64_t start = AppendCertificateTable(b, h);
       PutSecurityDirectory(b, h, h.Sections[0].PointerToRawData, b.size() - start);
     },
     Refusal::CertificateTableOverlapsImage, "overlaps the file data of section '.text'"},
    {"CertificateTableAcrossTwoSections",
     [](auto& b, const Headers& h) {
       AppendCertificateTable(b, h);
       const peimage::Section& last = h.Sections[1];
       PutSecurityDirectory(b, h, last.PointerToRawData - 8, 16);
     },
     Refusal::CertificateTableOverlapsImage, "overlaps the file data of section"},
    {"CertificateEntryShorterThanItsHeader",
     [](auto& b, const Headers& h) { Put32(b, AppendCertificateTable(b, h), 4); },
     Refusal::BadCertificateTable, "has length 0x4"},
    {"CertificateEntryPastTheTable",
     [](auto& b, const Headers& h) { Put32(b, AppendCertificateTable(b, h), 8 + 24 + 8); },
     Refusal::BadCertificateTable, "has length 0x28, which does not fit"},
    {"CertificateEntryOfAnUnknownRevision",
     [](auto& b, const Headers& h) {
       Put16(b, AppendCertificateTable(b, h) + peimage::CertificateRevisionField, 0x0300);
     },
     Refusal::BadCertificateTable, "revision 0x300, not 1.0"},
    {"CertificateTableTailShorterThanAHeader",
     [](auto& b, const Headers& h) {
       const std::uint64_t start = AppendCertificateTable(b, h);
       b.resize(b.size() + 4);
       PutSecurityDirectory(b, h, start, b.size() - start);
     },
     Refusal::BadCertificateTable, "0x4 bytes at"},
};

TEST_F(PeImageTest, RefusesEachBrokenCopyWithItsReason) {
  for (const Mutation& mutation : Mutations) {
    SCOPED_TRACE(mutation.Name);
    // A fresh copy for each case keeps one mutation from adding to the next.
    std::vector<std::uint8_t> broken = bytes_;
    mutation.Apply(broken, headers_);
    const Result<> checked = peimage::ValidateAndLayOut(broken.data(), broken.size());
    EXPECT_EQ(peimage::RefusalOf(checked), mutation.Expected) << peimage::MessageOf(checked);
    EXPECT_NE(peimage::MessageOf(checked).find(mutation.MessagePart), std::string::npos)
        << peimage::MessageOf(checked);

    // The loader must refuse with the same reason as the check alone.
    const Result<peimage::LoadedImage> loaded = peimage::LoadImage(broken.data(), broken.size());
    EXPECT_EQ(peimage::RefusalOf(loaded), mutation.Expected) << peimage::MessageOf(loaded);
  }
}

// A signed copy, with two entries (the first of a length off the 8-byte
// grid, so the second starts after padding), loads exactly as the unsigned
// file does: the table is no part of the image, and only the security
// directory's entry in the headers differs.
TEST_F(PeImageTest, AcceptsACertificateTableAndLoadsNoneOfIt) {
  std::vector<std::uint8_t> signedCopy = bytes_;
  AppendCertificateTable(signedCopy, headers_, 0, {21, 1500});
  const Result<> checked = peimage::ValidateAndLayOut(signedCopy.data(), signedCopy.size());
  ASSERT_TRUE(checked.Ok()) << checked.Error().Message;
  const Result<Headers> read = peimage::ReadHeaders(signedCopy.data(), signedCopy.size());
  ASSERT_TRUE(read.Ok());

  std::vector<std::uint8_t> unsignedImage(headers_.SizeOfImage);
  std::vector<std::uint8_t> signedImage(headers_.SizeOfImage);
  const std::uint64_t address = headers_.ImageBase + 0x40000;
  ASSERT_TRUE(
      peimage::LayOutImage(bytes_.data(), bytes_.size(), headers_, unsignedImage.data(), address)
          .Ok());
  ASSERT_TRUE(peimage::LayOutImage(signedCopy.data(), signedCopy.size(), read.Value(),
                                   signedImage.data(), address)
                  .Ok());
  const std::uint64_t directory = DirectoryEntry(headers_, peimage::DirectorySecurity);
  for (std::size_t offset = 0; offset < signedImage.size(); ++offset) {
    if (offset < directory || offset >= directory + 8) {
      ASSERT_EQ(signedImage[offset], unsignedImage[offset]) << "at " << offset;
    }
  }
  const Result<peimage::LoadedImage> loaded =
      peimage::LoadImage(signedCopy.data(), signedCopy.size());
  EXPECT_TRUE(loaded.Ok()) << peimage::MessageOf(loaded);
}

TEST_F(PeImageTest, RefusesEveryTruncatedCopy) {
  // Small steps through the headers, larger ones through the sections.
  for (std::size_t size = 0; size < bytes_.size(); size += size < headers_.SizeOfHeaders ? 1 : 61) {
    std::vector<std::uint8_t> truncated(bytes_.begin(), bytes_.begin() + size);
    const Result<> result = peimage::ValidateAndLayOut(truncated.data(), truncated.size());
    // Stops at the first accepted length, as one faulty check could otherwise report a failure for
    // a great many sizes.
    ASSERT_FALSE(result.Ok()) << "accepted the first " << size << " bytes";
    ASSERT_FALSE(result.Error().Message.empty());
  }
}

// DIR64 entries in the file's relocation blocks, counted straight from the
// section bytes.
int CountDir64Entries(const std::vector<std::uint8_t>& bytes, const Headers& headers) {
  const std::uint64_t start = RelocationFileOffset(headers);
  const std::uint64_t end = start + headers.Directories[peimage::DirectoryBaseRelocation].Size;
  int count = 0;
  // A block is read only if its 8-byte header fits before the end of the directory.
  for (std::uint64_t block = start; block + 8 <= end;) {
    std::uint32_t size;
    std::memcpy(&size, bytes.data() + block + 4, 4);
    for (std::uint64_t at = block + 8; at + 2 <= block + size; at += 2) {
      // An entry has two bytes with its type in the top four bits, so the second byte decides:
      // 0xA123 is stored as 23 A1, and A1 shifted by four is 10. Padding entries have type 0 and
      // add nothing.
      count += (bytes[at + 1] >> 4) == peimage::RelocationDir64;
    }
    // A size below 8 could not cover the block's own header, and 0 would loop forever. Adding end
    // moves past the directory and ends the loop.
    block += size < 8 ? end : size;
  }
  return count;
}

TEST_F(PeImageTest, RelocationsMoveEveryAbsoluteAddressWithTheImage) {
  // At the preferred base nothing moves: the layout holds the file's bytes
  // and zeroes the rest of each section.
  std::vector<std::uint8_t> preferred(headers_.SizeOfImage, 0xCC);
  ASSERT_TRUE(peimage::LayOutImage(bytes_.data(), bytes_.size(), headers_, preferred.data(),
                                   headers_.ImageBase)
                  .Ok());
  for (const peimage::Section& section : headers_.Sections) {
    SCOPED_TRACE(section.Name);
    EXPECT_EQ(0, std::memcmp(preferred.data() + section.VirtualAddress,
                             bytes_.data() + section.PointerToRawData, section.FileBytes()));
    for (std::uint64_t at = section.FileBytes(); at < section.Extent(); ++at) {
      ASSERT_EQ(preferred[section.VirtualAddress + at], 0) << "at " << at;
    }
  }

  // Moved by a distance with a non-zero low byte, every patched word differs
  // from its original in its first byte, by exactly that distance, and still
  // points into the image.
  const std::uint64_t moved = headers_.ImageBase + 0x123456789ULL;
  // The image is laid out for the address in moved but stays in this buffer; that address enters
  // only into the arithmetic and is not accessed.
  std::vector<std::uint8_t> image(headers_.SizeOfImage);
  ASSERT_TRUE(
      peimage::LayOutImage(bytes_.data(), bytes_.size(), headers_, image.data(), moved).Ok());
  int patched = 0;
  for (std::size_t offset = 0; offset < image.size();) {
    if (image[offset] == preferred[offset]) {
      ++offset;
      continue;
    }
    // Has to be fatal, since the copies below would otherwise read past the buffers.
    ASSERT_LE(offset + 8, image.size());
    std::uint64_t value, original;
    std::memcpy(&value, image.data() + offset, 8);
    std::memcpy(&original, preferred.data() + offset, 8);
    EXPECT_EQ(value - original, moved - headers_.ImageBase) << "at " << offset;
    // The subtraction is unsigned, so an address below the image base wraps to a huge number and
    // fails this single comparison too.
    EXPECT_LT(original - headers_.ImageBase, headers_.SizeOfImage) << "at " << offset;
    ++patched;
    // Skips the whole word, because its upper bytes may differ as well and would be counted as
    // further patches.
    offset += 8;
  }
  // Rules out that the next comparison passes with 0 on both sides.
  EXPECT_GT(patched, 0);
  // Equal counts show that no listed address was left out and that nothing beyond the list was
  // changed.
  EXPECT_EQ(patched, CountDir64Entries(bytes_, headers_));
}

// A fault in the last relocation entry refuses the image before any entry
// is applied, at whatever address it is laid out, the preferred base too.
TEST_F(PeImageTest, RefusesRelocationsBeforeApplyingAny) {
  std::vector<std::uint8_t> broken = bytes_;
  const std::uint64_t start = RelocationFileOffset(headers_);
  const std::uint32_t size = headers_.Directories[peimage::DirectoryBaseRelocation].Size;
  // The last two bytes of the directory become an entry of type 3 with offset 0. The entries
  // before it stay valid and could be applied before the fault is reached.
  Put16(broken, start + size - peimage::RelocationEntrySize, 3u << 12);
  const Result<Headers> read = peimage::ReadHeaders(broken.data(), broken.size());
  // The headers still read without error, so the refusals below come from LayOutImage looking at
  // the relocation data.
  ASSERT_TRUE(read.Ok());
  const Headers& headers = read.Value();

  // At the preferred base the distance is 0, so this buffer holds the sections without any address
  // moved and serves as the reference.
  std::vector<std::uint8_t> unpatched(headers.SizeOfImage);
  const Result<> atBase = peimage::LayOutImage(broken.data(), broken.size(), headers,
                                               unpatched.data(), headers.ImageBase);
  EXPECT_EQ(peimage::RefusalOf(atBase), Refusal::UnsupportedRelocation);

  std::vector<std::uint8_t> moved(headers.SizeOfImage);
  const Result<> elsewhere = peimage::LayOutImage(broken.data(), broken.size(), headers,
                                                  moved.data(), headers.ImageBase + 0x10000);
  EXPECT_EQ(peimage::RefusalOf(elsewhere), Refusal::UnsupportedRelocation);
  // One applied entry would have added 0x10000 to a word in moved and made the buffers differ.
  EXPECT_TRUE(moved == unpatched) << "relocations were applied before the refusal";
}

} // namespace
