// The hardware path of this machine's virtio disk (/dev/vda) read from its
// own /sys: the PCI function the kernel names in the disk's virtio device,
// below the root bridge's ACPI UID; and its NVMe namespaces' identify data
// against sysfs. Exits 77 (skipped) where it has neither.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/disk/NvmeIdentify.h"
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

// Each NVMe namespace of this machine: its identify data, read through the
// admin ioctl, names the namespace id sysfs shows, and the EUI-64 of its eui
// attribute (when the kernel shows one) in the same order. Skipped without
// NVMe namespaces or without root.
TEST(SystemHardwarePathTest, NvmeIdentifyDataMatchesSysfs) {
  int compared = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/class/block", ec)) {
    const std::string name = entry.path().filename().string();
    unsigned controller = 0, ns = 0;
    char end;
    if (std::sscanf(name.c_str(), "nvme%un%u%c", &controller, &ns, &end) != 2) {
      continue;
    }
    SCOPED_TRACE(name);
    const int fd = open(("/dev/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    const devpath_disk::NvmeIdentity identity = devpath_disk::ReadNvmeIdentity(fd, "/dev/" + name);
    close(fd);
    if (!identity.Error.empty()) {
      GTEST_SKIP() << identity.Error;
    }
    ASSERT_EQ(identity.Page.size(), 4096u);
    EXPECT_EQ(std::to_string(identity.NamespaceId), FirstLine(entry.path() / "nsid"));
    const std::string shown = FirstLine(entry.path() / "eui");
    if (!shown.empty()) {
      char bytes[24];
      const std::uint8_t* eui = identity.Page.data() + 120;
      std::snprintf(bytes, sizeof bytes, "%02x %02x %02x %02x %02x %02x %02x %02x", eui[0], eui[1],
                    eui[2], eui[3], eui[4], eui[5], eui[6], eui[7]);
      EXPECT_EQ(shown, bytes);
    }
    ++compared;
  }
  if (compared == 0) {
    GTEST_SKIP() << "no NVMe namespace here";
  }
}

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  const ::testing::UnitTest& tests = *::testing::UnitTest::GetInstance();
  return status == 0 && tests.skipped_test_count() == tests.test_to_run_count() ? SkipStatus
                                                                                : status;
}
