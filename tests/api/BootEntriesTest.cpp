/*
 * Checks the boot entry operations by what they report and by what the variable store holds
 * afterwards. A test opens a store in a throwaway directory, runs an operation and compares the
 * change texts, notes or error with literal strings, then reads the store back. The tests that
 * create, order and delete entries repeat over two kinds of store, a directory of variables and a
 * U-Boot variable file, so both must give the same texts. The others cover building an option from
 * path texts and a disk image, what the U-Boot file store accepts, and copying the firmware's
 * stored variables out to such a file.
 */
#include "qev/BootEntries.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "api/VariableStoreAccess.h"
#include "qev/VariableFiles.hpp"
#include "tests/host/disk/DiskImages.h"

namespace qev {
namespace {

namespace fs = std::filesystem;

// A fresh directory removed at the end.
class Scratch {
public:
  Scratch() {
    std::string path = (fs::temp_directory_path() / "qev-boot-entries-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and path holds the real
    // name afterwards. A fatal ASSERT cannot be used in a constructor, hence ADD_FAILURE, which
    // records the failure and carries on.
    if (mkdtemp(path.data()) == nullptr) {
      ADD_FAILURE() << "cannot create a temporary directory";
    }
    root_ = path;
  }
  // Tests declare the Scratch before the stores they open in it. Locals are destroyed in reverse
  // order, so a store is closed before its directory is removed.
  ~Scratch() { fs::remove_all(root_); }
  const fs::path& Root() const { return root_; }

private:
  fs::path root_;
};

// The bytes of an order variable: each number as 16 bits, low byte first, with no count or
// terminator. {1, 0} gives 01 00 00 00, and {0} gives two zero bytes, which is not the same as an
// empty order.
Bytes Numbers(std::initializer_list<std::uint16_t> numbers) {
  Bytes bytes;
  for (const std::uint16_t number : numbers) {
    bytes.push_back(static_cast<std::uint8_t>(number));
    bytes.push_back(static_cast<std::uint8_t>(number >> 8));
  }
  return bytes;
}

// Flattens changes to one text each, so that a failed comparison prints readable lists. The verb
// depends on Removed alone, so a change that was never carried out also reads "wrote ..." when it
// comes from an error's NotDone list.
std::vector<std::string> Whats(const std::vector<VariableChange>& changes) {
  std::vector<std::string> whats;
  for (const VariableChange& change : changes) {
    whats.push_back((change.Removed ? "removed " : "wrote ") + change.What);
  }
  return whats;
}

// An encoded load option with a fixed device path, so that two options differ in nothing but their
// description.
Bytes Option(const char* description) {
  LoadOption option;
  option.Description = description;
  option.FilePaths.push_back(ParsePath("PciRoot(0x0)/Pci(0x1F,0x2)").Value());
  return EncodeLoadOption(option).Value();
}

// An absent variable and a failed read both give no value, but a failed read also fails the test.
// Since no value never equals a Bytes, callers can compare the result directly with the bytes they
// expect.
std::optional<Bytes> Data(const VariableStore& store, std::string_view name) {
  const Result<std::optional<Variable>> read = store.Read(name);
  EXPECT_TRUE(read.Ok()) << read.Error().Message;
  return read.Ok() && read.Value() ? std::optional<Bytes>(read.Value()->Data) : std::nullopt;
}

// Each store kind the operations run on, made empty.
struct StoreKind {
  const char* Name;
  // Opens the store under root, which must be fresh: the expected texts count on entry numbers
  // starting at 0000.
  std::function<VariableStore(const fs::path& root)> Make;
};

const StoreKind StoreKinds[] = {
    {"directory",
     [](const fs::path& root) {
       fs::create_directory(root / "vars");
       return VariableStore::Open((root / "vars").string()).Value();
     }},
    {"U-Boot file",
     [](const fs::path& root) {
       // The true lets the open succeed although the file does not exist yet; without it a missing
       // file is a SystemError, as UbootFileStoreRefusesWhatUbootWouldNotRestore checks.
       return VariableStore::OpenUbootFile((root / "ubootefi.var").string(), true).Value();
     }},
};

// A sequence of operations, each with what it must report, on each kind of
// store; after it the store holds exactly what the operations said.
TEST(BootEntriesTest, EachOperationSaysWhatItDidOnEveryStore) {
  for (const StoreKind& kind : StoreKinds) {
    SCOPED_TRACE(kind.Name);
    Scratch scratch;
    VariableStore store = kind.Make(scratch.Root());
    struct Step {
      // Held as a function so that the operation runs in the loop below, after the steps before
      // it, and not while the array is being built.
      std::function<BootResult<BootEntryChanges>()> Run;
      std::vector<std::string> Done;
      std::vector<std::string> Notes;
    };
    // The order of the steps matters, as each expects the state the earlier ones left. For
    // example, deleting entry 1 turns the order 0001,0007,0000 into 0007,0000 and also removes
    // BootNext, because an earlier step set it to 1. The order is rewritten before the entry
    // itself is removed.
    const Step steps[] = {
        {[&] { return CreateBootEntry(store, Option("One"), "One"); },
         {"wrote Boot0000 (new entry, \"One\")", "wrote BootOrder 0000"},
         {}},
        {[&] { return CreateBootEntry(store, Option("Two"), "Two", {.Place = OrderPlace::Last}); },
         {"wrote Boot0001 (new entry, \"Two\")", "wrote BootOrder 0000,0001"},
         {}},
        {[&] {
           // An explicit number and the driver kind: the entry goes into DriverOrder and leaves
           // BootOrder alone, so the boot steps that follow are unaffected.
           return CreateBootEntry(store, Option("Tool"), "Tool",
                                  {.Kind = LoadOptionKind::Driver, .Number = 5});
         },
         {"wrote Driver0005 (new entry, \"Tool\")", "wrote DriverOrder 0005"},
         {}},
        {[&] {
           return SetBootOrder(store, {1, 0});
         },
         {"wrote BootOrder 0001,0000"},
         {}},
        {[&] {
           // The true forces in 7, which has no Boot0007; without it the call is refused, as the
           // next test shows. The 0007 then stays in the order through both deletions, until the
           // empty order removes the variable.
           return SetBootOrder(store, {1, 7, 0}, true);
         },
         {"wrote BootOrder 0001,0007,0000"},
         {}},
        {[&] { return DedupeBootOrder(store); }, {}, {"BootOrder names no number twice"}},
        {[&] { return SetBootNext(store, 1); }, {"wrote BootNext 0001"}, {}},
        {[&] { return SetBootTimeout(store, 3); }, {"wrote Timeout 3"}, {}},
        {[&] { return SetBootEntryActive(store, 0, false); }, {"wrote Boot0000 (inactive)"}, {}},
        {[&] { return SetBootEntryActive(store, 0, false); }, {}, {"Boot0000 is already inactive"}},
        {[&] { return DeleteBootEntry(store, 1); },
         {"wrote BootOrder 0007,0000", "removed BootNext", "removed Boot0001"},
         {}},
        {[&] { return ClearBootTimeout(store); }, {"removed Timeout"}, {}},
        {[&] { return ClearBootNext(store); }, {}, {"BootNext is not set"}},
        {[&] { return DeleteBootEntry(store, 0); },
         {"wrote BootOrder 0007", "removed Boot0000"},
         {}},
        // An order of no number is no variable: it is removed.
        {[&] { return SetBootOrder(store, {}); }, {"removed BootOrder (empty)"}, {}},
        {[&] { return CreateBootEntry(store, Option("One"), "One"); },
         {"wrote Boot0000 (new entry, \"One\")", "wrote BootOrder 0000"},
         {}},
        {[&] { return SetBootEntryActive(store, 0, false); }, {"wrote Boot0000 (inactive)"}, {}},
    };
    for (const Step& step : steps) {
      const BootResult<BootEntryChanges> result = step.Run();
      // Fatal, because the later steps would start from the wrong state and report misleading
      // failures.
      ASSERT_TRUE(result.Ok()) << result.Error().Message;
      EXPECT_EQ(Whats(result.Value().Done), step.Done);
      EXPECT_EQ(result.Value().Notes, step.Notes);
    }
    // The driver entry and its order survive from the third step. Boot0000 is the one made again
    // near the end, its number free once the first was deleted.
    EXPECT_EQ(store.Names().Value(),
              (std::vector<std::string>{"Boot0000", "BootOrder", "Driver0005", "DriverOrder"}));
    EXPECT_EQ(Data(store, "BootOrder"), Numbers({0}));
    // Activate flips the attribute bit and nothing else.
    Bytes inactive = Option("One");
    // A load option starts with its 32-bit attributes, low byte first, and the active flag is bit
    // 0 of that byte. Zeroing the whole byte is right here because Option sets no other flag in
    // it.
    inactive[0] = 0;
    EXPECT_EQ(Data(store, "Boot0000"), inactive);
  }
}

// The cases share one store that holds Boot0000 and BootOrder. Since a refusal must leave it as it
// was, no case depends on the one before it.
TEST(BootEntriesTest, RefusalsWriteNothingAndSayWhy) {
  for (const StoreKind& kind : StoreKinds) {
    SCOPED_TRACE(kind.Name);
    Scratch scratch;
    VariableStore store = kind.Make(scratch.Root());
    ASSERT_TRUE(CreateBootEntry(store, Option("One"), "One").Ok());
    const std::vector<std::string> before = store.Names().Value();
    struct Case {
      std::function<BootResult<BootEntryChanges>()> Run;
      const char* Says;
    };
    // Cases whose message offers --force are refused for want of it. A number listed twice, or an
    // entry that is nowhere to be found, gets no such offer.
    const Case cases[] = {
        {[&] { return CreateBootEntry(store, Option("Again"), "Again", {.Number = 0}); },
         "Boot0000 exists (--force replaces it); nothing written"},
        {[&] {
           return SetBootOrder(store, {0, 3});
         },
         "no Boot0003 (--force puts it in the order anyway); nothing written"},
        {[&] {
           return SetBootOrder(store, {0, 0});
         },
         "0000 is in the list twice; nothing written"},
        {[&] { return SetBootNext(store, 9); },
         "no Boot0009 (--force sets BootNext anyway); nothing written"},
        {[&] { return DeleteBootEntry(store, 4); },
         "no Boot0004 and BootOrder does not name it; nothing removed"},
        {[&] { return SetBootEntryActive(store, 4, true); }, "Boot0004: no such entry"},
    };
    for (const Case& c : cases) {
      const BootResult<BootEntryChanges> result = c.Run();
      ASSERT_FALSE(result.Ok());
      // A refusal has its own code, apart from the SystemError of a write that was tried and
      // failed.
      EXPECT_EQ(result.Error().Code, ErrorCode::BootEntryRefused);
      EXPECT_EQ(result.Error().Message, c.Says);
      EXPECT_TRUE(result.Error().Done.empty());
      EXPECT_EQ(store.Names().Value(), before);
    }
  }
}

// A write that fails part-way says what was done and what was not, and the
// order never names the entry that was not written.
TEST(BootEntriesTest, AFailurePartWaySaysWhatWasDone) {
  for (const StoreKind& kind : StoreKinds) {
    SCOPED_TRACE(kind.Name);
    Scratch scratch;
    VariableStore store = kind.Make(scratch.Root());
    ASSERT_TRUE(CreateBootEntry(store, Option("One"), "One").Ok());
    // Creating Boot0000 made change 1 (the entry) and change 2 (BootOrder). The next create writes
    // Boot0001 as change 3, and its BootOrder is change 4, the one that fails.
    StoreAccess::Host(store).FailChange(4); // two changes made: the second of the next create
    const BootResult<BootEntryChanges> result = CreateBootEntry(store, Option("Two"), "Two");
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.Error().Code, ErrorCode::SystemError);
    EXPECT_EQ(result.Error().Message, "injected failure of change 4");
    EXPECT_EQ(Whats(result.Error().Done),
              std::vector<std::string>{"wrote Boot0001 (new entry, \"Two\")"});
    // The intended order lists 0001 first, since a create without a Place puts the new entry at
    // the front.
    EXPECT_EQ(Whats(result.Error().NotDone), std::vector<std::string>{"wrote BootOrder 0001,0000"});
    // Writing the entry before the order means a failure in between leaves an entry the order does
    // not name, rather than an order naming a missing entry.
    EXPECT_EQ(Data(store, "BootOrder"), Numbers({0}));
  }
}

// Leaves Disk unset, so the texts are the sole source of the device path.
NewBootEntry FromTexts(std::vector<std::string> texts) {
  NewBootEntry entry;
  entry.Description = "x";
  entry.PathTexts = std::move(texts);
  return entry;
}

// Leaves PathTexts empty, so the path comes from the disk alone. Partitions count from 1: the test
// image has a partition 1 and an empty 2.
NewBootEntry OnDisk(const std::string& disk, std::uint32_t partition, const char* loader) {
  NewBootEntry entry;
  entry.Description = "x";
  DiskEntryPath path;
  path.Disk.Device = disk;
  path.Disk.Partition = partition;
  path.Loader = loader;
  entry.Disk = std::move(path);
  return entry;
}

TEST(BootEntriesTest, BuildsAnOptionFromTextsAndFromADisk) {
  Scratch scratch;
  const fs::path disk = scratch.Root() / "gpt.img";
  const disk_test::Image image = disk_test::GptDisk();
  // The stream is a temporary, closed at the end of the statement, so the image is fully on disk
  // before it is read below.
  std::ofstream(disk, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));

