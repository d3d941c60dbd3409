// The built image is what a platform build takes in: a PE32+ boot-service
// driver for x86-64 that imports nothing, carries base relocations and has no
// section that is both writable and executable.
#include <gtest/gtest.h>

#include "peimage/PeImage.h"
#include "tests/image/ImageFile.h"

namespace {

TEST(ImageHeaders, DescribeARelocatableBootServiceDriver) {
  SKIP_WITHOUT_IMAGE();
  const std::vector<std::uint8_t> bytes = imagetest::ReadImageFile();
  const peimage::Result<peimage::Headers> read = peimage::ReadHeaders(bytes.data(), bytes.size());
  ASSERT_TRUE(read.Ok()) << read.Error().Message;
  const peimage::Headers& headers = read.Value();

  EXPECT_EQ(headers.Machine, 0x8664);
  EXPECT_EQ(headers.Magic, 0x20B);
  EXPECT_EQ(headers.Subsystem, 11);

  const std::uint32_t importDirectory = 1;
  const std::uint32_t relocationDirectory = 5;
  ASSERT_GT(headers.NumberOfRvaAndSizes, relocationDirectory);
  EXPECT_EQ(headers.Directories[importDirectory].Size, 0u);
  EXPECT_EQ(headers.Directories[importDirectory].VirtualAddress, 0u);
  EXPECT_GT(headers.Directories[relocationDirectory].Size, 0u);

  const std::uint32_t code = 0x20;
  const std::uint32_t execute = 0x20000000;
  const std::uint32_t write = 0x80000000;
  int entrySections = 0;
  for (const peimage::Section& section : headers.Sections) {
    EXPECT_FALSE((section.Characteristics & write) != 0 && (section.Characteristics & execute) != 0)
        << "section " << section.Name << " is writable and executable";
    if (section.Contains(headers.AddressOfEntryPoint)) {
      ++entrySections;
      EXPECT_NE(section.Characteristics & code, 0u) << section.Name;
      EXPECT_NE(section.Characteristics & execute, 0u) << section.Name;
    }
  }
  EXPECT_EQ(entrySections, 1) << "entry point " << headers.AddressOfEntryPoint;
}

TEST(ImageHeaders, PassTheLoaderChecks) {
  SKIP_WITHOUT_IMAGE();
  const std::vector<std::uint8_t> bytes = imagetest::ReadImageFile();
  const peimage::Result<> result = peimage::ValidateAndLayOut(bytes.data(), bytes.size());
  EXPECT_TRUE(result.Ok()) << result.Error().Message;
}

} // namespace
