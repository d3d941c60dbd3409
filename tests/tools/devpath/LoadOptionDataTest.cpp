/*
 * Checks decoding of EFI load options and parsing of device path text against bytes laid out here
 * by hand. LayOutOption gives an encoding independent of qev::EncodeLoadOption, so the build and
 * decode tests do not merely compare the library with itself. Other tests damage such an option by
 * false lengths, cuts and changed bytes, and check that the decoder either splits it exactly or
 * reports an offset within it. The path text tests go through ParsePathText and compare bytes or
 * messages.
 */
#include "tools/devpath/boot/LoadOptionData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/TextCodec.h"
#include "qev/DevicePath.hpp"

namespace devpath_boot {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A bad digit fails the test through EXPECT but does not stop it, and the caller goes on with what
// was converted. Spaces between bytes are accepted, as one case below relies on.
Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  std::string error;
  EXPECT_TRUE(host::HexToBytes(hex, &bytes, &error)) << error;
  return bytes;
}

// Low byte first: 0x0102 is stored as 02 01. Bits above the sixteenth are dropped, which is why
// the 32-bit attributes go in as two halves.
void Put16(Bytes* bytes, unsigned value) {
  bytes->push_back(static_cast<std::uint8_t>(value & 0xFF));
  bytes->push_back(static_cast<std::uint8_t>(value >> 8));
}

// Adds no ending zero: optional data is stored as it is, while LayOutOption appends the zero that
// a description needs.
Bytes Ucs2(const std::u16string& text) {
  Bytes bytes;
  for (const char16_t c : text) {
    Put16(&bytes, c);
  }
  return bytes;
}

// EFI_LOAD_OPTION laid out field by field: UINT32 Attributes, UINT16
// FilePathListLength, the CHAR16 description and its zero, the paths, the
// optional data. listLength overrides FilePathListLength when not -1.
Bytes LayOutOption(std::uint32_t attributes, const std::u16string& description, const Bytes& paths,
                   const Bytes& optionalData, int listLength = -1) {
  Bytes option;
  Put16(&option, attributes & 0xFFFF);
  Put16(&option, attributes >> 16);
  // An override changes the stored length alone. All the path bytes still follow, so the field and
  // the data can be made to disagree.
  Put16(&option,
        listLength < 0 ? static_cast<unsigned>(paths.size()) : static_cast<unsigned>(listLength));
  // The zero is appended as a counted string, since a literal u"\0" would convert to an empty
  // string and leave the description open.
  const Bytes text = Ucs2(description + std::u16string(1, u'\0'));
  option.insert(option.end(), text.begin(), text.end());
  option.insert(option.end(), paths.begin(), paths.end());
  option.insert(option.end(), optionalData.begin(), optionalData.end());
  return option;
}

// PciRoot(0x0)/Pci(0x1F,0x2) and HD(1,GPT,...)/\vmlinuz.
const std::string PciPath = "02010c00d041030a0000000001010600021f7fff0400";
// Nodes of 42, 22 and 4 bytes, 68 in all. The first three GUID fields are little-endian, so
// d42acf0d here reads 0DCF2AD4 in text.
const std::string DiskPath =
    "04012a000100000000080000000000000000100000000000d42acf0d620e4e4d8b046c"
    "6a8f1d8a380202040416005c0076006d006c0069006e0075007a0000007fff0400";

