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

#include "tests/image/ImageFile.h"

namespace {

struct ProgramRun {
  int ExitCode = -1;
  std::string Output; // stdout
  std::string Errors; // stderr
};

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ProgramRun RunRaidSim(const std::string& arguments) {
  const std::filesystem::path errors =
      std::filesystem::temp_directory_path() /
      ("raidsim-image-test-" + std::to_string(::getpid()) + ".err");
  const std::string command =
      std::string(RAIDSIM_PROGRAM) + " " + arguments + " 2>" + errors.string();
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char chunk[4096];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    run.Output.append(chunk, count);
  }
  const int status = pclose(pipe);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Errors = ReadText(errors);
  std::filesystem::remove(errors);
  return run;
}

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
      const ProgramRun linked = RunRaidSim(std::string(format) + " " + scenario);
      const ProgramRun image = RunRaidSim(std::string(format) + " --image " +
                                          imagetest::ImageFilePath() + " " + scenario);
      ASSERT_EQ(linked.ExitCode, 0) << linked.Errors;
      EXPECT_EQ(image.ExitCode, 0) << image.Errors;
      EXPECT_FALSE(linked.Output.empty());
      EXPECT_EQ(image.Output, linked.Output);
    }
  }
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
    const ProgramRun run = RunRaidSim("--json --image " + file);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Output, "");
    EXPECT_NE(run.Errors.find(file), std::string::npos) << run.Errors;
  }
  EXPECT_NE(RunRaidSim("--image " + broken.string()).Errors.find("not x86-64"), std::string::npos);
  std::filesystem::remove(broken);
}

} // namespace