  DiskPartition partition;
  partition.Device = disk.string();
  // No partition number is set, and the node still comes out as HD(1,...), so the default selects
  // partition 1.
  const Result<HardDriveNode> node = ReadHardDriveNode(partition);
  ASSERT_TRUE(node.Ok()) << node.Error().Message;
  EXPECT_EQ(node.Value().Text.substr(0, 9), "HD(1,GPT,");
  EXPECT_EQ(FormatNode(node.Value().Node).Value(), node.Value().Text);

  // Combines both sources: the disk's path must come first in the option and the path text second,
  // as the checks on FilePaths expect.
  NewBootEntry entry = OnDisk(disk.string(), 1, "\\vmlinuz");
  entry.Description = "Linux";
  entry.PathTexts = {"File(\\second)"};
  entry.OptionalData = EncodeUcs2Text("ro").Value();
  const Result<BuiltLoadOption, LoadOptionError> built = BuildLoadOption(entry);
  ASSERT_TRUE(built.Ok()) << built.Error().Message;
  const LoadOption decoded = DecodeLoadOption(built.Value().Option).Value();
  EXPECT_EQ(decoded.Description, "Linux");
  ASSERT_EQ(decoded.FilePaths.size(), 2u);
  EXPECT_EQ(FormatPath(decoded.FilePaths[0]).Value(), node.Value().Text + "/\\vmlinuz");
  EXPECT_EQ(FormatPath(decoded.FilePaths[1]).Value(), "\\second");
  EXPECT_EQ(decoded.OptionalData, EncodeUcs2Text("ro").Value());
  // The path derived from the disk is reported in a note; the one given as text is not, since the
  // caller wrote it.
  EXPECT_EQ(built.Value().Notes,
            std::vector<std::string>{"device path: " + node.Value().Text + "/\\vmlinuz"});

