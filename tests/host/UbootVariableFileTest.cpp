/*
 * Tests the variable file codec, then the store that edits such a file on disk. The codec tests
 * send a content value or raw bytes through the encoder or decoder and compare the result, or the
 * place and text of the reported damage. Cases that damage an entry also repair the header's CRC,
 * and its length where the size changed, so that the entry fault is the one left to report. The
 * store tests work in a fresh temporary directory, where a store is opened, then locked, then
 * changed, and the file is read back from disk.
 */
#include "host/UbootVariableFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host/Crc32.h"

namespace host {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A GUID other than the global one, to show that the store leaves such variables alone. Its text
// form is checked against UbootVarToFileGuidName below.
constexpr GuidBytes OtherGuid = {0xC9, 0x5F, 0xAC, 0xB2, 0xB7, 0x92, 0xCD, 0x4A,
                                 0xAE, 0xAC, 0x11, 0xE8, 0x18, 0xC3, 0x13, 0x0C};

// The file of one variable Boot0001 (7, data 01 02 03) written out by hand
// from the layout, so that the encoder is checked against the layout and not
// against itself.
Bytes HandMadeFile() {
  // Data length 3, attributes 7 and an eight-byte time of 0; the GUID brings this fixed part to 32
  // bytes.
  Bytes entry = {3, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  entry.insert(entry.end(), GlobalVariableGuid.begin(), GlobalVariableGuid.end());
  // Names are UTF-16, low byte first, so each ASCII character is followed by a zero byte: 8
  // characters give 16 bytes.
  for (const char c : std::string("Boot0001")) {
    entry.push_back(static_cast<std::uint8_t>(c));
    entry.push_back(0);
  }
  // Two zero bytes end the name, and the data follows at once with no alignment between them.
  entry.insert(entry.end(), {0, 0, 1, 2, 3});
  entry.resize(56, 0); // 32 + 18 + 3 bytes, padded to a multiple of 8
  // Eight reserved bytes, then the eight of the magic; length and CRC bring the header to 24.
  Bytes file = {0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x62, 0x45, 0x66, 0x69, 0x56, 0x61, 0x01};
  // The length counts the header too: 24 + 56 = 80.
  const auto length = static_cast<std::uint32_t>(24 + entry.size());
  for (int i = 0; i < 4; ++i) {
    file.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  }
  // The CRC covers the entry with its padding, but not the header.
  const std::uint32_t crc = Crc32(entry.data(), entry.size());
  for (int i = 0; i < 4; ++i) {
    file.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  }
  file.insert(file.end(), entry.begin(), entry.end());
  return file;
}

// Sets the fields a rewrite could easily lose: the reserved word, a time and a second GUID. The
// entries take 56 and 64 bytes (32 + 18 + 8 = 58, padded), so the encoded file has 144.
UbootVariableFileContent TwoVariables() {
  UbootVariableFileContent content;
  content.Reserved = 0x1122334455667788;
  content.Variables.push_back({u"Boot0001", GlobalVariableGuid, 7, 0, {1, 2, 3}});
  content.Variables.push_back({u"QEV_RAID", OtherGuid, 0x27, 0x0102030405060708, Bytes(8, 0xC)});
  return content;
}

// A failed encoding is only recorded as a test failure; the caller still gets whatever bytes there
// are.
Bytes Encode(const UbootVariableFileContent& content) {
  Bytes bytes;
  std::string error;
  EXPECT_TRUE(EncodeUbootVariableFile(content, &bytes, &error)) << error;
  return bytes;
}

// Sets the header's CRC to that of the bytes after it.
void Reseal(Bytes* file) {
  // The length at byte 16 lies outside the CRC, so it may be set before or after this. The file
  // must have at least 24 bytes, or the subtraction wraps.
  const std::uint32_t crc = Crc32(file->data() + 24, file->size() - 24);
  for (int i = 0; i < 4; ++i) {
    (*file)[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
  }
}

// Makes bytes 16 to 19 match the present size, so that a case that grows or shrinks the file gets
// past the length check.
void SetLength(Bytes* file) {
  const auto length = static_cast<std::uint32_t>(file->size());
  for (int i = 0; i < 4; ++i) {
    (*file)[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
  }
}

TEST(UbootVariableFileTest, EncodesTheLayoutByteForByte) {
  UbootVariableFileContent content;
  content.Variables.push_back({u"Boot0001", GlobalVariableGuid, 7, 0, {1, 2, 3}});
  // Both directions are held against the hand-made bytes, so a mistake shared by encoder and
  // decoder cannot pass.
  EXPECT_EQ(Encode(content), HandMadeFile());
  UbootVariableFileContent read;
  UbootFileDamage damage;
  ASSERT_TRUE(DecodeUbootVariableFile(HandMadeFile(), &read, &damage)) << damage.What;
  EXPECT_EQ(read, content);
}

TEST(UbootVariableFileTest, ReadsBackWhatItWrites) {
  const UbootVariableFileContent content = TwoVariables();
  const Bytes bytes = Encode(content);
  EXPECT_EQ(bytes.size() % 8, 0u);
  UbootVariableFileContent read;
  UbootFileDamage damage;
  ASSERT_TRUE(DecodeUbootVariableFile(bytes, &read, &damage)) << damage.What;
  EXPECT_EQ(read, content);
  // No variables: the header alone.
  ASSERT_TRUE(DecodeUbootVariableFile(Encode({}), &read, &damage)) << damage.What;
  // read still held two variables from the first decode, so this also shows that a successful
  // decode replaces its output.
  EXPECT_TRUE(read.Variables.empty());
  EXPECT_EQ(Encode({}).size(), 24u);
}

// A damaged file is refused at the byte where it is damaged, and nothing
// of it is taken.
TEST(UbootVariableFileTest, RefusesADamagedFileWithWhereItIsDamaged) {
  // 144 bytes, with entries at 24 and 80; each case damages its own copy.
  const Bytes good = Encode(TwoVariables());
  // The second entry starts after the first: 32 + 18 (name) + 3 -> 56.
  const std::size_t second = 24 + 56;
  // Offset is where the decoder must place the damage, which need not be the changed byte: a flip
  // at byte 40 is reported at byte 20, where the CRC is.
  struct Case {
    const char* Name;
    std::function<void(Bytes*)> Damage;
    std::size_t Offset;
    const char* Says;
  };
  // Length is checked before CRC: the file cut short fails both, yet is reported at byte 16.
  const Case cases[] = {
      {"short header", [](Bytes* f) { f->resize(23); }, 0, "fewer than the 24-byte header"},
      {"magic", [](Bytes* f) { (*f)[15] = 2; }, 8, "not U-Boot's variable file magic"},
      {"length above the file",
       [](Bytes* f) { (*f)[16] = static_cast<std::uint8_t>((*f)[16] + 8); }, 16,
       "the header gives a length of"},
      {"file cut short", [](Bytes* f) { f->resize(f->size() - 8); }, 16, "but the file has"},
      {"crc", [](Bytes* f) { (*f)[40] ^= 1; }, 20, "the CRC-32 of the bytes after the header"},
      {"entry header past the end",
       [](Bytes* f) {
         // The file now ends inside an entry header: 8 bytes follow byte 144 where 32 are needed.
         f->resize(f->size() + 8);
         SetLength(f);
         Reseal(f);
       },
       good.size(), "32-byte header runs past the end"},
      {"data past the end",
       [](Bytes* f) {
         (*f)[second] = 0xFF;
         // The data length now reads 255, but only 64 bytes remain from the start of this entry.
         Reseal(f);
       },
       second, "runs past the end of the file"},
      {"name without its zero",
       [](Bytes* f) {
         // The last entry's name runs to the end: every unit non-zero.
         for (std::size_t i = second + 32; i < f->size(); ++i) {
           (*f)[i] = 'A';
         }
         Reseal(f);
       },
       second + 32, "has no terminating zero"},
      {"empty name",
       [](Bytes* f) {
         (*f)[second + 32] = 0;
         (*f)[second + 33] = 0;
         // The name starts at 80 + 32 = 112, and a zero first unit ends it at once.
         Reseal(f);
       },
       second + 32, "has an empty name"},
      {"volatile variable",
       [](Bytes* f) {
         (*f)[second + 4] = 6;
         // The attributes are 4 bytes into the entry; 0x27 became 6, which lacks bit 0, the
         // non-volatile bit.
         Reseal(f);
       },
       second + 4, "without the non-volatile bit"},
      {"same variable twice",
       [&good](Bytes* f) {
         // The first entry once more in place of the second.
         f->resize(second);
         // Copies bytes 24 to 79, the whole first entry, so the repeat starts at 80 and the file
         // has 136 bytes.
         f->insert(f->end(), good.begin() + 24, good.begin() + static_cast<std::ptrdiff_t>(second));
         SetLength(f);
         Reseal(f);
       },
       second, "is here a second time (first at byte 24)"},
  };
  for (const Case& c : cases) {
    Bytes file = good;
    c.Damage(&file);
    // Holds one variable beforehand, so that clearing it, or storing entries decoded before the
    // fault, shows in the last check.
    UbootVariableFileContent read = TwoVariables();
    read.Variables.pop_back();
    const UbootVariableFileContent before = read;
    UbootFileDamage damage;
    EXPECT_FALSE(DecodeUbootVariableFile(file, &read, &damage)) << c.Name;
    EXPECT_EQ(damage.Offset, c.Offset) << c.Name << ": " << damage.What;
    EXPECT_NE(damage.What.find(c.Says), std::string::npos) << c.Name << ": " << damage.What;
    EXPECT_EQ(read, before) << c.Name << ": a damaged file changed the output";
  }
}

// U-Boot's own file (VarToFile of a running system, and so ubootefi.var)
// leaves in the padding after an entry whatever its buffer held there: read
// as it is, the CRC being sound; written anew, the padding is zero.
TEST(UbootVariableFileTest, ReadsPaddingThatIsNotZero) {
  Bytes file = Encode(TwoVariables());
  // Byte 77 is the first of three padding bytes, as the first entry has 53 bytes padded to 56.
  ASSERT_EQ(file[24 + 53], 0);
  file[24 + 53] = 0x5C;
  file[24 + 55] = 0x01;
  Reseal(&file);
  UbootVariableFileContent read;
  UbootFileDamage damage;
  ASSERT_TRUE(DecodeUbootVariableFile(file, &read, &damage)) << damage.What;
  EXPECT_EQ(read, TwoVariables());
  EXPECT_EQ(Encode(read), Encode(TwoVariables()));
}

TEST(UbootVariableFileTest, RefusesToEncodeWhatTheFileCannotHold) {
  struct Case {
    UbootVariable Variable;
    const char* Says;
  };
  // A zero inside a name would end it early when read back. The explicit length of 4 keeps that
  // zero in the test string.
  const Case cases[] = {
      {{u"", GlobalVariableGuid, 7, 0, {1}}, "without a zero character"},
      {{std::u16string(u"Bo\0t", 4), GlobalVariableGuid, 7, 0, {1}}, "without a zero character"},
      {{u"Boot0001", GlobalVariableGuid, 6, 0, {1}}, "only non-volatile variables"},
  };
  for (const Case& c : cases) {
    UbootVariableFileContent content;
    content.Variables.push_back(c.Variable);
    Bytes bytes;
    std::string error;
    EXPECT_FALSE(EncodeUbootVariableFile(content, &bytes, &error));
    EXPECT_NE(error.find(c.Says), std::string::npos) << error;
  }
}

// Name and GUID must match together: db counts under the image security GUID but not the global
// one, and PK the other way round.
TEST(UbootVariableFileTest, NamesTheSecureBootKeys) {
  EXPECT_TRUE(IsSecureBootVariable(u"PK", GlobalVariableGuid));
  EXPECT_TRUE(IsSecureBootVariable(u"KEK", GlobalVariableGuid));
  EXPECT_TRUE(IsSecureBootVariable(u"db", ImageSecurityDatabaseGuid));
  EXPECT_TRUE(IsSecureBootVariable(u"dbx", ImageSecurityDatabaseGuid));
  EXPECT_FALSE(IsSecureBootVariable(u"db", GlobalVariableGuid));
  EXPECT_FALSE(IsSecureBootVariable(u"PK", ImageSecurityDatabaseGuid));
  EXPECT_FALSE(IsSecureBootVariable(u"BootOrder", GlobalVariableGuid));
  EXPECT_EQ(GuidFileText(GlobalVariableGuid), GlobalVariableGuidName);
  EXPECT_EQ(GuidFileText(OtherGuid), UbootVarToFileGuidName);
}

// The fuzzer's seeds are files devpath wrote: each reads, and writes back
// the same bytes.
TEST(UbootVariableFileTest, ReadsTheFuzzSeedsBackByteForByte) {
  // Counted so that an empty directory cannot pass.
  std::size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QEV_UBOOT_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    UbootVariableFileContent read;
    UbootFileDamage damage;
    ASSERT_TRUE(DecodeUbootVariableFile(bytes, &read, &damage))
        << entry.path() << ": byte " << damage.Offset << ": " << damage.What;
    // The encoder writes zero padding, so a seed with other bytes there would decode but fail
    // here.
    EXPECT_EQ(Encode(read), bytes) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 3u);
}

// Gives each test its own directory and a path in it, but no file, so that a test can start from
// an absent one.
class UbootVariableStoreTest : public testing::Test {
protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    directory_ = std::string(base != nullptr ? base : "/tmp") + "/uboot-variables-XXXXXX";
    // mkdtemp replaces the six X characters in place, so path_ can be built only after this call.
    ASSERT_NE(mkdtemp(directory_.data()), nullptr);
    path_ = directory_ + "/ubootefi.var";
  }
  void TearDown() override {
    // The results are ignored, because a test may have made neither file.
    for (const char* name : {"/ubootefi.var", "/.devpath-boot.lock"}) {
      unlink((directory_ + name).c_str());
    }
    // rmdir refuses a directory that is not empty, so a temporary file left behind by the store
    // fails the test.
    EXPECT_EQ(rmdir(directory_.c_str()), 0) << "files left in " << directory_;
  }
  void WriteFile(const Bytes& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are written
    // before a store opens the file.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  Bytes FileBytes() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  std::string directory_;
  std::string path_;
};

TEST_F(UbootVariableStoreTest, ChangesTheGlobalVariablesAndKeepsTheOthers) {
  WriteFile(Encode(TwoVariables()));
  UbootVariableFile store;
  std::string error;
  // With false the file must already exist; true also accepts an absent one.
  ASSERT_TRUE(store.Open(path_, false, &error)) << error;
  ASSERT_TRUE(store.Lock(&error)) << error;
  std::vector<std::string> names;
  ASSERT_TRUE(store.Names(&names, &error));
  EXPECT_EQ(names, std::vector<std::string>{"Boot0001"});
  const std::optional<Variable> read = store.Read("Boot0001", &error);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Data, (Bytes{1, 2, 3}));
  EXPECT_FALSE(store.Read("QEV_RAID", &error)) << "another GUID's variable read as global";
  // An absent variable is no error: the empty text tells it from a failed read.
  EXPECT_TRUE(error.empty());

  // Create does not overwrite. exists gives the reason for the refusal, and the 9 must not turn up
  // in the file.
  bool exists = false;
  EXPECT_FALSE(store.Create("Boot0001", {7, {9}}, &exists, &error));
  EXPECT_TRUE(exists);
  ASSERT_TRUE(store.Create("BootOrder", {7, {1, 0}}, &exists, &error)) << error;
  ASSERT_TRUE(store.Write("Boot0001", {7, {4, 5}}, &error)) << error;
  ASSERT_TRUE(store.Remove("Absent", &error)) << error;

  // Changed data stays in its place, a new variable goes to the end, and the other GUID's entry
  // keeps its time and attributes.
  UbootVariableFileContent expected = TwoVariables();
  expected.Variables[0].Data = {4, 5};
  expected.Variables.push_back({u"BootOrder", GlobalVariableGuid, 7, 0, {1, 0}});
  UbootVariableFileContent onDisk;
  UbootFileDamage damage;
  ASSERT_TRUE(DecodeUbootVariableFile(FileBytes(), &onDisk, &damage)) << damage.What;
  EXPECT_EQ(onDisk, expected);

  // No data removes the variable, as SetVariable does.
  ASSERT_TRUE(store.Write("BootOrder", {7, {}}, &error)) << error;
  ASSERT_TRUE(store.Remove("Boot0001", &error)) << error;
  ASSERT_TRUE(DecodeUbootVariableFile(FileBytes(), &onDisk, &damage)) << damage.What;
  // With both global variables gone, the other entry and the reserved word must still be as they
  // were.
  ASSERT_EQ(onDisk.Variables.size(), 1u);
  EXPECT_EQ(onDisk.Variables[0], TwoVariables().Variables[1]);
  EXPECT_EQ(onDisk.Reserved, TwoVariables().Reserved);
}

TEST_F(UbootVariableStoreTest, RefusesWhatUbootWouldNotRestore) {
  UbootVariableFile store;
  std::string error;
  ASSERT_TRUE(store.Open(path_, true, &error)) << error;
  EXPECT_FALSE(store.Exists());
  ASSERT_TRUE(store.Lock(&error)) << error;
  // 0x27 has the non-volatile bit, so it is the name that gets PK refused.
  EXPECT_FALSE(store.Write("PK", {0x27, {1}}, &error));
  EXPECT_NE(error.find("U-Boot does not restore PK"), std::string::npos) << error;
  EXPECT_FALSE(store.Write("Boot0001", {6, {1}}, &error));
  EXPECT_NE(error.find("only non-volatile"), std::string::npos) << error;
  // Opening, locking and refused writes must not create the file; the first accepted write does.
  struct stat status;
  EXPECT_NE(stat(path_.c_str(), &status), 0) << "a refused write made the file";
  ASSERT_TRUE(store.Write("Boot0001", {7, {1}}, &error)) << error;
  EXPECT_TRUE(store.Exists());
}

TEST_F(UbootVariableStoreTest, RefusesADamagedOrAbsentFileAndLeavesItAlone) {
  UbootVariableFile absent;
  std::string error;
  EXPECT_FALSE(absent.Open(path_, false, &error));
  EXPECT_NE(error.find("no U-Boot variable file"), std::string::npos) << error;

  Bytes damaged = Encode(TwoVariables());
  // Byte 30 lies in the first entry's attributes, but the mismatch is reported at the CRC field,
  // byte 20.
  damaged[30] ^= 0x40;
  WriteFile(damaged);
  UbootVariableFile store;
  // Allowing an absent file does not extend to a damaged one, which must not be replaced by an
  // empty one.
  EXPECT_FALSE(store.Open(path_, true, &error));
  EXPECT_NE(error.find("is damaged at byte 20: the CRC-32"), std::string::npos) << error;
  EXPECT_EQ(FileBytes(), damaged);
}

// The lock reads the file again, so that a change made by another writer
// before it was taken is not lost.
TEST_F(UbootVariableStoreTest, ReadsTheFileAgainUnderTheLock) {
  WriteFile(Encode({}));
  UbootVariableFile first;
  std::string error;
  // first has now read a file without variables; writing from that content would drop Boot0002.
  ASSERT_TRUE(first.Open(path_, false, &error)) << error;
  {
    // Destroyed at the closing brace, before first asks for the lock on the same file.
    UbootVariableFile second;
    ASSERT_TRUE(second.Open(path_, false, &error)) << error;
    ASSERT_TRUE(second.Lock(&error)) << error;
    ASSERT_TRUE(second.Write("Boot0002", {7, {2}}, &error)) << error;
  }
  ASSERT_TRUE(first.Lock(&error)) << error;
  ASSERT_TRUE(first.Write("Boot0003", {7, {3}}, &error)) << error;
  std::vector<std::string> names;
  ASSERT_TRUE(first.Names(&names, &error));
  EXPECT_EQ(names, (std::vector<std::string>{"Boot0002", "Boot0003"}));
}

} // namespace
} // namespace host
