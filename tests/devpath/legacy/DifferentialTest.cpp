// The typed argument reader against the parser and strict check it replaced
// (namespace legacy): over the fuzz corpora, the texts the formatter prints
// for them and random texts, both give the same nodes, the same errors with
// the same positions, and the same strict problems.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "devpath/check/StrictText.h"
#include "devpath/parse/DevicePathText.h"
#include "devpath/parse/NodeParserTable.h"
#include "fuzz/DevicePathCalls.h"
#include "host/AsciiText.h"
#include "host/HexText.h"
#include "lib/memory/Pool.h"
#include "sim/Pool.h"
#include "tests/devpath/legacy/Legacy.h"

namespace {

std::string Show(const std::u16string& text) {
  return host::AsciiText(text);
}

// A parse result as text, for comparing the two parsers.
template <typename Result>
std::string Outcome(EFI_STATUS status, const Result& result) {
  // Each field is printed whatever the status, so a parser must set all of them on success as well
  // as on failure. Error goes through int because the two parsers have separate enum types that
  // cannot be compared directly.
  std::string out = std::to_string(status) + " error " + std::to_string(int(result.Error)) +
                    " at " + std::to_string(result.ErrorOffset) + " name " +
                    std::to_string(result.NameOffset) + "+" + std::to_string(result.NameLength) +
                    (result.FilePathNode ? " file" : "");
  // Only a successful parse hands over a block. It is printed before it is freed, and freeing it
  // here is what lets TearDown find no live blocks.
  if (!EFI_ERROR(status)) {
    out += " " + host::BytesToHex(result.Path, result.Size);
    PoolFree(result.Path);
  }
  return out;
}

std::string NewParse(const std::u16string& text, bool single) {
  DevicePathTextResult result;
  const EFI_STATUS status = single ? ParseDeviceNodeText(text.c_str(), &result)
                                   : ParseDevicePathText(text.c_str(), &result);
  return Outcome(status, result);
}

std::string OldParse(const std::u16string& text, bool single) {
  // The legacy struct has no default values, so everything Outcome reads has to come from the
  // parse call.
  legacy::DevicePathTextResult result;
  const EFI_STATUS status = single ? legacy::ParseDeviceNodeText(text.c_str(), &result)
                                   : legacy::ParseDevicePathText(text.c_str(), &result);
  return Outcome(status, result);
}

// Takes ownership of node and frees it once its bytes are copied to text. The size comes from the
// node's own header, low byte first: Length {0x18, 0x01} gives 0x18 | 0x100 = 280 bytes. A null
// node becomes "null", so a refusal by one routine alone shows up as a difference.
std::string NodeText(EFI_DEVICE_PATH_PROTOCOL* node) {
  if (node == nullptr) {
    return "null";
  }
  const std::string hex = host::BytesToHex(node, node->Length[0] | node->Length[1] << 8);
  PoolFree(node);
  return hex;
}

std::string NewRoutine(std::size_t entry, const std::u16string& arguments) {
  // Parse routines may overwrite commas with zeros, so each gets a private writable copy. Without
  // it the second routine would read text the first had already cut up.
  std::u16string copy = arguments;
  return NodeText(NodeParserTable[entry].Parse(copy.data()));
}

std::string OldRoutine(std::size_t entry, const std::u16string& arguments) {
  std::u16string copy = arguments;
  return NodeText(legacy::NodeParserTable[entry].Parse(copy.data()));
}

// Gives the position of the highest set bit plus one. That equals the field's width for the legacy
// masks, which are unbroken runs of low ones: 0xFF gives 8, all 64 bits give 64, and 0 gives 0.
// The bits < 64 test comes first because shifting a 64-bit value by 64 is undefined.
int BitCount(UINT64 mask) {
  int bits = 0;
  while (bits < 64 && (mask >> bits) != 0) {
    ++bits;
  }
  return bits;
}

// The parts of a problem its line shows, as text.
std::string Fields(int kind, UINTN position, UINTN nameOffset, UINTN nameLength, UINTN row,
                   UINTN argument, UINTN argumentOffset, UINTN argumentLength, UINT64 value,
                   const std::string& extra) {
  // The labels and separators keep neighbouring numbers apart; without them 1 followed by 12 would
  // read the same as 11 followed by 2.
  return std::to_string(kind) + "@" + std::to_string(position) + " name " +
         std::to_string(nameOffset) + "+" + std::to_string(nameLength) + " row " +
         std::to_string(row) + " arg " + std::to_string(argument) + " " +
         std::to_string(argumentOffset) + "+" + std::to_string(argumentLength) + " value " +
         std::to_string(value) + extra;
}

// What else a line of the kind shows: the field's bits, the keywords, the
// limits, the suggestions.
std::string Extra(StrictProblemKind kind, int bits, const std::string& keywords, bool orNumber,
                  UINT64 minimum, UINT64 limit, const UINTN* suggestions, UINTN count) {
  std::string extra;
  // Only the values that belong to the kind are added, so the two checks may differ in fields that
  // a problem of that kind does not use.
  switch (kind) {
  case StrictProblemKind::NumberTooLarge:
    extra = " bits " + std::to_string(bits);
    break;
  case StrictProblemKind::NotAKeyword:
    extra = " words " + keywords + (orNumber ? " or number" : "");
    break;
  case StrictProblemKind::WrongByteCount:
    extra = " bytes " + std::to_string(minimum) + ".." + std::to_string(limit);
    break;
  case StrictProblemKind::NumberAboveLimit:
  case StrictProblemKind::TextTooLong:
  case StrictProblemKind::TooManyArguments:
    extra = " limit " + std::to_string(limit);
    break;
  case StrictProblemKind::UnknownNodeName:
    // Suggestions are listed in the order given, so the same rows ranked differently count as a
    // difference.
    for (UINTN i = 0; i < count; ++i) {
      extra += " " + std::to_string(suggestions[i]);
    }
    break;
  default:
    break;
  }
  return extra;
}

void CollectNew(void* context, const StrictProblem& p) {
  // Warnings are dropped because the legacy check has no such class of problem; keeping them would
  // make the lists differ wherever one is raised.
  if (IsStrictWarning(p.Kind)) {
    return;
  }
  std::string words;
  // A problem without a keyword list leaves words empty. The null test stands in the loop
  // condition, ahead of the read of Count.
  for (UINTN i = 0; p.Keywords != nullptr && i < p.Keywords->Count; ++i) {
    words += host::AsciiText(p.Keywords->Words[i].Word) + " ";
  }
  static_cast<std::vector<std::string>*>(context)->push_back(
      Fields(int(p.Kind), p.Position, p.NameOffset, p.NameLength, p.NodeRule, p.Argument,
             p.ArgumentOffset, p.ArgumentLength, p.Value,
             Extra(p.Kind, p.FieldBits, words, p.KeywordOrNumber, p.Minimum, p.Limit, p.Suggestions,
                   p.SuggestionCount)));
}

void CollectOld(void* context, const legacy::StrictProblem& p) {
  std::string words;
  // The legacy problem has no flag for this, so it is derived from the argument's rule. Rule is
  // null when the problem does not concern an argument.
  const bool orNumber = p.Rule != nullptr && p.Rule->Kind == legacy::ArgumentKind::KeywordOrNumber;
  for (UINTN i = 0; p.Rule != nullptr && p.Rule->Keywords != nullptr && i < p.Rule->Keywords->Count;
       ++i) {
    words += host::AsciiText(p.Rule->Keywords->Words[i]) + " ";
  }
  // The cast relies on both enums giving a kind the same number, and Fields prints that number
  // too. Inserting a kind in the middle of either enum shifts the later ones and breaks the
  // comparison.
  const auto kind = static_cast<StrictProblemKind>(p.Kind);
  // The field width is worked out from the rule's mask, where the new problem carries it as
  // FieldBits: a mask of 0xFFFF gives 16, and no rule gives 0.
  static_cast<std::vector<std::string>*>(context)->push_back(
      Fields(int(p.Kind), p.Position, p.NameOffset, p.NameLength, p.NodeRule, p.Argument,
             p.ArgumentOffset, p.ArgumentLength, p.Value,
             Extra(kind, p.Rule == nullptr ? 0 : BitCount(p.Rule->Field), words, orNumber,
                   p.Minimum, p.Limit, p.Suggestions, p.SuggestionCount)));
}

std::vector<std::string> NewProblems(const std::u16string& text, bool single) {
  std::vector<std::string> problems;
  if (single) {
    CheckDeviceNodeText(text.c_str(), CollectNew, &problems);
  } else {
    CheckDevicePathText(text.c_str(), CollectNew, &problems);
  }
  return problems;
}

std::vector<std::string> OldProblems(const std::u16string& text, bool single) {
  std::vector<std::string> problems;
  if (single) {
    legacy::CheckDeviceNodeText(text.c_str(), CollectOld, &problems);
  } else {
    legacy::CheckDevicePathText(text.c_str(), CollectOld, &problems);
  }
  return problems;
}

class Differential : public testing::Test {
protected:
  // The pool must be declared before services, which is built on it: members are destroyed in
  // reverse order, so the pool outlives its user.
  sim::Pool pool;
  sim::ScopedPoolServices services{pool};