// Options the host API builds, as the create command does, decode back into
// their parts, and what the listing shows builds the same option again.
TEST(LoadOptionDataTest, BuildsTheLayoutAndDecodesItBack) {
  // A kernel command line carried as CHAR16 text without an ending zero; the decoder has to return
  // it as raw bytes.
  const Bytes kernelLine = Ucs2(u"root=UUID=42 rw initrd=\\initramfs-linux.img");
  const struct {
    std::uint32_t attributes;
    std::u16string description;
    std::string utf8;
    std::vector<std::string> paths;
    Bytes optionalData;
  } cases[] = {
      {OptionActive, u"Arch Linux", "Arch Linux", {DiskPath}, kernelLine},
      {OptionActive,
       u"Windows Boot Manager",
       "Windows Boot Manager",
       {PciPath},
       FromHex("57494e444f575300010000008800")},
      {OptionHidden | OptionCategoryApp,
       u"Setup \u00e9",
       "Setup \xc3\xa9",
       {PciPath, DiskPath},
       {}},
      {0, u"", "", {PciPath}, FromHex("00")},
  };
  for (const auto& c : cases) {
    qev::LoadOption fields;
    fields.Attributes = c.attributes;
    fields.Description = c.utf8;
    // Paths follow one another without a separator, since each ends with its own end node. This is
    // the list LayOutOption expects.
    Bytes list;
    for (const std::string& path : c.paths) {
      fields.FilePaths.push_back(FromHex(path));
      list.insert(list.end(), fields.FilePaths.back().begin(), fields.FilePaths.back().end());
    }
    fields.OptionalData = c.optionalData;
    const qev::Result<qev::Bytes> built = qev::EncodeLoadOption(fields);
    ASSERT_TRUE(built.Ok()) << built.Error().Message;
    const Bytes& option = built.Value();
    // Compared with the hand-made layout first: a round trip alone would not notice an encoder and
    // decoder that share the same mistake.
    EXPECT_EQ(option, LayOutOption(c.attributes, c.description, list, c.optionalData));

    const DecodedLoadOption decoded = DecodeLoadOption(option);
    ASSERT_TRUE(decoded.Ok) << decoded.Error;
    EXPECT_EQ(decoded.Attributes, c.attributes);
    EXPECT_EQ(decoded.Description, c.utf8);
    ASSERT_EQ(decoded.PathBytes.size(), c.paths.size());
    for (size_t i = 0; i < c.paths.size(); ++i) {
      EXPECT_EQ(decoded.PathBytes[i], FromHex(c.paths[i]));
    }
    EXPECT_EQ(decoded.OptionalData, c.optionalData);

    // Rebuilt from PathTexts, not PathBytes, so the texts must carry everything the nodes hold. A
    // field lost in formatting would show up as different bytes.
    qev::LoadOption rebuilt;
    rebuilt.Attributes = decoded.Attributes;
    rebuilt.Description = decoded.Description;
    for (const std::string& text : decoded.PathTexts) {
      const qev::Result<Bytes> path = ParsePathText(text);
      ASSERT_TRUE(path.Ok()) << text << ": " << path.Error().Message;
      rebuilt.FilePaths.push_back(path.Value());
    }
    rebuilt.OptionalData = decoded.OptionalData;
    const qev::Result<qev::Bytes> again = qev::EncodeLoadOption(rebuilt);
    ASSERT_TRUE(again.Ok()) << again.Error().Message;
    EXPECT_EQ(again.Value(), option);
  }
}

// An option without a path still decodes: the listing shows what it holds.
TEST(LoadOptionDataTest, OptionWithoutPathsDecodes) {
  // The option is 9 bytes: 6 of header, 2 for the empty description's zero and 1 of data. A list
  // length of 0 is accepted, whereas a list that has bytes but no end node is refused further
  // down.
  const DecodedLoadOption decoded = DecodeLoadOption(LayOutOption(0, u"", {}, FromHex("00")));
  ASSERT_TRUE(decoded.Ok) << decoded.Error;
  EXPECT_TRUE(decoded.PathBytes.empty());
  EXPECT_TRUE(decoded.PathTexts.empty());
  EXPECT_EQ(decoded.OptionalData, FromHex("00"));
}

