// Loading the built image into host memory: the entry point lands inside the
// mapping, in an executable page, and no page is writable and executable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "peimage/PeLoader.h"
#include "tests/image/ImageFile.h"

namespace {

// A range as the kernel lists it: Start belongs to the mapping, End is the first address after it.
struct MappedRange {
  std::uint64_t Start;
  std::uint64_t End;
  std::string Permissions;
};

// The host mappings that overlap [start, end), from /proc/self/maps.
std::vector<MappedRange> MappingsOver(std::uint64_t start, std::uint64_t end) {
  std::vector<MappedRange> ranges;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    MappedRange range;
    char dash;
    // A line begins like "7f10a000-7f10b000 r-xp". Reading the first hexadecimal number stops at
    // the dash, which dash takes up, and the hexadecimal mode stays on for the second number.
    fields >> std::hex >> range.Start >> dash >> range.End >> range.Permissions;
    // Both ends are exclusive, so a mapping that merely touches the span is not included.
    if (range.Start < end && range.End > start) {
      ranges.push_back(range);
    }
  }
  return ranges;
}

TEST(PeLoader, PlacesTheImageWithEntryInAnExecutableNonWritablePage) {
  SKIP_WITHOUT_IMAGE();
  const std::vector<std::uint8_t> bytes = imagetest::ReadImageFile();
  peimage::Result<peimage::LoadedImage> result = peimage::LoadImage(bytes.data(), bytes.size());
  ASSERT_TRUE(result.Ok()) << result.Error().Message;
  const peimage::LoadedImage image = std::move(result).Value();
  ASSERT_TRUE(image.Loaded());

  const auto base = reinterpret_cast<std::uint64_t>(image.Base());
  const auto entry = reinterpret_cast<std::uint64_t>(image.Entry());
  EXPECT_EQ(entry - base, image.ImageHeaders().AddressOfEntryPoint);
  // As the difference is unsigned, an entry point below the base would fail here as well.
  ASSERT_LT(entry - base, image.Size());

  const std::vector<MappedRange> ranges = MappingsOver(base, base + image.Size());
  ASSERT_FALSE(ranges.empty());
  // Stays false if no mapping holds the entry point, so a gap there fails the test too.
  bool entryExecutable = false;
  for (const MappedRange& range : ranges) {
    // The permissions have fixed places: read at 0, write at 1, execute at 2.
    EXPECT_FALSE(range.Permissions[1] == 'w' && range.Permissions[2] == 'x')
        << std::hex << range.Start << "-" << range.End << " " << range.Permissions;
    if (entry >= range.Start && entry < range.End) {
      // The whole string is compared, so the page must be readable and executable, not writable,
      // and privately mapped.
      entryExecutable = range.Permissions == "r-xp";
    }
    if (base >= range.Start && base < range.End) {
      EXPECT_EQ(range.Permissions, "r--p") << "headers";
    }
  }
  EXPECT_TRUE(entryExecutable);
}

TEST(PeLoader, ReportsAFileThatCannotBeRead) {
  const peimage::Result<peimage::LoadedImage> result = peimage::LoadImageFile("no/such/image.efi");
  EXPECT_EQ(peimage::RefusalOf(result), peimage::Refusal::HostFailure);
  // The message has to name the path, since the refusal code alone does not tell which file
  // failed.
  EXPECT_NE(peimage::MessageOf(result).find("no/such/image.efi"), std::string::npos);
}

// What is not an image file is named as what it is.
TEST(PeLoader, SaysWhatAFileIsWhenItIsNoImage) {
  // The process id in the name keeps test runs that happen at the same time from sharing the file.
  const std::filesystem::path empty = std::filesystem::temp_directory_path() /
                                      ("pe-loader-test-" + std::to_string(::getpid()) + ".empty");
  // The temporary stream creates the file and closes it at the end of this statement, leaving it
  // empty.
  std::ofstream{empty};
  struct FileCase {
    std::string Path;
    peimage::Refusal Code;
    const char* MessagePart;
  };
  // Files under /proc report a size of 0 though they have content. The maps file must therefore
  // not be called empty: it is read and refused for its missing signature.
  const FileCase cases[] = {
      {std::filesystem::temp_directory_path().string(), peimage::Refusal::NotAFile,
       "is a directory"},
      {"/dev/zero", peimage::Refusal::NotAFile, "not a regular file (a character device)"},
      {empty.string(), peimage::Refusal::NotAFile, "is empty"},
      {"/proc/self/maps", peimage::Refusal::BadDosSignature, "MZ signature"},
  };
  for (const FileCase& entry : cases) {
    SCOPED_TRACE(entry.Path);
    const peimage::Result<peimage::LoadedImage> result = peimage::LoadImageFile(entry.Path);
    EXPECT_EQ(peimage::RefusalOf(result), entry.Code) << peimage::MessageOf(result);
    EXPECT_NE(peimage::MessageOf(result).find(entry.MessagePart), std::string::npos)
        << peimage::MessageOf(result);
  }
  // The loop uses only non-fatal checks, so a failed case still reaches this cleanup.
  std::filesystem::remove(empty);
}

} // namespace
