// devpath boot create --disk on image files made here: the entry's path as
// boot list shows it, the refusals (nothing written) and the usage errors.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/disk/DiskImages.h"
#include "tests/host/disk/SysfsTree.h"

namespace {

namespace fs = std::filesystem;
using disk_test::Image;

using disk_test::EspGuid;
// The backslashes are doubled for C++ only; the program receives single ones, which Quote keeps
// from the shell.
constexpr const char* Loader = "\\EFI\\debian\\shimx64.efi";

// Status is the exit code, or -1 if the shell did not exit normally.
struct Outcome {
  int Status;
  std::string Out;
  std::string Err;
};

// Makes one shell word of any text. Within single quotes only the quote itself is special, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// A file that cannot be opened gives an empty string, which the loop device test relies on when
// losetup printed nothing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own work directory with a set of disk images, an empty variable directory and
// a FIFO. Devpath runs the real program through the shell, and Create adds the arguments that the
// boot create tests share.
class DiskEntryCommandTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "disk-entry.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    work_ = pattern;
    fs::create_directory(Vars());
    Image gpt = disk_test::GptDisk();
    Write("gpt.img", gpt);
    // Byte 20 of LBA 1 lies in the primary GPT header, so the header's checksum no longer matches.
    // The sound image has to be written before this, as the same buffer is changed.
    gpt[512 + 20] ^= 0xFF;
    Write("damaged.img", gpt);
    // Partition 2 covers sectors 0x100 to 0x2FF, both included, so HD() shows the start 0x100 and
    // the length 0x200.
    Write("gpt4k.img",
          disk_test::MakeGpt(4096, 1024, {{2, 0x100, 0x2FF, disk_test::GuidFromText(EspGuid)}}));
    Write("mbr.img", disk_test::MbrDisk());
    Write("blank.img", Image(64 * 512, 0));
    // Opening a FIFO for reading blocks until a writer comes, so the program has to reject it
    // without such a wait; the timeout in Devpath turns a hang into a failure.
    ASSERT_EQ(mkfifo(File("fifo").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(work_); }

  fs::path Vars() const { return work_ / "vars"; }
  std::string File(const std::string& name) const { return (work_ / name).string(); }
  void Write(const std::string& name, const Image& image) const {
    std::ofstream(work_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  }

  Outcome Devpath(const std::vector<std::string>& args) const {
    // A hang shows as a failure (status 124), not as a test that never ends.
    std::string command = "timeout 60 " + Quote(DEVPATH_BINARY);
    for (const std::string& arg : args) {
      command += " " + Quote(arg);
    }
    // Every run overwrites the same two files, so their text is copied into the Outcome before the
    // next run. Input comes from /dev/null, so that nothing can wait for a terminal.
    command += " </dev/null >" + Quote(File("out")) + " 2>" + Quote(File("err"));
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(work_ / "out"),
            ReadFile(work_ / "err")};
  }

  // boot create --efivars VARS --description Debian, then args.
  Outcome Create(const std::vector<std::string>& args) const {
    // --efivars keeps the run away from the machine's own variables. The caller's arguments come
    // last, so they may end in device paths as well as options.
    std::vector<std::string> all = {"boot",          "create",        "--efivars",
                                    Vars().string(), "--description", "Debian"};
    all.insert(all.end(), args.begin(), args.end());
    return Devpath(all);
  }

  fs::path work_;
};

// Args has to start with --part and its number, because the trace prints Args[1] to tell the cases
// apart.
struct Made {
  const char* Image;
  std::vector<std::string> Args;
  const char* Listed; // the entry's line in boot list
  const char* Note;   // a substring of standard error
};

TEST_F(DiskEntryCommandTest, EntriesListWithThePartitionsNumbers) {
  // The damaged GPT must give the same entry as the sound one, plus a warning. The 4096-byte image
  // needs --sector-size, since a file does not tell its block size. In the last case --full-path
  // cannot be met for an image file, and --allow-short turns that refusal into a warning and the
  // short HD() form.
  const Made cases[] = {
      {"gpt.img",
       {"--part", "1"},
       "Boot0000* Debian\tHD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x1000)/"
       "\\EFI\\debian\\shimx64.efi",
       "devpath: device path: HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x1000)/"
       "\\EFI\\debian\\shimx64.efi\n"},
      {"damaged.img",
       {"--part", "1"},
       "Boot0000* Debian\tHD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x1000)/"
       "\\EFI\\debian\\shimx64.efi",
       "devpath: warning: "},
      {"gpt4k.img",
       {"--part", "2", "--sector-size", "4096"},
       "Boot0000* Debian\tHD(2,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x100,0x200)/"
       "\\EFI\\debian\\shimx64.efi",
       "device path: "},
      {"mbr.img",
       {"--part", "6"},
       "Boot0000* Debian\tHD(6,MBR,0x4E2A1C3B,0x1220,0x200)/\\EFI\\debian\\shimx64.efi",
       "device path: "},
      {"mbr.img",
       {"--part", "1", "--full-path", "--allow-short"},
       "Boot0000* Debian\tHD(1,MBR,0x4E2A1C3B,0x800,0x800)/\\EFI\\debian\\shimx64.efi",
       "warning: --full-path: "},
  };
  for (const Made& c : cases) {
    SCOPED_TRACE(std::string(c.Image) + " " + c.Args[1]);
    // Starts each case without variables, so the new entry is Boot0000 again and BootOrder holds
    // it alone.
    fs::remove_all(Vars());
    fs::create_directory(Vars());
    std::vector<std::string> args = {"--disk", File(c.Image), "--loader", Loader};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const Outcome made = Create(args);
    EXPECT_EQ(made.Status, 0) << made.Err;
    EXPECT_NE(made.Err.find(c.Note), std::string::npos) << made.Err;
    const Outcome listed = Devpath({"boot", "list", "--efivars", Vars().string()});
    EXPECT_EQ(listed.Status, 0) << listed.Err;
    EXPECT_EQ(listed.Out, "BootOrder: 0000\n" + std::string(c.Listed) + "\n");
  }
}

TEST_F(DiskEntryCommandTest, WrittenToStandardOutputWithTheGivenPathsAfterTheDisks) {
  // Without --efivars, the entry goes to the file named by --output, and format reads it back from
  // there. The last argument is a further device path, which must be stored beside the one made
  // from the disk.
  const Outcome made = Devpath({"boot", "create", "--description", "Debian", "--disk",
                                File("gpt.img"), "--part", "1", "--loader", Loader, "--output",
                                File("Boot0001"), "\\EFI\\debian\\grubx64.efi"});
  ASSERT_EQ(made.Status, 0) << made.Err;
  const Outcome shown =
      Devpath({"format", "--efivar", "--load-option", "--file", File("Boot0001")});
  EXPECT_NE(shown.Out.find("HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x1000)/"
                           "\\EFI\\debian\\shimx64.efi"),
            std::string::npos)
      << shown.Out << shown.Err;
  EXPECT_NE(shown.Out.find("\\EFI\\debian\\grubx64.efi"), std::string::npos) << shown.Out;
}

// Status 1 stands for a request that was understood but refused because of the disk or the loader
// path, 2 for a usage error.
struct Refusal {
  std::vector<std::string> Args; // after --efivars VARS --description Debian
  int Status;
  std::string Error; // a substring of standard error
};

TEST_F(DiskEntryCommandTest, RefusesWithAReasonAndWritesNothing) {
  const std::string gpt = File("gpt.img");
  // Several cases sit just past a limit: logical partition 8 where the last is 7, and part
  // 4294967296, which is 2 to the 32nd and no longer fits 32 bits. Sector size 1000 is within the
  // range but no power of two. For a loader written with '/', the message offers a corrected path:
  // /boot/efi/EFI/debian/shimx64.efi loses its mount point /boot/efi and becomes
  // \EFI\debian\shimx64.efi, while /EFI/BOOT/BOOTX64.EFI only has its slashes turned.
  const Refusal cases[] = {
      {{"--disk", File("blank.img"), "--part", "1", "--loader", Loader},
       1,
       "blank.img: no partition table: no boot signature (55 AA) at byte 510 of LBA 0, and no GPT "
       "header at LBA 1; nothing written\n"},
      {{"--disk", gpt, "--part", "2", "--loader", Loader}, 1, "partition 2 is empty"},
      {{"--disk", File("mbr.img"), "--part", "2", "--loader", Loader},
       1,
       "partition 2 is the extended partition"},
      {{"--disk", gpt, "--part", "200", "--loader", Loader},
       1,
       "partition 200 is absent: the GPT has 128 entries"},
      {{"--disk", File("mbr.img"), "--part", "8", "--loader", Loader},
       1,
       "partition 8 is absent: the logical partitions are 5 to 7"},
      {{"--disk", File("missing.img"), "--part", "1", "--loader", Loader},
       1,
       "missing.img: No such file or directory"},
      {{"--disk", work_.string(), "--part", "1", "--loader", Loader},
       1,
       "is a directory, neither a block device nor a disk image file"},
      {{"--disk", File("fifo"), "--part", "1", "--loader", Loader},
       1,
       "fifo: is a FIFO, neither a block device nor a disk image file; nothing written"},
      {{"--disk", "/dev/null", "--part", "1", "--loader", Loader},
       1,
       "/dev/null: is a character device, neither a block device nor a disk image file"},
      {{"--disk", gpt, "--part", "1", "--loader", "EFI\\debian\\shimx64.efi"},
       1,
       "is not absolute: start it at the partition's root with '\\'"},
      {{"--disk", gpt, "--part", "1", "--loader", "/boot/efi/EFI/debian/shimx64.efi"},
       1,
       "uses '/': write the file's path on the partition, from its root and with '\\', quoted for "
       "the shell (--loader '\\EFI\\debian\\shimx64.efi')"},
      {{"--disk", gpt, "--part", "1", "--loader", "/EFI/BOOT/BOOTX64.EFI"},
       1,
       "(--loader '\\EFI\\BOOT\\BOOTX64.EFI')"},
      {{"--disk", gpt, "--part", "1", "--loader", "\\EFI\\debian\\"},
       1,
       "ends with '\\': name the loader file"},
      {{"--disk", gpt, "--part", "1", "--loader", "\\EFI\\a,b.efi"},
       1,
       "cannot hold '(', ')' or ','"},
      {{"--disk", gpt, "--part", "1", "--loader", Loader, "--full-path"},
       1,
       "--full-path: " + gpt +
           " is an image file, not a block device (--allow-short writes the "
           "short HD() form); nothing written"},
      {{"--disk", gpt, "--loader", Loader}, 2, "--disk DEV needs --part N and --loader PATH"},
      {{"--disk", gpt, "--part", "1"}, 2, "--disk DEV needs --part N and --loader PATH"},
      {{"--part", "1", "--loader", Loader, "HD(1,MBR,0x1,0x1,0x1)"}, 2, "need --disk DEV"},
      {{"--disk", gpt, "--part", "0", "--loader", Loader}, 2, "--part takes a partition number"},
      {{"--disk", gpt, "--part", "4294967296", "--loader", Loader}, 2, "--part takes"},
      {{"--disk", gpt, "--part", "1", "--loader", Loader, "--sector-size", "1000"},
       2,
       "--sector-size takes a power of two from 512 to 65536"},
      {{"--disk", gpt, "--part", "1", "--loader", Loader, "--allow-short"},
       2,
       "--allow-short and --sysfs need --full-path"},
      {{"--disk", gpt, "--part", "1", "--loader"}, 2, "--loader needs a path"},
  };
  for (const Refusal& c : cases) {
    std::string trace;
    for (const std::string& arg : c.Args) {
      trace += arg + " ";
    }
    SCOPED_TRACE(trace);
    const Outcome run = Create(c.Args);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_NE(run.Err.find(c.Error), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
    // Vars is not cleared between cases, so a file left by one refusal would also fail the cases
    // after it.
    EXPECT_TRUE(fs::is_empty(Vars()));
  }
}

// A block device of 4096-byte logical blocks (a loop device set up so, as an
// NVMe namespace formatted with 4 KiB blocks is): the partition reader takes
// the device's block size, so HD() counts 4 KiB sectors, while the same
// image as a file is read with 512-byte sectors unless told otherwise.
TEST_F(DiskEntryCommandTest, BlockDeviceOf4096ByteBlocksGivesHdIn4096ByteSectors) {
  const std::string image = File("gpt4k.img");
  // losetup --show prints the name of the device it chose; it is caught in a file because
  // std::system returns only a status.
  const int setUp = std::system(("losetup --find --show --sector-size 4096 " + Quote(image) + " >" +
                                 Quote(File("loop")) + " 2>/dev/null")
                                    .c_str());
  std::string loop = ReadFile(work_ / "loop");
  loop = loop.substr(0, loop.find('\n'));
  if (setUp != 0 || loop.empty()) {
    GTEST_SKIP() << "no loop device of 4096-byte sectors can be set up here (needs root)";
  }
  // The destructor also runs when an ASSERT leaves the test early, and it runs before TearDown
  // deletes the image behind the device.
  struct Detach {
    std::string Device;
    ~Detach() { (void)std::system(("losetup -d " + Device).c_str()); }
  } detach{loop};
  struct stat status {};
  ASSERT_EQ(stat(loop.c_str(), &status), 0);
  // sysfs names its dev/block links by major:minor, so the made-up tree needs the loop device's
  // real numbers to be found.
  const std::string number =
      std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
  // The same device number as an NVMe namespace, so that --full-path builds
  // the whole path (the loop device answers no NVMe ioctl; sysfs's eui is
  // used).
  const std::string ns = "devices/pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0/nvme0n1";
  // Each part of the expected path comes from here: uid 0 gives PciRoot(0x0), 00:1d.0 gives
  // Pci(0x1D,0x0), 3d:00.0 gives Pci(0x0,0x0) and nsid gives the 0x1 in NVMe(). The eui bytes
  // appear in reverse, 00 25 ... 01 23 as 23-01-...-25-00. sysfs counts size in 512-byte units, so
  // 8192 is 1024 blocks of 4096 bytes.
  const disk_test::SysfsTree sysfs(
      "devices/pci0000:00/firmware_node -> ../LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00\n"
      "devices/LNXSYSTM:00/LNXSYBUS:00/PNP0A08:00/uid = 0\n" +
      ns + "/nsid = 1\n" + ns + "/eui = 00 25 38 5b 71 b0 01 23\n" + ns +
      "/size = 8192\ndev/block/" + number + " -> ../../" + ns + "\n");
  const std::string hd = "HD(2,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x100,0x200)/"
                         "\\EFI\\debian\\shimx64.efi";
  // No --sector-size is passed: the numbers 0x100 and 0x200 come out right only if the block size
  // is asked of the device.
  const Outcome made = Create(
      {"--disk", loop, "--part", "2", "--loader", Loader, "--full-path", "--sysfs", sysfs.Root()});
  EXPECT_EQ(made.Status, 0) << made.Err;
  const Outcome listed = Devpath({"boot", "list", "--efivars", Vars().string()});
  EXPECT_EQ(listed.Out, "BootOrder: 0000\nBoot0000* Debian\tPciRoot(0x0)/Pci(0x1D,0x0)/"
                        "Pci(0x0,0x0)/NVMe(0x1,23-01-B0-71-5B-38-25-00)/" +
                            hd + "\n")
      << listed.Err;
  // Removes the entry just made, so that the emptiness check at the end speaks for the next run
  // alone.
  fs::remove_all(Vars());
  fs::create_directory(Vars());
  // Read with 512-byte sectors, the GPT header is looked for at byte 512, but in this image LBA 1
  // starts at byte 4096, so the command refuses and writes nothing.
  const Outcome file = Create({"--disk", image, "--part", "2", "--loader", Loader});
  EXPECT_EQ(file.Status, 1) << file.Err;
  EXPECT_TRUE(fs::is_empty(Vars()));
}

} // namespace
