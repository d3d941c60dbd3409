// The built images are what a platform build takes in: PE32+ boot-service
// drivers for x86-64 that import nothing and have no section that is both
// writable and executable. The provider image carries base relocations; the
// RAID driver image holds no absolute address, has none, and is not marked as
// stripped of them, so it too loads anywhere.
#include <gtest/gtest.h>

#include "peimage/PeImage.h"
#include "tests/image/ImageFile.h"

namespace {

struct BuiltImage {
  const char* Name;
  std::string (*Path)();
  bool HasRelocations;
};

const BuiltImage BuiltImages[] = {
    {"QevRaidDriver.efi", imagetest::ImageFilePath, false},
    {"QevDevicePath.efi", imagetest::ProviderImageFilePath, true},
};

TEST(ImageHeaders, DescribeRelocatableBootServiceDrivers) {
  SKIP_WITHOUT_IMAGE();
  for (const BuiltImage& built : BuiltImages) {
    SCOPED_TRACE(built.Name);
    const std::vector<std::uint8_t> bytes = imagetest::ReadImageFile(built.Path());
    const peimage::Result<peimage::Headers> read = peimage::ReadHeaders(bytes.data(), bytes.size());
    ASSERT_TRUE(read.Ok()) << read.Error().Message;
    const peimage::Headers& headers = read.Value();

    EXPECT_EQ(headers.Machine, 0x8664);
    EXPECT_EQ(headers.Magic, 0x20B);
    EXPECT_EQ(headers.Subsystem, 11);
    EXPECT_EQ(headers.Characteristics & peimage::FileRelocsStripped, 0);

    const std::uint32_t importDirectory = 1;
    const std::uint32_t relocationDirectory = 5;
    ASSERT_GT(headers.NumberOfRvaAndSizes, relocationDirectory);
    EXPECT_EQ(headers.Directories[importDirectory].Size, 0u);
    EXPECT_EQ(headers.Directories[importDirectory].VirtualAddress, 0u);
    EXPECT_EQ(headers.Directories[relocationDirectory].Size > 0, built.HasRelocations);

    const std::uint32_t code = 0x20;
    const std::uint32_t execute = 0x20000000;
    const std::uint32_t write = 0x80000000;
    int entrySections = 0;
    for (const peimage::Section& section : headers.Sections) {
      EXPECT_FALSE((section.Characteristics & write) != 0 &&
                   (section.Characteristics & execute) != 0)
          << "section " << section.Name << " is writable and executable";
      if (section.Contains(headers.AddressOfEntryPoint)) {
        ++entrySections;
        EXPECT_NE(section.Characteristics & code, 0u) << section.Name;
        EXPECT_NE(section.Characteristics & execute, 0u) << section.Name;
      }
    }
    EXPECT_EQ(entrySections, 1) << "entry point " << headers.AddressOfEntryPoint;
  }
}

// Laid out away from the preferred base, as the loader checks do.
TEST(ImageHeaders, PassTheLoaderChecks) {
  SKIP_WITHOUT_IMAGE();
  for (const BuiltImage& built : BuiltImages) {
    SCOPED_TRACE(built.Name);
    const std::vector<std::uint8_t> bytes = imagetest::ReadImageFile(built.Path());
    const peimage::Result<> result = peimage::ValidateAndLayOut(bytes.data(), bytes.size());
    EXPECT_TRUE(result.Ok()) << peimage::MessageOf(result);
  }
}

// An image without relocations moves only when it is not marked as stripped
// of them.
TEST(ImageHeaders, AnImageMarkedStrippedStaysAtItsBase) {
  SKIP_WITHOUT_IMAGE();
  std::vector<std::uint8_t> bytes = imagetest::ReadImageFile();
  const peimage::Result<peimage::Headers> read = peimage::ReadHeaders(bytes.data(), bytes.size());
  ASSERT_TRUE(read.Ok()) << read.Error().Message;
  const peimage::Headers headers = read.Value();
  ASSERT_EQ(headers.Directories[peimage::DirectoryBaseRelocation].Size, 0u);
  const std::uint64_t characteristics =
      headers.PeHeaderOffset + peimage::PeSignatureSize + peimage::CoffCharacteristicsField;
  bytes[characteristics] |= peimage::FileRelocsStripped;
  const peimage::Result<> moved = peimage::ValidateAndLayOut(bytes.data(), bytes.size());
  EXPECT_EQ(peimage::RefusalOf(moved), peimage::Refusal::NotRelocatable)
      << peimage::MessageOf(moved);
  std::vector<std::uint8_t> image(headers.SizeOfImage);
  EXPECT_TRUE(
      peimage::LayOutImage(bytes.data(), bytes.size(), headers, image.data(), headers.ImageBase)
          .Ok());
}

} // namespace
