/*
 * Runs VariableDirectory against real files in a throwaway directory and checks the outcome from
 * outside the class, by listing the directory and reading raw bytes. A variable is stored as one
 * file whose name is the variable's name plus Suffix and whose content is a 4-byte little-endian
 * attribute word followed by the data. UseEfivarfsWrites lets the efivarfs code paths run on an
 * ordinary file system, while FailChange and SetStepHook let a test break or interrupt a write at
 * a chosen point. The lock tests compete with the class through descriptors of their own or
 * through a second VariableDirectory.
 */
#include "host/VariableFiles.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the test's temporary directory, removed at the end.
class TemporaryDirectory {
public:
  TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X characters in place, so the template has to live in the
    // writable buffer of path_, which afterwards holds the real name.
    path_ = std::string(base != nullptr ? base : "/tmp") + "/boot-variables-XXXXXX";
    if (mkdtemp(path_.data()) == nullptr) {
      ADD_FAILURE() << "cannot create a temporary directory";
    }
  }
  // Removes plain files and links only. rmdir needs an empty directory, so a test that makes a
  // subdirectory has to remove it itself.
  ~TemporaryDirectory() {
    for (const std::string& name : Files()) {
      unlink((path_ + "/" + name).c_str());
    }
    rmdir(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  // Hidden names are included, so a leftover temporary or lock file shows up in comparisons. The
  // names are sorted because readdir promises no order and the tests compare whole lists.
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
    std::sort(names.begin(), names.end());
    return names;
  }
  // A file that cannot be opened gives an empty result, since the stream's iterator then equals
  // the end at once. Symbolic links are followed.
  Bytes FileBytes(const std::string& name) const {
    std::ifstream file(path_ + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

private:
  std::string path_;
};

const std::string Suffix = std::string("-") + GlobalVariableGuidName;

TEST(VariableFilesTest, WritesReadsAndRemovesWholeFiles) {
  TemporaryDirectory temporary;
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  EXPECT_FALSE(directory.IsEfivarfs());

  // Absence is told apart from failure by the error text: both return no value, but an absent
  // variable leaves the error empty.
  EXPECT_FALSE(directory.Read("BootOrder", &error).has_value());
  EXPECT_EQ(error, "");
  Variable order{0x27, {0x01, 0x00, 0x00, 0x00}};
  ASSERT_TRUE(directory.Write("BootOrder", order, &error)) << error;
  // The second value is shorter than the first, 2 data bytes after 4. A write that failed to drop
  // the old tail would leave 8 bytes in the file instead of the 6 expected below.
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
  // Names gives variable names with the GUID suffix taken off, in the form that Read and Write
  // accept.
  EXPECT_EQ(names, std::vector<std::string>{"BootOrder"});

  ASSERT_TRUE(directory.Remove("BootOrder", &error)) << error;
  EXPECT_TRUE(temporary.Files().empty());
  EXPECT_TRUE(directory.Remove("BootOrder", &error)) << "absent already";
}

TEST(VariableFilesTest, ShortAndUnreadableVariablesAreErrors) {
  TemporaryDirectory temporary;
  std::ofstream(temporary.Path() + "/BootNext" + Suffix, std::ios::binary) << "abc";
  // A directory under a variable's name makes the read fail for a reason other than absence,
  // whatever rights the test runs with.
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

// Covers two distinct refusals, a path that does not exist and a path that names a plain file. The
// same object is used for both, so a failed Open must leave it fit for another try.
TEST(VariableFilesTest, OpenRefusesWhatIsNoDirectory) {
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

TEST(VariableFilesTest, InjectedFailureChangesNothing) {
  TemporaryDirectory temporary;
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  // Changes are numbered from 1 and only the chosen one fails: the first Write passes, the second
  // is refused, and the Remove after it, change 3, passes again.
  directory.FailChange(2);
  ASSERT_TRUE(directory.Write("Boot0001", Variable{7, {1, 2}}, &error)) << error;
  EXPECT_FALSE(directory.Write("Boot0001", Variable{7, {3, 4}}, &error));
  EXPECT_EQ(error, "injected failure of change 2");
  // The old bytes {1, 2} must survive whole, so a failed write may leave neither the new data nor
  // a mixture.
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

// Reads the flags, changes the one bit and writes them back, so that the file's other flags are
// kept. It returns false if the open or either ioctl fails. Opening read-only matters when
// clearing the flag, because an immutable file cannot be opened for writing.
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
TEST(VariableFilesTest, EfivarfsWritesLiftTheImmutableFlagAndSetItAgain) {
  TemporaryDirectory temporary;
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  // The temporary directory is not on efivarfs, so this way of writing has to be forced.
  directory.UseEfivarfsWrites();
  const std::string order = temporary.Path() + "/BootOrder" + Suffix;
  // The file must exist before it can be given the flag, hence a first write without it.
  ASSERT_TRUE(directory.Write("BootOrder", Variable{7, {1, 0}}, &error)) << error;
  if (!SetImmutable(order, true)) {
    GTEST_SKIP() << "cannot set the immutable flag here";
  }
  // The kernel refuses to write, rename or unlink an immutable file, even for root, so this
  // succeeds only if the flag is lifted first.
  ASSERT_TRUE(directory.Write("BootOrder", Variable{7, {2, 0, 1, 0}}, &error)) << error;
  EXPECT_EQ(temporary.FileBytes("BootOrder" + Suffix), (Bytes{7, 0, 0, 0, 2, 0, 1, 0}));
  EXPECT_NE(InodeFlags(order) & FS_IMMUTABLE_FL, 0) << "flag not set again";
  EXPECT_EQ(temporary.Files(), std::vector<std::string>{"BootOrder" + Suffix});

  // Two writes have already gone through this object, so number 3 picks the write that follows.
  directory.FailChange(3);
  EXPECT_FALSE(directory.Write("BootOrder", Variable{7, {3, 0, 4, 0}}, &error));
  EXPECT_EQ(temporary.FileBytes("BootOrder" + Suffix), (Bytes{7, 0, 0, 0, 2, 0, 1, 0}));
  // The flag must be on after a failed write too, not only after one that succeeds.
  EXPECT_NE(InodeFlags(order) & FS_IMMUTABLE_FL, 0);

  ASSERT_TRUE(directory.Remove("BootOrder", &error)) << error;
  EXPECT_TRUE(temporary.Files().empty());
}

// A symbolic link in the directory is reported as one, never followed.
TEST(VariableFilesTest, SymbolicLinksAreNotFollowed) {
  TemporaryDirectory temporary;
  // The target is itself a well-formed variable, attribute word 7 and six data bytes, so a reader
  // that followed the link would succeed. The length 10 is given because the literal contains zero
  // bytes, at which a plain C string would end.
  std::ofstream(temporary.Path() + "/target", std::ios::binary)
      << std::string("\x07\0\0\0secret", 10);
  ASSERT_EQ(symlink((temporary.Path() + "/target").c_str(),
                    (temporary.Path() + "/Boot0002" + Suffix).c_str()),
            0);
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  EXPECT_FALSE(directory.Read("Boot0002", &error).has_value());
  EXPECT_EQ(error,
            temporary.Path() + "/Boot0002" + Suffix + " is a symbolic link, not a variable file");
  // Replacing it replaces the link, not the file it names.
  ASSERT_TRUE(directory.Write("Boot0002", Variable{7, {1}}, &error)) << error;
  EXPECT_EQ(temporary.FileBytes("target"), (Bytes{7, 0, 0, 0, 's', 'e', 'c', 'r', 'e', 't'}));
  // FileBytes follows links, so finding 5 bytes here while the target keeps its 10 shows that the
  // link is gone.
  EXPECT_EQ(temporary.FileBytes("Boot0002" + Suffix), (Bytes{7, 0, 0, 0, 1}));
}

// Create makes a variable only where none is, in both ways of writing.
TEST(VariableFilesTest, CreateRefusesAVariableThatExists) {
  for (const bool efivarfs : {false, true}) {
    TemporaryDirectory temporary;
    VariableDirectory directory;
    std::string error;
    ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
    if (efivarfs) {
      directory.UseEfivarfsWrites();
    }
    // Starts as true so that the false expected after the first Create must have been stored by
    // the call.
    bool exists = true;
    ASSERT_TRUE(directory.Create("Boot0001", Variable{7, {1, 2}}, &exists, &error)) << error;
    EXPECT_FALSE(exists);
    EXPECT_FALSE(directory.Create("Boot0001", Variable{7, {3, 4}}, &exists, &error));
    // The flag tells a refusal because the variable is there from other failures, which also
    // return false.
    EXPECT_TRUE(exists) << efivarfs;
    EXPECT_EQ(temporary.FileBytes("Boot0001" + Suffix), (Bytes{7, 0, 0, 0, 1, 2})) << efivarfs;
    EXPECT_EQ(temporary.Files(), std::vector<std::string>{"Boot0001" + Suffix}) << efivarfs;
  }
}

// The lock excludes a second holder, and taking it removes the temporary
// files a writer that died left behind, and nothing else.
TEST(VariableFilesTest, LockExcludesOthersAndClearsStaleTemporaries) {
  TemporaryDirectory temporary;
  // Only the first name has the prefix followed by six characters. The second has five after it
  // and the third lacks the prefix, so both must stay.
  for (const char* name : {".devpath-boot-a1B2c3", ".devpath-boot-short", "Boot0001-x"}) {
    std::ofstream(temporary.Path() + "/" + name) << "x";
  }
  const std::string lockPath = temporary.Path() + "/.devpath-boot.lock";
  // Declared outside the block so that the descriptor outlives the directory object, whose
  // destruction must release the lock.
  int other = -1;
  {
    VariableDirectory directory;
    std::string error;
    ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
    ASSERT_TRUE(directory.Lock(&error)) << error;
    EXPECT_EQ(temporary.Files(), (std::vector<std::string>{".devpath-boot-short",
                                                           ".devpath-boot.lock", "Boot0001-x"}));
    // An flock lock belongs to the open file description, not to the process, so a second open of
    // the same file competes as another program would.
    other = open(lockPath.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "a second holder got the lock";
  }
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the lock outlived its holder";
  close(other);
  unlink((temporary.Path() + "/.devpath-boot.lock").c_str());
}

// A writer that takes no lock (as the API's writes do not) while another
// takes the directory's lock: the lock's removal of stale temporaries passes
// by the writer's live one, and the write succeeds. The step hook runs the
// other's Lock between the temporary's creation and its rename.
std::string LockingDirectory;
// Limits the hook to one run in each pass and proves to the test that it ran. It is kept at
// namespace scope, like the directory's path, because the hook receives nothing but a step number.
bool LockerRan = false;
void LockAtStep(unsigned step) {
  if (step != 2 || LockerRan) {
    return;
  }
  LockerRan = true;
  VariableDirectory other;
  std::string error;
  // A failed ASSERT returns from this function only, and the write that called the hook goes on.
  ASSERT_TRUE(other.Open(LockingDirectory, &error)) << error;
  ASSERT_TRUE(other.Lock(&error)) << error;
}

TEST(VariableFilesTest, LockKeepsALiveWritersTemporary) {
  TemporaryDirectory temporary;
  LockingDirectory = temporary.Path();
  for (const bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "Create" : "Write");
    // Reset for each pass, otherwise the hook would return early during Create and the test would
    // check nothing there.
    LockerRan = false;
    VariableDirectory writer;
    std::string error;
    ASSERT_TRUE(writer.Open(temporary.Path(), &error)) << error;
    writer.SetStepHook(LockAtStep);
    Variable variable;
    variable.Data = {1, 2, 3};
    bool exists = false;
    EXPECT_TRUE(exclusive ? writer.Create("Boot0002", variable, &exists, &error)
                          : writer.Write("Boot0001", variable, &error))
        << error;
    EXPECT_TRUE(LockerRan);
  }
  // The lock file stays after its holders are gone, while both variables are present and no
  // temporary remains.
  EXPECT_EQ(temporary.Files(),
            (std::vector<std::string>{".devpath-boot.lock",
                                      std::string("Boot0001-") + GlobalVariableGuidName,
                                      std::string("Boot0002-") + GlobalVariableGuidName}));
}

// A bounded wait on a lock another holds gives up, saying so once before it
// waits and naming the lock file in its error.
TEST(VariableFilesTest, LockWaitGivesUpAfterItsSeconds) {
  TemporaryDirectory temporary;
  const std::string lockPath = temporary.Path() + "/.devpath-boot.lock";
  const int other = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  // Taken through a descriptor of the test's own, so the object's Lock finds the file held.
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  std::vector<std::string> said;
  // A limit of zero seconds makes the wait give up without slowing the test. The callback keeps a
  // reference to said, which is declared after the directory but is still alive at both Lock
  // calls.
  directory.SetLockWait({0, [&](const std::string& what) { said.push_back(what); }});
  EXPECT_FALSE(directory.Lock(&error));
  ASSERT_EQ(said.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves the rest of the wording free.
  EXPECT_EQ(said[0].rfind("the lock file " + lockPath + ", which ", 0), 0u) << said[0];
  EXPECT_EQ(error.rfind("gave up after waiting 0 seconds for the lock file " + lockPath, 0), 0u)
      << error;
  // Closing the only descriptor releases the lock. The same object must then be able to take it,
  // and without calling the callback.
  close(other);
  said.clear();
  EXPECT_TRUE(directory.Lock(&error)) << error;
  EXPECT_TRUE(said.empty()) << "a free lock was said to be waited for";
}

// On efivarfs no lock file can be made: the directory itself is locked.
TEST(VariableFilesTest, EfivarfsLockIsOnTheDirectory) {
  TemporaryDirectory temporary;
  // A directory can be opened read-only and locked with flock like a file, which lets the test
  // compete for the same lock.
  const int other = open(temporary.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  {
    VariableDirectory directory;
    std::string error;
    ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
    directory.UseEfivarfsWrites();
    ASSERT_TRUE(directory.Lock(&error)) << error;
    EXPECT_TRUE(temporary.Files().empty()) << "a lock file was made";
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "a second holder got the lock";
  }
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "the lock outlived its holder";
  close(other);
}

} // namespace
} // namespace host