  struct Case {
    NewBootEntry Entry;
    ErrorCode Code;
    const char* Says;
    // How many detail lines the error carries besides its message.
    std::size_t Lines;
  };
  // In the first case 0x100 does not fit the one-byte device number of a PCI node, so the text
  // cannot survive encoding. It parses, unlike the unknown name "Pcie" in the last case.
  const Case cases[] = {
      {FromTexts({"Pci(0x100,0x2)"}), ErrorCode::PathTextRefused,
       "nothing written: the path text does not mean what it says", 1},
      {OnDisk(disk.string(), 2, "\\a"), ErrorCode::DiskUnreadable, ": partition 2 is empty", 0},
      {FromTexts({"Pcie(0)"}), ErrorCode::UnknownNodeName, "path text: unknown node name \"Pcie\"",
       0},
  };
  for (const Case& c : cases) {
    const Result<BuiltLoadOption, LoadOptionError> refused = BuildLoadOption(c.Entry);
    ASSERT_FALSE(refused.Ok()) << c.Says;
    EXPECT_EQ(refused.Error().Code, c.Code) << refused.Error().Message;
    // Says is a fragment to be found in the message, not the whole of it.
    EXPECT_NE(refused.Error().Message.find(c.Says), std::string::npos) << refused.Error().Message;
    EXPECT_EQ(refused.Error().Lines.size(), c.Lines) << refused.Error().Message;
  }
  // With Lenient the strict check is skipped and the text written as read.
  NewBootEntry lenient = cases[0].Entry;
  lenient.Lenient = true;
  EXPECT_TRUE(BuildLoadOption(lenient).Ok());
}

TEST(BootEntriesTest, UbootFileStoreRefusesWhatUbootWouldNotRestore) {
  Scratch scratch;
  const std::string path = (scratch.Root() / "ubootefi.var").string();
  EXPECT_EQ(VariableStore::OpenUbootFile(path).Error().Code, ErrorCode::SystemError);
  VariableStore store = VariableStore::OpenUbootFile(path, true).Value();
  EXPECT_EQ(store.Kind(), VariableStoreKind::UbootFile);
  // 0x27 is non-volatile, boot and runtime access (7) plus time-based authenticated write (0x20).
  EXPECT_EQ(store.Write("PK", {0x27, {1}}).Error().Code, ErrorCode::VariableRefused);
  // 6 is boot and runtime access without the non-volatile bit; the same name is accepted with 7
  // below.
  EXPECT_EQ(store.Write("BootOrder", {6, {1, 0}}).Error().Code, ErrorCode::VariableRefused);
  // Neither opening with true nor a refused write creates the file; the first accepted write does.
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(store.Write("BootOrder", {7, Numbers({1})}).Ok());

  // The file's bytes through the codec, then damaged: refused with where.
  std::ifstream in(path, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), {}};
  const Result<UbootVariables> decoded = DecodeUbootVariableFile(bytes);
  ASSERT_TRUE(decoded.Ok()) << decoded.Error().Message;
  ASSERT_EQ(decoded.Value().Variables.size(), 1u);
  EXPECT_EQ(decoded.Value().Variables[0].Name, "BootOrder");
  // Encoding what was decoded must give back the same file byte for byte.
  EXPECT_EQ(EncodeUbootVariableFile(decoded.Value()).Value(), bytes);
  // Flips a single bit. The error names byte 20, not the altered byte 30, so Byte tells where the
  // check failed rather than where the damage lies.
  bytes[30] ^= 1;
  const Result<UbootVariables> damaged = DecodeUbootVariableFile(bytes);
  ASSERT_FALSE(damaged.Ok());
  EXPECT_EQ(damaged.Error().Code, ErrorCode::DamagedVariableFile);
  EXPECT_EQ(damaged.Error().Byte, 20u);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // The true covers a missing file and nothing more: a damaged one is refused, not replaced by an
  // empty store.
  const Result<VariableStore> refused = VariableStore::OpenUbootFile(path, true);
  ASSERT_FALSE(refused.Ok());
  EXPECT_EQ(refused.Error().Code, ErrorCode::DamagedVariableFile);
  EXPECT_EQ(refused.Error().Byte, 20u);
}

