// raidsim --image: the built image gives the same report as the linked
// driver, and a malformed image is refused with exit status 1 before any of
// it runs.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "peimage/PeImage.h"
#include "tests/image/ImageFile.h"
#include "tests/tools/raidsim/RunRaidSim.h"

namespace {

using raidsim_test::ProgramRun;
using raidsim_test::RunRaidSimApart;

TEST(RaidSimImage, ReportsMatchTheLinkedDriver) {
  SKIP_WITHOUT_IMAGE();
  const char* const scenarios[] = {
      "",
      "--pcd 0 --variable 12",
      "--variable hex:0c --capacity 1",
      "--enumeration after --nvme 01:00.0 --nvme 3f:1f.7",
      "--no-raid-service --create-event-status EFI_OUT_OF_RESOURCES",
  };
  for (const char* scenario : scenarios) {
    SCOPED_TRACE(scenario);
    for (const char* format : {"--json", ""}) {
      const ProgramRun linked = RunRaidSimApart(std::string(format) + " " + scenario);
      const ProgramRun image = RunRaidSimApart(std::string(format) + " --image " +
                                               imagetest::ImageFilePath() + " " + scenario);
      ASSERT_EQ(linked.ExitCode, 0) << linked.Errors;
      EXPECT_EQ(image.ExitCode, 0) << image.Errors;
      EXPECT_FALSE(linked.Output.empty());
      EXPECT_EQ(image.Output, linked.Output);
    }
  }
}

// The image with its configuration-space base moved from 0xF0000000 to
// 0xE0000000, as an image built for another platform has it: every 32-bit
// move of an immediate 0xF000xxxx in its code gets 0xE000xxxx.
std::vector<std::uint8_t> ImageForAnotherBase(unsigned* patched) {
  std::vector<std::uint8_t> bytes = imagetest::ReadImageFile();
  *patched = 0;
  const peimage::Result<peimage::Headers> read = peimage::ReadHeaders(bytes.data(), bytes.size());
  if (!read.Ok()) {
    return bytes;
  }
  for (const peimage::Section& section : read.Value().Sections) {
    if ((section.Characteristics & peimage::SectionExecute) == 0) {
      continue;
    }
    const std::size_t end = std::size_t{section.PointerToRawData} + section.FileBytes();
    for (std::size_t at = section.PointerToRawData + 1; at + 4 <= end; ++at) {
      const bool moveImmediate = bytes[at - 1] >= 0xB8 && bytes[at - 1] <= 0xBF;
      if (moveImmediate && bytes[at + 3] == 0xF0 && bytes[at + 2] == 0x00) {
        bytes[at + 3] = 0xE0;
        ++*patched;
      }
    }
  }
  return bytes;
}

std::filesystem::path WriteTemporary(const std::vector<std::uint8_t>& bytes, const char* tag) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("raidsim-image-test-" + std::to_string(::getpid()) + tag + ".efi");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

// An image that reads outside the simulated window is stopped at the read
// and reported: the address, the instruction's place in the image, a hint,
// the calls so far; exit status 1.
// The provider image is no RAID driver: it runs to its end in raidsim,
// finds its loaded-image protocol, installs its protocols on a handle of
// their own, and the report lists them.
TEST(RaidSimImage, RunsTheProviderImage) {
  SKIP_WITHOUT_IMAGE();
  const ProgramRun text = RunRaidSimApart("--image " + imagetest::ProviderImageFilePath());
  EXPECT_EQ(text.ExitCode, 0) << text.Errors;
  EXPECT_NE(text.Output.find("HandleProtocol(handle=1, protocol=LoadedImage) = EFI_SUCCESS"),
            std::string::npos)
      << text.Output;
  EXPECT_NE(text.Output.find("InstallMultipleProtocolInterfaces(protocols=DevicePathToText, "
                             "DevicePathFromText, DevicePathUtilities, DevicePathProvider) = "
                             "EFI_SUCCESS -> handle="),
            std::string::npos)
      << text.Output;
  EXPECT_NE(text.Output.find("  Protocols installed    DevicePathToText, DevicePathFromText, "
                             "DevicePathUtilities, DevicePathProvider\n"),
            std::string::npos)
      << text.Output;
  EXPECT_NE(text.Output.find("  Entry status           EFI_SUCCESS\n"), std::string::npos);
  const ProgramRun json = RunRaidSimApart("--json --image " + imagetest::ProviderImageFilePath());
  EXPECT_EQ(json.ExitCode, 0) << json.Errors;
  EXPECT_NE(
      json.Output.find(
          R"("installed_protocols": ["DevicePathToText", "DevicePathFromText", "DevicePathUtilities", "DevicePathProvider"])"),
      std::string::npos)
      << json.Output;
}

TEST(RaidSimImage, ReportsAnImageBuiltForAnotherBase) {
  SKIP_WITHOUT_IMAGE();
  unsigned patched = 0;
  const std::filesystem::path file = WriteTemporary(ImageForAnotherBase(&patched), "-base");
  ASSERT_GE(patched, 4u);
  for (const char* format : {"", "--json"}) {
    SCOPED_TRACE(format);
    const ProgramRun run = RunRaidSimApart(std::string(format) + " --image " + file.string());
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Errors.find("raidsim: stray read at 0xE0"), std::string::npos) << run.Errors;
    EXPECT_NE(run.Errors.find("by the instruction at image offset 0x"), std::string::npos)
        << run.Errors;
    EXPECT_NE(run.Errors.find("another configuration-space base"), std::string::npos) << run.Errors;
    EXPECT_NE(run.Output.find("RegisterProtocolNotify"), std::string::npos) << run.Output;
  }
  std::filesystem::remove(file);
}

TEST(RaidSimImage, RefusesAMalformedImageBeforeRunningIt) {
  SKIP_WITHOUT_IMAGE();
  std::vector<std::uint8_t> bytes = imagetest::ReadImageFile();
  ASSERT_GT(bytes.size(), 0x40u);
  std::uint32_t peOffset;
  std::memcpy(&peOffset, bytes.data() + 0x3C, 4);
  ASSERT_LT(peOffset + 6u, bytes.size());
  bytes[peOffset + 4] = 0x4C; // machine 0x864C
  const std::filesystem::path broken =
      std::filesystem::temp_directory_path() /
      ("raidsim-image-test-" + std::to_string(::getpid()) + ".efi");
  std::ofstream(broken, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));

  for (const std::string& file : {broken.string(), std::string("no/such/image.efi")}) {
    SCOPED_TRACE(file);
    const ProgramRun run = RunRaidSimApart("--json --image " + file);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Output, "");
    EXPECT_NE(run.Errors.find(file), std::string::npos) << run.Errors;
  }
  EXPECT_NE(RunRaidSimApart("--image " + broken.string()).Errors.find("not x86-64"),
            std::string::npos);
  std::filesystem::remove(broken);
}

} // namespace
