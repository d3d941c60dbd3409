// The hardware path of this machine's virtio disk (/dev/vda) read from its
// own /sys: the PCI function the kernel names in the disk's virtio device,
// below the root bridge's ACPI UID. Exits 77 (skipped) where there is no
// such disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/disk/SysfsHardwarePath.h"

namespace {

namespace fs = std::filesystem;

constexpr int SkipStatus = 77;

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(SystemHardwarePathTest, VirtioDiskIsThePciPathOfItsFunction) {
  struct stat status {};
  if (stat("/dev/vda", &status) != 0 || !S_ISBLK(status.st_mode)) {
    GTEST_SKIP() << "no block device /dev/vda";
  }
  const std::string number =
      std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
  std::error_code ec;
  const fs::path disk = fs::canonical("/sys/dev/block/" + number, ec);
  // .../0000:00:02.0/virtio1/block/vda: the PCI function holds the virtio device.
  const fs::path function = disk.parent_path().parent_path().parent_path();
  if (ec || disk.parent_path().parent_path().filename().string().rfind("virtio", 0) != 0) {
    GTEST_SKIP() << "/dev/vda is not a virtio-blk disk";
  }
  unsigned device = 0, fn = 0;
  const std::string uevent = [&] {
    std::ifstream in(function / "uevent");
    std::string line;
    while (std::getline(in, line) && line.rfind("PCI_SLOT_NAME=", 0) != 0) {
    }
    return line;
  }();
  ASSERT_EQ(std::sscanf(uevent.c_str(), "PCI_SLOT_NAME=%*x:%*x:%x.%u", &device, &fn), 2) << uevent;
  fs::path root = function;
  while (root.parent_path().filename() != "devices") {
    root = root.parent_path();
  }
  const unsigned long uid = std::stoul(FirstLine(root / "firmware_node" / "uid"));
  char head[32], tail[32];
  std::snprintf(head, sizeof head, "PciRoot(0x%lX)/Pci(", uid);
  std::snprintf(tail, sizeof tail, "/Pci(0x%X,0x%X)", device, fn);

  const devpath_disk::HardwarePath path = devpath_disk::HardwarePathOf("/sys", number);
  ASSERT_EQ(path.Error, "");
  EXPECT_EQ(path.Text.rfind(head, 0), 0u) << path.Text;
  EXPECT_EQ(path.Text.substr(path.Text.size() - std::string(tail).size()), tail) << path.Text;
}

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
  return status == 0 && tests.skipped_test_count() == tests.test_to_run_count() ? SkipStatus
                                                                                : status;
}