TEST(LoadOptionDataTest, DecodedTextsAreTheFormattersTexts) {
  // Both paths sit in one list, and the 7fff0400 after the Pci node is what separates them. The é
  // takes one CHAR16 in the option and two bytes in the decoded UTF-8.
  const Bytes option = LayOutOption(OptionActive, u"Caf\u00e9", FromHex(PciPath + DiskPath), {});
  const DecodedLoadOption decoded = DecodeLoadOption(option);
  ASSERT_TRUE(decoded.Ok) << decoded.Error;
  EXPECT_EQ(decoded.Description, "Caf\xc3\xa9");
  ASSERT_EQ(decoded.PathTexts.size(), 2u);
  EXPECT_EQ(decoded.PathTexts[0], "PciRoot(0x0)/Pci(0x1F,0x2)");
  EXPECT_EQ(decoded.PathTexts[1],
            "HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x100000)/\\vmlinuz");
}

// A path whose text would break the listing's line prints in the generic form.
TEST(LoadOptionDataTest, PathTextsStayOnOneLine) {
  // A messaging node of subtype 0x18, printed as 24, and length 7: four header bytes and the data
  // 61 0a 62. The 0a is a line feed, so the data is printed as hex.
  const Bytes option = LayOutOption(OptionActive, u"u", FromHex("03180700610a62 7fff0400"), {});
  const DecodedLoadOption decoded = DecodeLoadOption(option);
  ASSERT_TRUE(decoded.Ok) << decoded.Error;
  ASSERT_EQ(decoded.PathTexts.size(), 1u);
  EXPECT_EQ(decoded.PathTexts[0], "Msg(24,610A62)");
}

// Offsets count from the start of the option. With the description "A" the path list starts at 10,
// after 6 header and 4 text bytes. The 12-byte PciRoot node puts Pci at 22, where a length of 14
// leaves 2 bytes for it. The lone 4-byte 7f01 node ends only an instance, so the list runs out at
// 14. Attributes are reported once the whole header is there, even if a later part fails.
TEST(LoadOptionDataTest, UndecodableOptionsNameTheFaultAndItsOffset) {
  const Bytes pci = FromHex(PciPath);
  const struct {
    Bytes option;
    std::string error;
    size_t offset;
    bool hasAttributes;
  } cases[] = {
      {FromHex("0100"), "load option shorter than its 6-byte header", 2, false},
      {FromHex("01000000000041004200"), "Description not ended by a zero character", 6, true},
      {LayOutOption(1, u"A", pci, {}, static_cast<int>(pci.size()) + 1),
       "FilePathListLength runs past the end of the data", 4, true},
      // A path list that stops inside the Pci node: the node runs past it.
      {LayOutOption(1, u"A", pci, {}, 14), "node runs past the end of the path list", 22, true},
      {LayOutOption(1, u"A", FromHex("7f010400"), {}),
       "no end-of-path node before the end of the path list", 14, true},
  };
  for (const auto& c : cases) {
    const DecodedLoadOption decoded = DecodeLoadOption(c.option);
    EXPECT_FALSE(decoded.Ok);
    EXPECT_EQ(decoded.Error, c.error);
    EXPECT_EQ(decoded.ErrorOffset, c.offset) << c.error;
    EXPECT_EQ(decoded.HasAttributes, c.hasAttributes) << c.error;
  }
}

// Each spelling must give the same bytes as its plain counterpart. The File(01) inside VenHw(...)
// is an argument, not a node, so it must stay untouched.
TEST(LoadOptionDataTest, FileSpellingOfAFilePathNodeParses) {
  const struct {
    std::string text;
    std::string bare;
  } cases[] = {
      {"File(\\EFI\\BOOT\\BOOTX64.EFI)", "\\EFI\\BOOT\\BOOTX64.EFI"},
      {"PciRoot(0x0)/Pci(0x1F,0x2)/File(\\a.efi),File(b)", "PciRoot(0x0)/Pci(0x1F,0x2)/\\a.efi,b"},
      {"VenHw(0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,File(01))",
       "VenHw(0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,File(01))"},
      // Characters the bare form would read as syntax go in the generic form.
      {"File(a/b)", "Path(4,4,61002f0062000000)"},
      {"File()", "Path(4,4,0000)"},
      {"FvVol(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(462CAA21-7614-4503-836E-8AB6F4662331)",
       "Fv(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(462CAA21-7614-4503-836E-8AB6F4662331)"},
  };
  for (const auto& c : cases) {
    const qev::Result<Bytes> translated = ParsePathText(c.text);
    const qev::Result<Bytes> bare = ParsePathText(c.bare);
    ASSERT_TRUE(translated.Ok()) << c.text << ": " << translated.Error().Message;
    ASSERT_TRUE(bare.Ok()) << c.bare << ": " << bare.Error().Message;
    EXPECT_EQ(translated.Value(), bare.Value()) << c.text;
  }
  // The loop compares two results of the same parser; this pins one to fixed bytes. Length 0x0c is
  // 4 header bytes plus three characters and a zero at 2 bytes each.
  const qev::Result<Bytes> node = ParsePathText("File(a/b)");
  ASSERT_TRUE(node.Ok());
  EXPECT_EQ(node.Value(), FromHex("04040c0061002f00620000007fff0400"));
}