// persist: VarToFile (after its attribute word) becomes the file, once.
TEST(BootEntriesTest, PersistWritesTheFirmwaresStoreOnce) {
  Scratch scratch;
  // A plain directory takes the place of the mounted efivarfs, where each variable is a file named
  // by its name, a dash and its GUID.
  const fs::path efivars = scratch.Root() / "efivars";
  fs::create_directory(efivars);
  const std::string file = (scratch.Root() / "ubootefi.var").string();
  // The firmware's store, made as a file elsewhere (its lock, held while the
  // store is open, is the lock of its directory).
  fs::create_directory(scratch.Root() / "firmware");
  const std::string source = (scratch.Root() / "firmware" / "store.var").string();
  VariableStore store = VariableStore::OpenUbootFile(source, true).Value();
  ASSERT_TRUE(CreateBootEntry(store, Option("One"), "One").Ok());
  std::ifstream in(source, std::ios::binary);
  const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
  const std::string name = std::string(UbootVarToFileName) + "-" + UbootVarToFileGuid;

  // Without the variable, persisting succeeds with a note and creates no file.
  const BootResult<BootEntryChanges> none = PersistUbootVariables(efivars.string(), file);
  ASSERT_TRUE(none.Ok()) << none.Error().Message;
  EXPECT_TRUE(none.Value().Done.empty());
  ASSERT_EQ(none.Value().Notes.size(), 1u);
  EXPECT_NE(none.Value().Notes[0].find("the firmware has no " + name), std::string::npos);
  EXPECT_FALSE(fs::exists(file));

  std::ofstream out(efivars / name, std::ios::binary);
  // The length is passed explicitly because the attribute word contains zero bytes, which would
  // end a C string.
  out.write("\x07\x00\x00\x00", 4);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closed by hand because out lives to the end of the test, and buffered bytes might otherwise be
  // missing when the file is read next.
  out.close();
  const BootResult<BootEntryChanges> written = PersistUbootVariables(efivars.string(), file);
  ASSERT_TRUE(written.Ok()) << written.Error().Message;
  // The size leaves out the four attribute bytes, and the 2 variables are the Boot0000 and
  // BootOrder made by the create above.
  EXPECT_EQ(Whats(written.Value().Done),
            std::vector<std::string>{"wrote " + file + " (" + std::to_string(bytes.size()) +
                                     " bytes, 2 variables) from " + name});
  std::ifstream back(file, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(back), {}), bytes);
  // The file now equals the variable's contents, so a repeated call finds nothing to change and
  // says so in a note.
  const BootResult<BootEntryChanges> again = PersistUbootVariables(efivars.string(), file);
  ASSERT_TRUE(again.Ok());
  EXPECT_TRUE(again.Value().Done.empty());
  EXPECT_EQ(again.Value().Notes, std::vector<std::string>{file + " already holds " + name +
                                                          " (2 variables); nothing written"});
}

} // namespace
} // namespace qev
