/*
 * Exercises the variable directory API on an ordinary temporary directory, so no firmware
 * variables are touched. TemporaryDirectory makes the tree and looks at its files directly,
 * OpenOrDie opens it through the API, and the tests compare what the API reports with what lies on
 * disk. They go from the file form in memory through reading, writing, creating and removing to
 * refused names, locking, concurrent writers, system errors and the size limit. Each test that
 * needs a directory declares its TemporaryDirectory first, so that it is destroyed last, after the
 * objects opened on it.
 */
#include "qev/VariableFiles.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qev {
namespace {

namespace fs = std::filesystem;

// Follows the variable's name in its file name. File() appends it through data(), which needs the
// zero that ends this literal.
constexpr std::string_view Guid = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";

// For literals in the tests only: Value() on an error result aborts, so malformed hex stops the
// whole program rather than failing one test.
Bytes Hex(std::string_view hex) {
  return HexToBytes(hex).Value();
}

// A fresh directory holding the variable directory "vars", removed at the end.
class TemporaryDirectory {
public:
  // mkdtemp writes the chosen name over the X's in place, hence the writable string. The failure
  // is recorded with ADD_FAILURE because the ASSERT macros return from the function, which a
  // constructor does not permit.
  TemporaryDirectory() {
    std::string path = (fs::temp_directory_path() / "qev-api-vars-XXXXXX").string();
    if (mkdtemp(path.data()) == nullptr) {
      ADD_FAILURE() << "cannot create a temporary directory";
    }
    root_ = path;
    fs::create_directory(Vars());
  }
  ~TemporaryDirectory() { fs::remove_all(root_); }
  const fs::path& Root() const { return root_; }
  // One level below the root, so that a test can place or look for files outside the variable
  // directory that are still removed with it.
  fs::path Vars() const { return root_ / "vars"; }
  fs::path File(std::string_view name) const { return Vars() / (std::string(name) + Guid.data()); }
  // Lists whatever lies in the directory, including dot files such as the lock file and leftover
  // temporaries, so a test can show that nothing extra was left.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(Vars())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order; sorting lets the tests compare against fixed
    // lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Reads past the API, so that a write is checked against the bytes on disk. A file that cannot
  // be opened gives empty bytes, not a failure.
  Bytes FileBytes(std::string_view name) const {
    std::ifstream file(File(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

private:
  fs::path root_;
};

// The ASSERT macros cannot be used in a function that returns a value. ADD_FAILURE records the
// message, and Value() on the error result then ends the program.
VariableDirectory OpenOrDie(const fs::path& path) {
  Result<VariableDirectory> opened = VariableDirectory::Open(path.string());
  if (!opened.Ok()) {
    ADD_FAILURE() << opened.Error().Message;
  }
  return std::move(opened).Value();
}

// The file form is a 4-byte little-endian attribute word followed by the data: 0x80000027 is
// stored as 27 00 00 80. That case also shows that a variable with no data is valid, as a file of
// exactly 4 bytes.
TEST(VariableFilesApiTest, FileFormBothWays) {
  const struct {
    std::uint32_t attributes;
    std::string data;
    std::string file;
  } cases[] = {
      {DefaultVariableAttributes, "01000000", "0700000001000000"},
      {0x80000027, "", "27000080"},
      {VariableBootServiceAccess | VariableRuntimeAccess, "ff", "06000000ff"},
  };
  for (const auto& c : cases) {
    const Variable variable{c.attributes, Hex(c.data)};
    EXPECT_EQ(EncodeVariableFile(variable).Value(), Hex(c.file)) << c.file;
    const Result<Variable> decoded = DecodeVariableFile(Hex(c.file));
    ASSERT_TRUE(decoded.Ok()) << c.file << ": " << decoded.Error().Message;
    EXPECT_EQ(decoded.Value(), variable) << c.file;
  }
  // Files of 0, 1 and 3 bytes, the last one byte short of the attribute word. Two hex digits make
  // a byte, so "070000" must be reported as 3 bytes.
  for (const std::string_view hex : {"", "07", "070000"}) {
    const Result<Variable> decoded = DecodeVariableFile(Hex(hex));
    ASSERT_FALSE(decoded.Ok()) << hex;
    EXPECT_EQ(decoded.Error().Code, ErrorCode::VariableFileTooShort);
    EXPECT_EQ(decoded.Error().Message, "variable file of " + std::to_string(hex.size() / 2) +
                                           " bytes, shorter than the 4-byte attribute word");
  }
}

// Follows variables through their whole life in one directory; each step relies on the state the
// step before it left.
TEST(VariableFilesApiTest, WritesReadsCreatesAndRemoves) {
  TemporaryDirectory temporary;
  VariableDirectory directory = OpenOrDie(temporary.Vars());
  EXPECT_EQ(directory.Path(), temporary.Vars().string());
  EXPECT_FALSE(directory.IsEfivarfs());
  EXPECT_EQ(directory.Names().Value(), std::vector<std::string>{});
  // An absent variable is a successful read that holds no value, which keeps it apart from a file
  // that could not be read.
  EXPECT_EQ(directory.Read("BootOrder").Value(), std::nullopt);

  const Variable order{DefaultVariableAttributes, Hex("01000000")};
  // Attributes other than the 7 of the first write, so that the read shows they come from the
  // file.
  const Variable entry{0x27, Hex("0100000004007fff0400")};
  // Write replaces an existing variable: these 2 bytes of data give way to the 4 of order, and the
  // file is compared whole below.
  ASSERT_TRUE(directory.Write("BootOrder", {7, Hex("0300")}).Ok());
  ASSERT_TRUE(directory.Write("BootOrder", order).Ok());
  ASSERT_TRUE(directory.Create("Boot0001", entry).Ok());
  // One whole file a variable in the file form, nothing left beside them.
  EXPECT_EQ(temporary.Files(), (std::vector<std::string>{"Boot0001" + std::string(Guid),
                                                         "BootOrder" + std::string(Guid)}));
  EXPECT_EQ(temporary.FileBytes("BootOrder"), EncodeVariableFile(order).Value());
  EXPECT_EQ(directory.Read("BootOrder").Value(), order);
  EXPECT_EQ(directory.Read("Boot0001").Value(), entry);
  EXPECT_EQ(directory.Names().Value(), (std::vector<std::string>{"Boot0001", "BootOrder"}));

  // Create never replaces. It is given other contents than the file holds, so the read after it
  // would show an overwrite.
  const Result<void> again = directory.Create("Boot0001", order);
  ASSERT_FALSE(again.Ok());
  EXPECT_EQ(again.Error().Code, ErrorCode::VariableExists);
  EXPECT_NE(again.Error().Message.find(temporary.File("Boot0001").string()), std::string::npos)
      << again.Error().Message;
  EXPECT_EQ(directory.Read("Boot0001").Value(), entry);

  ASSERT_TRUE(directory.Remove("Boot0001").Ok());
  EXPECT_EQ(directory.Read("Boot0001").Value(), std::nullopt);
  EXPECT_TRUE(directory.Remove("Boot0001").Ok()) << "absent already";
  EXPECT_EQ(directory.Names().Value(), std::vector<std::string>{"BootOrder"});
}

// Each entry carries a proper variable file name, so the refusal has to come from what the entry
// is or how large it is.
TEST(VariableFilesApiTest, ReadRefusesWhatIsNoVariableFile) {
  TemporaryDirectory temporary;
  // A valid variable file elsewhere, which a link must not reach.
  const fs::path outside = temporary.Root() / "outside";
  // The length is given because the contents hold zeros. They decode as attributes 7 and two data
  // bytes, so a read that followed the link would succeed and fail the test.
  std::ofstream(outside, std::ios::binary) << std::string("\x07\0\0\0\x01\0", 6);
  fs::create_symlink(outside, temporary.File("BootOrder"));
  fs::create_directory(temporary.File("Boot0001"));
  // A plain blocking open of a FIFO for reading waits for a writer, and none comes here; such a
  // read would hang the test.
  ASSERT_EQ(mkfifo(temporary.File("Boot0002").c_str(), 0600), 0);
  std::ofstream(temporary.File("BootNext"), std::ios::binary) << "abc";
  std::ofstream(temporary.File("Boot0003"), std::ios::binary) << "x";
  // Grows the file to 16777217 bytes, one past 16 MiB, without the test having to write them.
  fs::resize_file(temporary.File("Boot0003"), 16 * 1024 * 1024 + 1);
  const VariableDirectory directory = OpenOrDie(temporary.Vars());

  const struct {
    const char* name;
    ErrorCode code;
    std::string message;
  } cases[] = {
      {"BootOrder", ErrorCode::NotVariableFile, " is a symbolic link, not a variable file"},
      {"Boot0001", ErrorCode::NotVariableFile, " is a directory, not a variable file"},
      {"Boot0002", ErrorCode::NotVariableFile, " is a FIFO, not a variable file"},
      {"Boot0003", ErrorCode::NotVariableFile, ": more than 16 MiB, not a variable file"},
      {"BootNext", ErrorCode::VariableFileTooShort,
       ": file of 3 bytes, shorter than the 4-byte attribute word"},
  };
  for (const auto& c : cases) {
    const Result<std::optional<Variable>> read = directory.Read(c.name);
    ASSERT_FALSE(read.Ok()) << c.name;
    EXPECT_EQ(read.Error().Code, c.code) << c.name;
    EXPECT_EQ(read.Error().Message, temporary.File(c.name).string() + c.message);
  }
}

TEST(VariableFilesApiTest, NamesThatLeaveTheDirectoryAreRefused) {
  TemporaryDirectory temporary;
  VariableDirectory directory = OpenOrDie(temporary.Vars());
  const Variable variable{7, Hex("0100")};
  // The strings with a zero inside are built with an explicit length, or they would end at the
  // zero. The 9 bytes of the third name hold both a zero and a slash, and the slash is the one
  // reported.
  const struct {
    std::string name;
    std::string message;
  } cases[] = {
      {"", "empty variable name"},
      {"../Boot0001", "variable name \"../Boot0001\" holds \"/\""},
      {std::string("Boot\0../x", 9), "variable name \"Boot\\x00../x\" holds \"/\""},
      {std::string("Boot0001\0", 9), "variable name \"Boot0001\\x00\" holds a zero byte"},
      // A control character in the message is escaped.
      {"\x1b[2J/Boot", "variable name \"\\x1b[2J/Boot\" holds \"/\""},
  };
  for (const auto& c : cases) {
    const Result<void> results[] = {directory.Write(c.name, variable),
                                    directory.Create(c.name, variable), directory.Remove(c.name)};
    for (const Result<void>& result : results) {
      ASSERT_FALSE(result.Ok()) << c.message;
      EXPECT_EQ(result.Error().Code, ErrorCode::InvalidVariableName);
      EXPECT_EQ(result.Error().Message, c.message);
    }
    EXPECT_EQ(directory.Read(c.name).Error().Message, c.message);
  }
  EXPECT_TRUE(temporary.Files().empty());
  // Where "../Boot0001" would have landed: one level up, with the usual suffix.
  EXPECT_FALSE(fs::exists(temporary.Root() / ("Boot0001" + std::string(Guid))));
}

TEST(VariableFilesApiTest, LockIsTheDirectoryLockOfTheBootTool) {
  TemporaryDirectory temporary;
  // A temporary file a writer that died left behind, older than the lock.
  const fs::path stale = temporary.Vars() / ".devpath-boot-a1b2c3";
  std::ofstream(stale) << "partial";
  // Backdated by an hour, because Lock() must leave a temporary file that a live writer is still
  // using.
  fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const std::string lockFile = (temporary.Vars() / ".devpath-boot.lock").string();
  // Probes the lock as another holder would. An flock belongs to the open file, so a second open
  // conflicts even within one process. The lock file is not created here: if it were missing the
  // probe would also say false, which the final check, expecting true, rules out. Closing the
  // descriptor gives up a lock the probe gained.
  const auto tryLock = [&] {
    const int fd = open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) {
      close(fd);
    }
    return locked;
  };
  {
    VariableDirectory directory = OpenOrDie(temporary.Vars());
    ASSERT_TRUE(directory.Lock().Ok());
    EXPECT_TRUE(directory.Lock().Ok()) << "taken again";
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(tryLock()) << "another holder gets the lock while the directory has it";
    // Moving the object keeps the lock.
    const VariableDirectory moved = std::move(directory);
    EXPECT_FALSE(tryLock());
  }
  EXPECT_TRUE(tryLock()) << "the lock ends with the object";
}

// Writes that take no lock, from several threads, while another holder
// takes the lock over and over (as devpath boot commands would): the lock's
// removal of stale temporaries never takes a live writer's file, so every
// write and create succeeds.
TEST(VariableFilesApiTest, UnlockedWritesSurviveTheLocksCleanup) {
  TemporaryDirectory temporary;
  constexpr int Writers = 4, WritesEach = 100;
  std::atomic<bool> writing{true};
  // Each pass opens a new object, locks it and destroys it, which releases the lock, so the
  // cleanup runs again and again beside the writers.
  std::thread locker([&] {
    while (writing) {
      VariableDirectory directory = OpenOrDie(temporary.Vars());
      EXPECT_TRUE(directory.Lock().Ok());
    }
  });
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (int w = 0; w < Writers; ++w) {
    writers.emplace_back([&, w] {
      VariableDirectory directory = OpenOrDie(temporary.Vars());
      for (int i = 0; i < WritesEach; ++i) {
        // Four names a writer, such as Writer0_0 to Writer0_3. The writer's number keeps threads
        // off each other's files, so the first four passes can Create and the later ones replace
        // with Write.
        const std::string name = "Writer" + std::to_string(w) + "_" + std::to_string(i % 4);
        const Variable variable{DefaultVariableAttributes, Bytes{static_cast<std::uint8_t>(i)}};
        const Result<void> done =
            i < 4 ? directory.Create(name, variable) : directory.Write(name, variable);
        if (!done.Ok()) {
          ADD_FAILURE() << done.Error().Message;
          ++failed;
        }
      }
    });
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  // Cleared only after the writers are joined, so the locker runs beside all their writes; it is
  // joined before the directory is counted.
  writing = false;
  locker.join();
  EXPECT_EQ(failed, 0);
  // 4 writers with 4 names make 16 variable files, and the lock file, which stays after release,
  // makes 17.
  EXPECT_EQ(temporary.Files().size(), std::size_t{Writers * 4 + 1}) << "a temporary was left";
}

TEST(VariableFilesApiTest, SystemFailuresAreErrors) {
  TemporaryDirectory temporary;
  const std::string root = temporary.Root().string();
  // The 12 bytes of the last path's tail are "/vars", a zero and "/other", so the zero lies 5
  // bytes after the root, counted from 0.
  const struct {
    std::string path;
    ErrorCode code;
    std::string message;
  } refused[] = {
      {root + "/absent", ErrorCode::SystemError,
       "cannot open variable directory " + root + "/absent: No such file or directory"},
      {root + "/plain", ErrorCode::SystemError,
       "variable directory " + root + "/plain is not a directory"},
      // Cut at its zero, the path would name another directory.
      {root + std::string("/vars\0/other", 12), ErrorCode::NulCharacter,
       "variable directory path holds a zero byte at byte " + std::to_string(root.size() + 5)},
  };
  std::ofstream(temporary.Root() / "plain") << "x";
  for (const auto& c : refused) {
    const Result<VariableDirectory> opened = VariableDirectory::Open(c.path);
    ASSERT_FALSE(opened.Ok()) << c.message;
    EXPECT_EQ(opened.Error().Code, c.code);
    EXPECT_EQ(opened.Error().Message, c.message);
  }

  // A directory removed while open can be neither listed nor written.
  VariableDirectory directory = OpenOrDie(temporary.Vars());
  // Removes an empty directory only, so this also needs opening to have left no file in it.
  fs::remove(temporary.Vars());
  const Result<std::vector<std::string>> names = directory.Names();
  ASSERT_FALSE(names.Ok());
  EXPECT_EQ(names.Error().Code, ErrorCode::SystemError);
  EXPECT_NE(names.Error().Message.find("cannot list"), std::string::npos) << names.Error().Message;
  const Result<void> written = directory.Write("BootOrder", {7, Hex("0000")});
  ASSERT_FALSE(written.Ok());
  EXPECT_EQ(written.Error().Code, ErrorCode::SystemError);
  EXPECT_NE(written.Error().Message.find(temporary.Vars().string()), std::string::npos)
      << written.Error().Message;
}

TEST(VariableFilesApiTest, DataTooLargeToReadBackIsNotWritten) {
  TemporaryDirectory temporary;
  VariableDirectory directory = OpenOrDie(temporary.Vars());
  // The limit is on the whole file: 16777212 data bytes and the 4-byte attribute word make exactly
  // 16 MiB, while one more data byte makes 16777217.
  const Variable fits{7, Bytes(16 * 1024 * 1024 - 4)};
  const Variable tooLarge{7, Bytes(16 * 1024 * 1024 - 3)};
  for (const bool create : {false, true}) {
    const Result<void> written =
        create ? directory.Create("Boot0001", tooLarge) : directory.Write("Boot0001", tooLarge);
    ASSERT_FALSE(written.Ok());
    EXPECT_EQ(written.Error().Code, ErrorCode::NotVariableFile);
    EXPECT_EQ(written.Error().Message,
              "Boot0001: 16777213 bytes of data, more than a variable file holds (16 MiB)");
  }
  // The refusal leaves neither a partial file nor a temporary behind.
  EXPECT_TRUE(temporary.Files().empty());
  ASSERT_TRUE(directory.Write("Boot0001", fits).Ok());
  EXPECT_EQ(directory.Read("Boot0001").Value(), fits);
}

// Googletest runs suites whose names end in DeathTest first, so the process is forked before other
// tests here start threads.
TEST(VariableFilesApiDeathTest, MovedFromDirectoryAborts) {
  TemporaryDirectory temporary;
  VariableDirectory directory = OpenOrDie(temporary.Vars());
  const VariableDirectory moved = std::move(directory);
  EXPECT_DEATH((void)directory.Names(), "qev::VariableStore used after it was moved from");
}

} // namespace
} // namespace qev