// Positions count from 1 in the text the user typed, not in its translated form. In
// "File(\a.efi)/Pcie(0)" the first node takes 12 characters and the slash is the 13th, so Pcie is
// at 14; counted in the bare "\a.efi/Pcie(0)" it would be at 8. Invalid UTF-8 is located by byte
// instead.
TEST(LoadOptionDataTest, PathTextErrorsCountCharactersOfTheTextAsWritten) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"PciRoot(0x0)/Pcie(0)", "unknown node name \"Pcie\" at character 14"},
      {"File(\\a.efi)/Pcie(0)", "unknown node name \"Pcie\" at character 14"},
      {"File(\\a.efi)//x", "empty node at character 14"},
      {"FvVol(1)/Pcie(0)", "unknown node name \"Pcie\" at character 10"},
      {"Pci(0,0)/Pci(", "missing \")\" for node \"Pci\" at character 10"},
      {"a\xff", "invalid UTF-8 at byte 2"},
  };
  for (const auto& c : cases) {
    const qev::Result<Bytes> bytes = ParsePathText(c.text);
    ASSERT_FALSE(bytes.Ok()) << c.text;
    EXPECT_EQ(bytes.Error().Message, c.error) << c.text;
  }
}

// The option has 122 bytes: 6 of header, 10 of description, 90 of paths and 16 of data. Cuts to 0
// through 105 bytes must fail, and those to 106 through 121 must decode. At 106 the data is simply
// empty.
TEST(LoadOptionDataTest, EveryCutOfAnOptionFailsInsideIt) {
  const Bytes option =
      LayOutOption(OptionActive, u"Arch", FromHex(PciPath + DiskPath), Ucs2(u"ro quiet"));
  for (size_t size = 0; size < option.size(); ++size) {
    const Bytes cut(option.begin(), option.begin() + static_cast<std::ptrdiff_t>(size));
    const DecodedLoadOption decoded = DecodeLoadOption(cut);
    // A cut inside the optional data only shortens the data.
    const bool inData = size >= option.size() - Ucs2(u"ro quiet").size();
    EXPECT_EQ(decoded.Ok, inData) << size;
    if (!decoded.Ok) {
      // The offset may equal the size: a fault can lie just where the data stops.
      EXPECT_LE(decoded.ErrorOffset, size) << size;
      EXPECT_FALSE(decoded.Error.empty()) << size;
    }
  }
}

