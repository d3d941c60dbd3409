/*
 * Tests the boot variable code on plain files: recognising file names, converting option numbers
 * and lists, and reading, writing and removing whole variables. The directory tests open a
 * VariableDirectory on a fresh temporary directory, act through it, and compare the result with
 * the raw files, so an error in both Read and Write cannot hide itself. A variable's file is its
 * name plus Suffix and holds a 4-byte little-endian attribute word, then the data. One error
 * string serves a whole test, so a message is checked straight after the call that sets it.
 */
#include "tools/devpath/boot/BootVariables.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace devpath_boot {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the test's temporary directory, removed at the end.
class TemporaryDirectory {
public:
  TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base != nullptr ? base : "/tmp") + "/boot-variables-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs path_'s own buffer. On
    // failure the test is marked failed but runs on.
    if (mkdtemp(path_.data()) == nullptr) {
      ADD_FAILURE() << "cannot create a temporary directory";
    }
  }
  // unlink removes no directories and rmdir takes only an empty one, so a test that makes a
  // subdirectory has to remove it itself.
  ~TemporaryDirectory() {
    for (const std::string& name : Files()) {
      unlink((path_ + "/" + name).c_str());
    }
    rmdir(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
          names.push_back(name);
        }
      }
      closedir(dir);
    }
    // readdir promises no order, and the tests compare whole lists. A directory that cannot be
    // opened gives an empty list, just as an empty one does.
    std::sort(names.begin(), names.end());
    return names;
  }
  // A missing file reads as no bytes rather than as an error.
  Bytes FileBytes(const std::string& name) const {
    std::ifstream file(path_ + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

private:
  std::string path_;
};

// Taken from the constant of the code under test. The SysPrep0000 case below spells the GUID out,
// so a changed constant would still be noticed.
const std::string Suffix = std::string("-") + GlobalVariableGuidName;

TEST(BootVariablesTest, LoadOptionFileNamesAreRecognised) {
  // A name needs exactly four hex digits, in upper case: 00af and 001 are refused. The GUID must
  // match too; the refused lower-case one differs in its last digit, d for C. Leading directories
  // are ignored, but the variable's name has to be the last component of the path.
  const struct {
    std::string path;
    bool loadOption;
  } cases[] = {
      {"Boot0001" + Suffix, true},
      {"/vars/Driver00AF" + Suffix, true},
      {"SysPrep0000-8BE4DF61-93CA-11D2-AA0D-00E098032B8C", true},
      {"Boot00af" + Suffix, false},
      {"Boot001" + Suffix, false},
      {"BootOrder" + Suffix, false},
      {"Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8d", false},
      {"Boot0001", false},
      {"/Boot0001" + Suffix + "/x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLoadOptionVariableFileName(c.path), c.loadOption) << c.path;
  }
}

TEST(BootVariablesTest, NumbersAndNumberLists) {
  std::uint16_t number = 0;
  EXPECT_TRUE(ParseOptionNumber("00aF", &number));
  EXPECT_EQ(number, 0xAF);
  EXPECT_EQ(OptionNumberText(number), "00AF");
  EXPECT_TRUE(ParseOptionNumber("3", &number));
  EXPECT_EQ(OptionNumberText(number), "0003");
  // One to four hex digits of either case are accepted, so these fail for being empty, too long,
  // not hex, signed or prefixed.
  for (const char* bad : {"", "12345", "00g0", "-1", "0x1"}) {
    EXPECT_FALSE(ParseOptionNumber(bad, &number)) << bad;
  }
  std::vector<std::uint16_t> list;
  // Each number is two bytes, low byte first: 00 10 is 0x1000. An odd number of bytes, as in the
  // last check, is no list.
  EXPECT_TRUE(DecodeNumberList({0x01, 0x00, 0x00, 0x10}, &list));
  EXPECT_EQ(list, (std::vector<std::uint16_t>{0x0001, 0x1000}));
  EXPECT_EQ(EncodeNumberList(list), (Bytes{0x01, 0x00, 0x00, 0x10}));
  EXPECT_FALSE(DecodeNumberList({0x01, 0x00, 0x02}, &list));
}

TEST(BootVariablesTest, WritesReadsAndRemovesWholeFiles) {
  TemporaryDirectory temporary;
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  EXPECT_FALSE(directory.IsEfivarfs());

  EXPECT_FALSE(directory.Read("BootOrder", &error).has_value());
  // An absent variable gives no value and an empty error; that is how a caller tells it from a
  // failed read.
  EXPECT_EQ(error, "");
  Variable order{0x27, {0x01, 0x00, 0x00, 0x00}};
  ASSERT_TRUE(directory.Write("BootOrder", order, &error)) << error;
  // Shorter than the first value on purpose: 2 bytes after 4. If the old contents were only
  // overwritten from the start, two stale bytes would remain and the file would be 8 bytes long
  // instead of 6.
  order.Data = {0x03, 0x00};
  ASSERT_TRUE(directory.Write("BootOrder", order, &error)) << error;
  // One file, no temporary left beside it; attribute word then data.
  EXPECT_EQ(temporary.Files(), std::vector<std::string>{"BootOrder" + Suffix});
  EXPECT_EQ(temporary.FileBytes("BootOrder" + Suffix), (Bytes{0x27, 0, 0, 0, 0x03, 0x00}));
  const std::optional<Variable> read = directory.Read("BootOrder", &error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->Attributes, 0x27u);
  EXPECT_EQ(read->Data, order.Data);
  std::vector<std::string> names;
  EXPECT_TRUE(directory.Names(&names, &error)) << error;
  EXPECT_EQ(names, std::vector<std::string>{"BootOrder"});

  ASSERT_TRUE(directory.Remove("BootOrder", &error)) << error;
  EXPECT_TRUE(temporary.Files().empty());
  EXPECT_TRUE(directory.Remove("BootOrder", &error)) << "absent already";
}

TEST(BootVariablesTest, ShortAndUnreadableVariablesAreErrors) {
  TemporaryDirectory temporary;
  std::ofstream(temporary.Path() + "/BootNext" + Suffix, std::ios::binary) << "abc";
  // A directory under a variable's name cannot be read as a file even by root, whom permission
  // bits would not stop.
  mkdir((temporary.Path() + "/Boot0001" + Suffix).c_str(), 0755);
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  EXPECT_FALSE(directory.Read("BootNext", &error).has_value());
  EXPECT_EQ(error, "file of 3 bytes, shorter than the 4-byte attribute word");
  EXPECT_FALSE(directory.Read("Boot0001", &error).has_value());
  EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
  rmdir((temporary.Path() + "/Boot0001" + Suffix).c_str());
}

TEST(BootVariablesTest, OpenRefusesWhatIsNoDirectory) {
  TemporaryDirectory temporary;
  const std::string file = temporary.Path() + "/plain";
  std::ofstream(file) << "x";
  VariableDirectory directory;
  std::string error;
  EXPECT_FALSE(directory.Open(temporary.Path() + "/absent", &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(directory.Open(file, &error));
  EXPECT_NE(error.find("is not a directory"), std::string::npos) << error;
}

TEST(BootVariablesTest, InjectedFailureChangesNothing) {
  TemporaryDirectory temporary;
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  // Each Write or Remove counts as one change: the first Write passes, the second fails and must
  // leave the first one's bytes, and the Remove after it passes again.
  directory.FailChange(2);
  ASSERT_TRUE(directory.Write("Boot0001", Variable{7, {1, 2}}, &error)) << error;
  EXPECT_FALSE(directory.Write("Boot0001", Variable{7, {3, 4}}, &error));
  EXPECT_EQ(error, "injected failure of change 2");
  EXPECT_EQ(temporary.FileBytes("Boot0001" + Suffix), (Bytes{7, 0, 0, 0, 1, 2}));
  EXPECT_TRUE(directory.Remove("Boot0001", &error)) << "only the second change fails";
  EXPECT_TRUE(temporary.Files().empty());
}

// The file's inode flags, or -1 when the file system keeps none.
int InodeFlags(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  int flags = -1;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    flags = -1;
  }
  if (fd >= 0) {
    close(fd);
  }
  return flags;
}

// FS_IOC_SETFLAGS replaces the whole set of flags, so the current ones are read first and only the
// immutable bit is altered. Returns false if opening, reading or setting fails.
bool SetImmutable(const std::string& path, bool immutable) {
  const int fd = open(path.c_str(), O_RDONLY);
  int flags = 0;
  bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (fd >= 0) {
    close(fd);
  }
  return done;
}

// The efivarfs way of writing, tried on a directory whose file system has
// an immutable flag (needs the right to set it; skipped without).
TEST(BootVariablesTest, EfivarfsWritesLiftTheImmutableFlagAndSetItAgain) {
  TemporaryDirectory temporary;
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  // The temporary directory is not recognised as efivarfs, so that way of writing has to be chosen
  // by hand before the first Write.
  directory.UseEfivarfsWrites();
  const std::string order = temporary.Path() + "/BootOrder" + Suffix;
  // The file must exist before SetImmutable can open it and set its flag.
  ASSERT_TRUE(directory.Write("BootOrder", Variable{7, {1, 0}}, &error)) << error;
  if (!SetImmutable(order, true)) {
    GTEST_SKIP() << "cannot set the immutable flag here";
  }
  // An immutable file cannot be opened for writing, even by root, so success here means that the
  // flag was lifted first.
  ASSERT_TRUE(directory.Write("BootOrder", Variable{7, {2, 0, 1, 0}}, &error)) << error;
  EXPECT_EQ(temporary.FileBytes("BootOrder" + Suffix), (Bytes{7, 0, 0, 0, 2, 0, 1, 0}));
  EXPECT_NE(InodeFlags(order) & FS_IMMUTABLE_FL, 0) << "flag not set again";
  EXPECT_EQ(temporary.Files(), std::vector<std::string>{"BootOrder" + Suffix});

  // Two writes have gone through already, so the next one is change 3. The old bytes and the flag
  // must both survive its failure.
  directory.FailChange(3);
  EXPECT_FALSE(directory.Write("BootOrder", Variable{7, {3, 0, 4, 0}}, &error));
  EXPECT_EQ(temporary.FileBytes("BootOrder" + Suffix), (Bytes{7, 0, 0, 0, 2, 0, 1, 0}));
  EXPECT_NE(InodeFlags(order) & FS_IMMUTABLE_FL, 0);

  // An immutable file cannot be unlinked either, so Remove has to lift the flag as well.
  ASSERT_TRUE(directory.Remove("BootOrder", &error)) << error;
  EXPECT_TRUE(temporary.Files().empty());
}

} // namespace
} // namespace devpath_boot