  // Runs before the members are destroyed, so a block that a parser, routine or formatter left
  // behind still counts here.
  void TearDown() override { EXPECT_EQ(pool.LiveBlocks(), 0u); }

  // Both parsers and both checks on text, as a path and as one node; false
  // at the first difference.
  bool Same(const std::u16string& text) {
    // The modes differ in what a separator means: "A,B" is two instances as a path, but text after
    // the node as a single node.
    for (bool single : {false, true}) {
      const std::string mode = single ? " (node)" : " (path)";
      EXPECT_EQ(NewParse(text, single), OldParse(text, single)) << Show(text) << mode;
      const std::vector<std::string> old = OldProblems(text, single);
      // When the old check reports more than StrictProblemLimit problems, the lists are not
      // compared at all; a list of exactly that length still is.
      if (old.size() <= StrictProblemLimit) {
        EXPECT_EQ(NewProblems(text, single), old) << Show(text) << mode;
      }
    }
    // HasFailure covers the whole running test, not just this call. A difference in path mode does
    // not stop node mode from being compared, so both can be reported before the caller's
    // ASSERT_TRUE ends the test.
    return !HasFailure();
  }

  // Both routines of a table entry on an argument text.
  bool SameRoutine(std::size_t entry, const std::u16string& arguments) {
    // One index serves both tables, so their rows must stay in the same order and the legacy table
    // must have a row for every index used.
    EXPECT_EQ(NewRoutine(entry, arguments), OldRoutine(entry, arguments))
        << host::AsciiText(NodeParserTable[entry].Name) << "(" << Show(arguments) << ")";
    return !HasFailure();
  }
};

std::vector<std::filesystem::path> CorpusFiles(const char* target) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(QEV_FUZZ_CORPUS_DIR) / target)) {
    files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting makes the first differing file the same on
  // each run.
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(Differential, CorpusTextsReadTheSame) {
  const std::vector<std::filesystem::path> files = CorpusFiles("devpath_parse");
  // Without this an empty corpus directory would pass with nothing compared.
  ASSERT_FALSE(files.empty());
  for (const std::filesystem::path& file : files) {
    const std::vector<std::uint8_t> bytes = qevfuzz::ReadFileBytes(file.string());
    const qevfuzz::ParseInput input = qevfuzz::DecodeParseInput(bytes.data(), bytes.size());
    const std::u16string text(input.Text.begin(), input.Text.end());
    ASSERT_TRUE(Same(text)) << file;
    // The same text is also given whole to one parse routine, bypassing the splitting into nodes
    // and names.
    ASSERT_TRUE(SameRoutine(input.Entry, text)) << file;
  }
}

TEST_F(Differential, FormattedCorpusTextsReadTheSame) {
  for (const std::filesystem::path& file : CorpusFiles("devpath_format")) {
    const std::vector<std::uint8_t> bytes = qevfuzz::ReadFileBytes(file.string());
    // Each file can yield up to four texts: path and node entry, each with displayOnly off and on.
    // Those that fail to format are skipped.
    for (qevfuzz::FormatEntry entry : {qevfuzz::FormatEntry::Path, qevfuzz::FormatEntry::Node}) {
      for (bool displayOnly : {false, true}) {
        const qevfuzz::FormatOutcome formatted =
            qevfuzz::FormatBytes(entry, bytes.data(), bytes.size(), displayOnly, true, pool);
        if (formatted.Status == EFI_SUCCESS) {
          ASSERT_TRUE(Same(formatted.Text)) << file;
        }
      }
    }
  }
}

// Pieces random argument texts are made of: numbers of every form, every
// keyword, GUIDs, addresses and byte strings, and the characters the
// readers treat specially.
const std::vector<std::u16string>& Pieces() {
  // Built once, on first use. The comma is listed three times to make it three times as likely as
  // a piece listed once, so that texts often have several arguments. Several numbers sit on either
  // side of a width limit, such as 255 and 256, or 18446744073709551615 and the next one, which no
  // longer fits 64 bits.
  static const std::vector<std::u16string> pieces = [] {
    std::vector<std::u16string> p = {
        u"0",
        u"1",
        u"2",
        u"7",
        u"12",
        u"255",
        u"256",
        u"65535",
        u"65536",
        u"0x",
        u"0x0",
        u"0x1F",
        u"0X1f",
        u"00x10",
        u"x1",
        u"0xFFFFFFFF",
        u"0x100000000",
        u"4294967296",
        u"18446744073709551615",
        u"18446744073709551616",
        u"0x1FFFFFFFFFFFFFFFF",
        u"1F",
        u"-1",
        u" ",
        u"  ",
        u"\t",
        u",",
        u",",
        u",",
        u"",
        u".",
        u":",
        u"::",
        u"-",
        u"/",
        u"\\",
        u"\"",
        u"(",
        u")",
        u"()",
        u"a",
        u"G",
        u"zz",
        u"PNP0A03",
        u"PNP",
        u"ACPI0001",
        u"@AB",
        u"pnp1",
        u"PNP10000",
        u"00112233-4455-6677-8899-AABBCCDDEEFF",
        u"00112233-4455-6677-8899-AABBCCDDEEF",
        u"00112233-4455-6677-8899-AABBCCDDEEFF0",
        u"00112233",
        u"192.168.0.1",
        u"192.168.0.1/24",
        u"1.2.3",
        u"1.2.3.256",
        u"01.2.3.4",
        u"fe80::1",
        u"::",
        u"1:2:3:4:5:6:7:8",
        u"1:2:3:4:5:6:7:8:9",
        u"fe80::1/64",
        u"::1::2",
        u"00-11-22-33-44-55-66-77",
        u"0-1-2-3-4-5-6-7",
        u"00-11-22",
        u"112233445566",
        u"11223344556",
        u"001122334455667788",
        u"abcdef",
        u"\u0100",
        u"\u00E9",
        u"\xD800",
        u"NoTopology",
        u"SATA",
        u"SAS",
        u"External",
        u"Internal",
        u"Expanded",
        u"Direct",
        u"Primary",
        u"Secondary",
        u"Master",
        u"Slave",
        u"XonXoff",
        u"Hardware",
        u"None",
        u"UDP",
        u"TCP",
        u"Static",
        u"DHCP",
        u"StatelessAutoConfigure",
        u"StatefulAutoConfigure",
        u"CRC32C",
        u"CHAP_UNI",
        u"CHAP_BI",
        u"reserved",
        u"DEFAULT",
        u"D",
        u"N",
        u"E",
        u"O",
        u"M",
        u"S",
        u"Even",
        u"1.5",
        u"MBR",
        u"GPT",
        u"Floppy",
        u"HD",
        u"CDROM",
        u"PCMCIA",
        u"USB",
        u"Network",
        u"tcp",
        u"mbr",
        u"0x7F",
        u"127",
        u"0xFF",
    };
    return p;
  }();
  return pieces;
}

std::u16string RandomArguments(std::mt19937& random) {
  const std::vector<std::u16string>& pieces = Pieces();
  std::u16string text;
  // Zero to eleven pieces, joined with nothing between them, so they can fuse into new forms: "0x"
  // then "1F" reads as 0x1F, and "PNP" then "12" as PNP12.
  const int count = static_cast<int>(random() % 12);
  for (int i = 0; i < count; ++i) {
    text += pieces[random() % pieces.size()];
  }
  return text;
}

std::u16string RandomNode(std::mt19937& random) {
  // Seven draws in ten reach the default, a known name with parentheses. The others give a fixed
  // file path, bare pieces, or "Pci" followed by pieces, which has a parenthesis only if a piece
  // brings one.
  switch (random() % 10) {
  case 0:
    return u"\\EFI\\BOOT\\BOOTX64.EFI";
  case 1:
    return RandomArguments(random);
  case 2:
    return u"Pci" + RandomArguments(random);
  default: {
    const std::u16string name = NodeParserTable[random() % NodeParserTableEntries].Name;
    // About one node in twenty is left without its closing parenthesis, to reach the errors for an
    // unclosed node.
    return name + u"(" + RandomArguments(random) + (random() % 20 == 0 ? u"" : u")");
  }
  }
}

TEST_F(Differential, RandomArgumentTextsBuildTheSameNodes) {
  std::mt19937 random(20261225);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t entry = random() % NodeParserTableEntries;
    const std::u16string arguments = RandomArguments(random);
    // The routine is compared on the raw arguments first, then the same arguments go through the
    // full parsers and checks. There a ")" among the pieces can end the node early, so the two
    // steps may read different argument text.
    ASSERT_TRUE(SameRoutine(entry, arguments));
    const std::u16string node =
        std::u16string(NodeParserTable[entry].Name) + u"(" + arguments + u")";
    ASSERT_TRUE(Same(node));
  }
}

TEST_F(Differential, RandomPathTextsReadTheSame) {
  std::mt19937 random(1225);
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    // Zero to four nodes; zero leaves the empty text, which is an empty path but an error as a
    // single node.
    const int nodes = static_cast<int>(random() % 5);
    for (int i = 0; i < nodes; ++i) {
      if (i != 0) {
        // About one separator in four starts a new instance instead of a new node. As RandomNode
        // can return an empty text, empty nodes and empty instances occur too.
        text += random() % 4 == 0 ? u"," : u"/";
      }
      text += RandomNode(random);
    }
    ASSERT_TRUE(Same(text));
  }
}

} // namespace