// Options with bytes changed at random (a fixed seed): each decodes into
// parts that add up to the option, or fails at an offset inside it.
TEST(LoadOptionDataTest, ChangedBytesDecodeIntoPartsOrFailInside) {
  const Bytes option =
      LayOutOption(OptionActive, u"Arch", FromHex(PciPath + DiskPath), Ucs2(u"ro quiet"));
  std::uint32_t state = 12345;
  // A small generator of its own gives the same rounds on every platform. Unsigned arithmetic
  // wraps by definition, and the upper half is returned because the low bits of such a generator
  // repeat quickly.
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    Bytes changed = option;
    for (unsigned i = 0, count = 1 + next() % 4; i < count; ++i) {
      changed[next() % changed.size()] = static_cast<std::uint8_t>(next());
    }
    // Drops up to 7 bytes from the end. The optional data has 16, so unless a changed byte moved
    // the boundaries, the cut stays inside it.
    changed.resize(changed.size() - next() % 8);
    const DecodedLoadOption decoded = DecodeLoadOption(changed);
    if (!decoded.Ok) {
      EXPECT_LE(decoded.ErrorOffset, changed.size()) << round;
      continue;
    }
    // The parts are located again from the raw bytes, apart from the decoder. Reading the length
    // field is valid because even the shortest input here has 115 bytes.
    const size_t listLength = changed[4] | (changed[5] << 8);
    size_t pathBytes = 0;
    for (const Bytes& path : decoded.PathBytes) {
      pathBytes += path.size();
    }
    // Each path keeps its end node, so the sizes must add up to the whole list.
    EXPECT_EQ(pathBytes, listLength) << round;
    EXPECT_EQ(decoded.PathBytes.size(), decoded.PathTexts.size()) << round;
    size_t listStart = 6;
    // Has no bounds check of its own: a successful decode implies that a zero character exists.
    // Stepping by two from offset 6 keeps to whole characters, so the zero bytes of two neighbours
    // are not taken for the end.
    while (changed[listStart] != 0 || changed[listStart + 1] != 0) {
      listStart += 2;
    }
    listStart += 2;
    const Bytes tail(changed.begin() + static_cast<std::ptrdiff_t>(listStart + listLength),
                     changed.end());
    EXPECT_EQ(decoded.OptionalData, tail) << round;
  }
}

TEST(LoadOptionDataTest, FileLookalikesAreLeftToTheParser) {
  // Not a whole File(...) node: handed over unchanged, so the result is the
  // parser's own (bytes or refusal).
  for (const char* text : {"File(", "File(a))", "File(a)x", "xFile(a)", "File(a(b)", "File(a),",
                           "/File(a)", "File((a))"}) {
    const qev::Result<Bytes> bytes = ParsePathText(text);
    if (std::string(text) == "File((a))") {
      // The node holds "(a)" as 28, 61 and 29 with an ending zero, 12 bytes with the header.
      ASSERT_TRUE(bytes.Ok()) << bytes.Error().Message;
      EXPECT_EQ(bytes.Value(), FromHex("04040c0028006100290000007fff0400"))
          << "generic form of (a)";
    } else if (std::string(text) == "File(a),") {
      // The comma closes a path instance: the 7f01 node ends the first, and 7fff ends the path
      // right after it, leaving the second instance empty.
      ASSERT_TRUE(bytes.Ok()) << bytes.Error().Message;
      EXPECT_EQ(bytes.Value(), FromHex("0404080061000000"
                                       "7f010400"
                                       "7fff0400"));
    } else {
      // The remaining texts are refused. The exact wording is left open, but the message must give
      // a position.
      ASSERT_FALSE(bytes.Ok()) << text;
      EXPECT_NE(bytes.Error().Message.find("at character"), std::string::npos)
          << text << ": " << bytes.Error().Message;
    }
  }
}

TEST(LoadOptionDataTest, PathListLongerThanItsLengthFieldIsRefused) {
  // Two well-formed paths of 40,000 bytes together pass the 65,535 of
  // FilePathListLength.
  const qev::Result<Bytes> path = ParsePathText(std::string(19996, 'a'));
  // With its zero the name takes 39,994 bytes, and the node and end headers make the path 40,002.
  // It fits a node's own 16-bit length, so parsing succeeds; only the sum of two, 80,004, is too
  // large.
  ASSERT_TRUE(path.Ok()) << path.Error().Message;
  qev::LoadOption fields;
  fields.FilePaths = {path.Value(), path.Value()};
  const qev::Result<qev::Bytes> option = qev::EncodeLoadOption(fields);
  ASSERT_FALSE(option.Ok());
  EXPECT_NE(option.Error().Message.find("65,535"), std::string::npos) << option.Error().Message;
}

} // namespace
} // namespace devpath_boot
