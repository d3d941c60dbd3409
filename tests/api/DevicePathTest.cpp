/*
 * Checks the public device path API from outside: text to bytes and back, single nodes, load
 * options, strict checking, hex and UCS-2 helpers, and exact error reports. Expected bytes are
 * written out as hex and decoded by a local helper, so the API is not measured against its own hex
 * reader. Refused inputs stand in tables that pair each one with its code, message and position.
 * One test runs the conversions on a simulated pool and makes their allocations fail one after
 * another. The tests share only constants and helpers, so they can run in any order.
 */
#include "qev/DevicePath.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/Pool.h"

namespace qev {
namespace {

// Reads two digits at a time, so a last single digit is dropped without notice. Spaces are not
// skipped, and std::stoi throws on a pair that does not start like a number. Literals passed here
// must be unbroken pairs of digits.
Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// PciRoot(0x0)/Pci(0x1F,0x2)
constexpr std::string_view SataPathHex = "02010c00d041030a0000000001010600021f7fff0400";
// VenPcAnsi(), the terminal vendor node, as a whole path.
constexpr std::string_view PcAnsiPathHex = "030a14005347c1e0bef9d2119a0c0090273fc14d7fff0400";

// Nothing but the header's own standard headers is needed to call the API,
// and no call may throw.
static_assert(noexcept(ParsePath("")));
// The noexcept operator runs nothing and judges the whole expression, so building the argument,
// here an empty Bytes, must not throw either.
static_assert(noexcept(FormatPath(Bytes{})));
static_assert(noexcept(DecodeLoadOption(Bytes{})));
static_assert(noexcept(EncodeLoadOption(LoadOption{})));
static_assert(noexcept(EncodeUcs2Text("")));
static_assert(noexcept(HexToBytes("")));
static_assert(noexcept(BytesToHex(Bytes{})));

TEST(DevicePathApiTest, TextBecomesBytesAndBack) {
  const Result<Bytes> parsed = ParsePath("PciRoot(0x0)/Pci(0x1F,0x2)");
  ASSERT_TRUE(parsed.Ok()) << parsed.Error().Message;
  // The expected bytes end in 7fff0400, an end-of-path node the text does not mention: ParsePath
  // adds it.
  EXPECT_EQ(parsed.Value(), FromHex(SataPathHex));
  const Result<std::string> text = FormatPath(parsed.Value());
  ASSERT_TRUE(text.Ok()) << text.Error().Message;
  EXPECT_EQ(text.Value(), "PciRoot(0x0)/Pci(0x1F,0x2)");

  const Result<Bytes> node = ParseNode("Pci(0x1F,0x7)");
  ASSERT_TRUE(node.Ok());
  // A single node gets no end node. The 6 bytes are type 1, subtype 1, the length 0600 with its
  // low byte first, then function 07 before device 1f, the reverse of their order in the text.
  EXPECT_EQ(node.Value(), FromHex("01010600071f"));
  EXPECT_EQ(FormatNode(node.Value()).Value(), "Pci(0x1F,0x7)");
}

TEST(DevicePathApiTest, FileNamesAreUtf8BothWays) {
  const Result<Bytes> node = ParseNode("\\caf\xc3\xa9\xe2\x82\xac.efi");
  ASSERT_TRUE(node.Ok());
  // The length 1a00 is 26 bytes: a 4-byte header, ten UCS-2 characters and a zero. The accented
  // letter takes two bytes in UTF-8 and the euro sign three, but each takes one 2-byte unit here.
  EXPECT_EQ(node.Value(), FromHex("04041a00"
                                  "5c00630061006600"
                                  "e900ac20"
                                  "2e00650066006900"
                                  "0000"));
  EXPECT_EQ(FormatNode(node.Value()).Value(), "\\caf\xc3\xa9\xe2\x82\xac.efi");
}

TEST(DevicePathApiTest, FormatOptionsReachTheFormatter) {
  const Bytes pcAnsi = FromHex(PcAnsiPathHex);
  // The same bytes have two spellings; without Shortcuts the vendor node is written in its general
  // form with the GUID.
  EXPECT_EQ(FormatPath(pcAnsi).Value(), "VenMsg(E0C14753-F9BE-11D2-9A0C-0090273FC14D)");
  EXPECT_EQ(FormatPath(pcAnsi, {.Shortcuts = true}).Value(), "VenPcAnsi()");

  const Bytes ipv4 = ParsePath("IPv4(192.168.0.1)").Value();
  // The text gave only an address, yet the node stores all its fields, so the full form shows the
  // values the parser filled in. DisplayOnly leaves them out.
  EXPECT_EQ(FormatPath(ipv4).Value(), "IPv4(192.168.0.1,0x0,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)");
  EXPECT_EQ(FormatPath(ipv4, {.DisplayOnly = true}).Value(), "IPv4(192.168.0.1)");
}

TEST(DevicePathApiTest, OneLineWritesBreakingTextsInTheGenericForm) {
  // A Uri holding a line feed, and a file path holding a lone surrogate.
  const Bytes uri = FromHex("0318070061"
                            "0a62"
                            "7fff0400");
  const Bytes surrogate = FromHex("04040800"
                                  "00d80000"
                                  "7fff0400");
  // Without OneLine the line feed is passed through, which would split a listing that prints one
  // path per line.
  EXPECT_EQ(FormatPath(uri).Value(), "Uri(a\nb)");
  // The generic form gives the subtype in decimal (0x18 is 24) and the data as hex digits, so
  // nothing in it can break a line.
  EXPECT_EQ(FormatPath(uri, {.OneLine = true}).Value(), "Msg(24,610A62)");
  EXPECT_EQ(FormatPath(surrogate, {.OneLine = true}).Value(), "MediaPath(4,00D80000)");
  // The generic form must also lose nothing: parsed again, it has to give the very bytes it came
  // from, lone surrogate included.
  for (const Bytes& path : {uri, surrogate}) {
    const Result<std::string> text = FormatPath(path, {.OneLine = true});
    ASSERT_TRUE(text.Ok());
    EXPECT_EQ(ParsePath(text.Value()).Value(), path) << text.Value();
  }
  // The one-line form reaches single nodes and load options too.
  EXPECT_EQ(FormatNode(Bytes(uri.begin(), uri.end() - 4), {.OneLine = true}).Value(),
            "Msg(24,610A62)");
  LoadOption option;
  option.FilePaths = {uri};
  const std::string lines =
      FormatLoadOption(EncodeLoadOption(option).Value(), {.OneLine = true}).Value();
  // Looks for this one line and leaves the others open. The line feed in the pattern shows that
  // the path ends there and was not broken earlier.
  EXPECT_NE(lines.find("FilePath[0]: Msg(24,610A62)\n"), std::string::npos) << lines;
}

TEST(DevicePathApiTest, ErrorOffsetBaseCountsInTheLargerInput) {
  // Stands for a caller whose bytes begin 4 bytes into a larger input. The base is added to the
  // offset in the message as well as to Byte.
  const FormatOptions base{.ErrorOffsetBase = 4};
  const Result<std::string> cut = FormatPath(FromHex("0101060000"), base);
  ASSERT_FALSE(cut.Ok());
  EXPECT_EQ(cut.Error().Message, "node runs past the end of the input at byte 4");
  EXPECT_EQ(cut.Error().Byte, 4u);
  // The node is 6 bytes long, so the extra byte is at 6, reported as 10.
  const Result<std::string> after = FormatNode(FromHex("01010600000000"), base);
  ASSERT_FALSE(after.Ok());
  EXPECT_EQ(after.Error().Message, "unexpected bytes after the node at byte 10");
  EXPECT_EQ(after.Error().Byte, 10u);
  // The data ends at byte 2, before a load option's header is complete, and 2 + 4 gives 6.
  const Result<std::string> option = FormatLoadOption(FromHex("0100"), base);
  ASSERT_FALSE(option.Ok());
  EXPECT_EQ(option.Error().Byte, 6u) << option.Error().Message;
}

TEST(DevicePathApiTest, TextErrorsQuoteTheNodeOnOneLine) {
  // The literal is split because a hex escape takes in every hex digit that follows, and B is one:
  // "\x1bB" would be a single escape.
  const Result<Bytes> control = ParsePath("Pci(0,0)/A\x1b"
                                          "B(0)");
  ASSERT_FALSE(control.Ok());
  // The message escapes the control character to stay on one line, while Node keeps the name as it
  // was written.
  EXPECT_EQ(control.Error().Message, "unknown node name \"A\\x1bB\" at character 10");
  EXPECT_EQ(control.Error().Node, "A\x1b"
                                  "B");
  const std::string longName(100, 'N');
  const Result<Bytes> cut = ParsePath(longName + "(0)");
  ASSERT_FALSE(cut.Ok());
  // Only the first 60 characters are quoted, followed by the full count, so a huge name cannot
  // flood the message. Node still holds all 100.
  EXPECT_EQ(cut.Error().Message, "unknown node name \"" + std::string(60, 'N') +
                                     "...\" (100 characters) at character 1");
  EXPECT_EQ(cut.Error().Node, longName);
}

TEST(DevicePathApiTest, StrictCheckNamesEachProblemAndWhere) {
  const Result<std::vector<TextProblem>> problems = CheckPathText("Pci(0x100,0x2)/Pci(0,0,1)");
  // Questionable arguments do not make the call fail: the result is Ok and carries a list. An
  // error is kept for text that cannot be read at all, as with the invalid UTF-8 at the end of
  // this test.
  ASSERT_TRUE(problems.Ok()) << problems.Error().Message;
  ASSERT_EQ(problems.Value().size(), 2u);
  const TextProblem& tooLarge = problems.Value()[0];
  EXPECT_EQ(
      tooLarge.Message,
      "Pci argument 1 \"0x100\" at character 5: does not fit 8 bits; keeps the low 8 bits: 0x00");
  EXPECT_EQ(tooLarge.Node, "Pci");
  // Character counts from one and Byte from zero: "0x100" follows the four characters "Pci(", so
  // it is character 5 and byte 4.
  EXPECT_EQ(tooLarge.Character, 5u);
  EXPECT_EQ(tooLarge.Byte, 4u);
  // The first node and its separator take 15 characters, so the second "Pci(" starts at 16 and its
  // surplus third argument is character 24.
  EXPECT_EQ(problems.Value()[1].Character, 24u) << problems.Value()[1].Message;

  // A character above U+FFFF counts once, in the message too, and as 4 bytes.
  const Result<std::vector<TextProblem>> afterPair = CheckPathText("\xf0\x9f\x98\x80/Pci(0x100,0)");
  ASSERT_TRUE(afterPair.Ok());
  ASSERT_EQ(afterPair.Value().size(), 1u);
  // One character, a separator and "Pci(" come before the argument, 6 characters in all, but 4 + 1
  // + 4 = 9 bytes.
  EXPECT_EQ(afterPair.Value()[0].Character, 7u);
  EXPECT_EQ(afterPair.Value()[0].Byte, 9u);
  EXPECT_NE(afterPair.Value()[0].Message.find(" at character 7:"), std::string::npos)
      << afterPair.Value()[0].Message;

  EXPECT_TRUE(CheckPathText("PciRoot(0x0)/Pci(0x1F,0x2)").Value().empty());
  // One node: a separator is text after it.
  EXPECT_TRUE(CheckPathText("Pci(0,0)/Pci(0,0)").Value().empty());
  // The same text passes as a path above; read as one node, the part from the separator on is a
  // problem.
  EXPECT_FALSE(CheckNodeText("Pci(0,0)/Pci(0,0)").Value().empty());
  const Result<std::vector<TextProblem>> notUtf8 = CheckPathText("a\xff");
  ASSERT_FALSE(notUtf8.Ok());
  EXPECT_EQ(notUtf8.Error().Code, ErrorCode::InvalidUtf8);
  // This message counts bytes from one: the bad byte is the second.
  EXPECT_EQ(notUtf8.Error().Message, "invalid UTF-8 at byte 2");
}

// A text that must be refused, with everything the error has to say about it. Character counts
// from one and Byte from zero, so for plain ASCII they differ by one.
struct TextErrorCase {
  std::string Text;
  bool SingleNode;
  ErrorCode Code;
  std::string Message;
  // The name of the node at fault, or the whole file name for a file-path node; empty where the
  // error belongs to no node.
  std::string Node;
  std::size_t Character;
  std::size_t Byte;
};

TEST(DevicePathApiTest, TextErrorsSayWhatAndWhere) {
  // A node's length field has 16 bits. This name needs 4 + 2 * 40,001 = 80,006 bytes, above the
  // limit of 65,535.
  const std::string longFile(40000, 'a');
  const TextErrorCase cases[] = {
      {"PciRoot(0x0)/Pcie(0)", false, ErrorCode::UnknownNodeName,
       "unknown node name \"Pcie\" at character 14", "Pcie", 14, 13},
      // The character counts code points; the byte offset counts UTF-8 bytes.
      {"\xc3\xa9/Pcie(0)", false, ErrorCode::UnknownNodeName,
       "unknown node name \"Pcie\" at character 3", "Pcie", 3, 3},
      {"Pci(0,0)/", false, ErrorCode::EmptyNode, "empty node at character 10", "", 10, 9},
      {"Pci(0,0", false, ErrorCode::MissingCloseParenthesis,
       "missing \")\" for node \"Pci\" at character 1", "Pci", 1, 0},
      {"Pci(0,0)x", false, ErrorCode::TextAfterNode,
       "unexpected text after node \"Pci\" at character 9", "Pci", 9, 8},
      {"Pci(0,0)/Pci(1,0)", true, ErrorCode::TextAfterNode,
       "unexpected text after node \"Pci\" at character 9", "Pci", 9, 8},
      {"Dns()", false, ErrorCode::DnsWithoutAddress,
       "node \"Dns\" at character 1 has no server address", "Dns", 1, 0},
      {"Pci(0,0)/Path(127,255)", false, ErrorCode::EndOfPathInText,
       "node \"Path\" at character 10 is an end-of-path node in the text (the parser adds it)",
       "Path", 10, 9},
      {longFile, false, ErrorCode::NodeNotBuilt,
       "file-path node at character 1 is longer than 65,535 bytes", longFile, 1, 0},
      {"a\xff", false, ErrorCode::InvalidUtf8, "invalid UTF-8 at byte 2", "", 2, 1},
      // A character above U+FFFF is one character and four bytes.
      {"\xf0\x9f\x98\x80/Pcie(0)", false, ErrorCode::UnknownNodeName,
       "unknown node name \"Pcie\" at character 3", "Pcie", 3, 5},
      {std::string("a\0b", 3), false, ErrorCode::NulCharacter, "NUL character at character 2", "",
       2, 1},
  };
  for (const TextErrorCase& c : cases) {
    // SingleNode picks the entry point: "Pci(0,0)/Pci(1,0)" is a valid path and is wrong only when
    // read as one node.
    const Result<Bytes> result = c.SingleNode ? ParseNode(c.Text) : ParsePath(c.Text);
    // Stops the test if the call succeeded, as there would be no error to look at below.
    ASSERT_FALSE(result.Ok()) << c.Text;
    const Error& error = result.Error();
    EXPECT_EQ(error.Code, c.Code) << c.Message;
    EXPECT_EQ(error.Message, c.Message);
    EXPECT_EQ(error.Node, c.Node) << c.Message;
    EXPECT_EQ(error.Character, c.Character) << c.Message;
    EXPECT_EQ(error.Byte, c.Byte) << c.Message;
  }
}

// Bytes that must be refused. Offsets count from zero in the message as well as in Byte, unlike
// the positions in text errors. The load option test reuses this type and does not read
// SingleNode.
struct ByteErrorCase {
  std::string Hex;
  bool SingleNode;
  ErrorCode Code;
  std::string Message;
  std::size_t Byte;
};

TEST(DevicePathApiTest, BinaryErrorsGiveTheByteOffset) {
  // Each length is the third and fourth byte of a node, low byte first. In the second case a good
  // 6-byte node is followed by one of length 3, so the error is at byte 6, where the bad node
  // starts. A missing end node is reported at the end of the input.
  const ByteErrorCase cases[] = {
      {"0101030000", false, ErrorCode::NodeTooShort, "node Length below 4 at byte 0", 0},
      {"010106000000"
       "7fff0300",
       false, ErrorCode::NodeTooShort, "node Length below 4 at byte 6", 6},
      {"0101060000", false, ErrorCode::NodeBeyondInput,
       "node runs past the end of the input at byte 0", 0},
      {"010106000000", false, ErrorCode::MissingEnd,
       "no end-of-path node before the end of the input at byte 6", 6},
      {"0101060000007fff040000", false, ErrorCode::BytesAfterEnd,
       "unexpected bytes after the end-of-path node at byte 10", 10},
      {"01010600000000", true, ErrorCode::BytesAfterEnd,
       "unexpected bytes after the node at byte 6", 6},
  };
  for (const ByteErrorCase& c : cases) {
    const Bytes bytes = FromHex(c.Hex);
    const Result<std::string> result = c.SingleNode ? FormatNode(bytes) : FormatPath(bytes);
    ASSERT_FALSE(result.Ok()) << c.Hex;
    EXPECT_EQ(result.Error().Code, c.Code) << c.Hex;
    EXPECT_EQ(result.Error().Message, c.Message);
    EXPECT_EQ(result.Error().Byte, c.Byte) << c.Hex;
    // Binary input has no characters, so the position must be absent and not 0.
    EXPECT_EQ(result.Error().Character, std::nullopt) << c.Hex;
  }
}

// A valid option that fills every part of the format: two attributes, a description beyond ASCII,
// two paths and trailing data. Tests that need an invalid one change a single member of it, so the
// error can have only one cause.
LoadOption SampleOption() {
  LoadOption option;
  option.Attributes = LoadOptionActive | LoadOptionHidden;
  option.Description = "Disk \xc3\xa9";
  option.FilePaths = {FromHex(SataPathHex), ParsePath("\\EFI\\BOOT\\BOOTX64.EFI").Value()};
  option.OptionalData = {0xde, 0xad};
  return option;
}

TEST(DevicePathApiTest, LoadOptionEncodesDecodesAndFormats) {
  const LoadOption option = SampleOption();
  const Result<Bytes> encoded = EncodeLoadOption(option);
  ASSERT_TRUE(encoded.Ok()) << encoded.Error().Message;
  const Bytes& data = encoded.Value();
  // 22 bytes for the first path and 52 for the second, end nodes included, make 74.
  const std::size_t listLength = option.FilePaths[0].size() + option.FilePaths[1].size();
  // Attributes, FilePathListLength, "Disk é" and its zero, the paths, the data.
  Bytes expected = FromHex("09000000");
  // The length field is 16 bits with the low byte first, so 74 is written as 4a 00.
  expected.push_back(static_cast<std::uint8_t>(listLength));
  expected.push_back(static_cast<std::uint8_t>(listLength >> 8));
  const Bytes description = FromHex("4400690073006b002000e9000000");
  expected.insert(expected.end(), description.begin(), description.end());
  for (const Bytes& path : option.FilePaths) {
    expected.insert(expected.end(), path.begin(), path.end());
  }
  expected.insert(expected.end(), {0xde, 0xad});
  EXPECT_EQ(data, expected);

  const Result<LoadOption> decoded = DecodeLoadOption(data);
  ASSERT_TRUE(decoded.Ok()) << decoded.Error().Message;
  // Compares the whole structure, so decoding must also find where one path ends and the next
  // begins, though only their total length is stored.
  EXPECT_EQ(decoded.Value(), option);

  const Result<std::string> text = FormatLoadOption(data);
  ASSERT_TRUE(text.Ok());
  // The attributes value 9 is ACTIVE (1) and HIDDEN (8). CATEGORY_BOOT is printed although it adds
  // no bit, and optional data is given only by its size.
  EXPECT_EQ(text.Value(), "Attributes: 0x00000009 ACTIVE HIDDEN CATEGORY_BOOT\n"
                          "Description: Disk \xc3\xa9\n"
                          "FilePath[0]: PciRoot(0x0)/Pci(0x1F,0x2)\n"
                          "FilePath[1]: \\EFI\\BOOT\\BOOTX64.EFI\n"
                          "OptionalData: 2 bytes\n");
}

TEST(DevicePathApiTest, LoadOptionDataErrorsGiveTheByteOffset) {
  // In the second case the description is one whole character and half of another, with no zero.
  // In the third, the length field claims 255 bytes where 4 remain, and the error points to the
  // field and not to the paths.
  const ByteErrorCase cases[] = {
      {"0100", false, ErrorCode::OptionTruncated,
       "load option shorter than its 6-byte header (data ends at byte 2)", 2},
      {"010000000000410042", false, ErrorCode::DescriptionUnended,
       "load option Description not ended by a zero character (starts at byte 6)", 6},
      {"01000000ff00410000007fff0400", false, ErrorCode::FilePathListBeyondInput,
       "FilePathListLength runs past the end of the data (field at byte 4)", 4},
      // The second path of the list (at byte 14) has a node shorter than its header.
      {"010000000a0041000000"
       "7fff0400"
       "01010300"
       "0000",
       false, ErrorCode::NodeTooShort, "node Length below 4 at byte 14", 14},
  };
  for (const ByteErrorCase& c : cases) {
    const Result<LoadOption> decoded = DecodeLoadOption(FromHex(c.Hex));
    ASSERT_FALSE(decoded.Ok()) << c.Hex;
    EXPECT_EQ(decoded.Error().Code, c.Code) << c.Hex;
    EXPECT_EQ(decoded.Error().Message, c.Message);
    EXPECT_EQ(decoded.Error().Byte, c.Byte) << c.Hex;
    // The formatter must refuse the same data in the same words as the decoder.
    EXPECT_EQ(FormatLoadOption(FromHex(c.Hex)).Error().Message, c.Message);
  }
}

TEST(DevicePathApiTest, LoadOptionEncodingRefusesWhatCannotBeWritten) {
  // Positions are optional here because some refusals concern the option as a whole: having no
  // path, or too many bytes of paths, has no place to point to.
  struct Case {
    LoadOption Option;
    ErrorCode Code;
    std::string Message;
    std::optional<std::size_t> Character;
    std::optional<std::size_t> Byte;
  };
  LoadOption badDescription = SampleOption();
  // The bad byte follows four good ones: character 5 counted from one, byte 4 counted from zero.
  badDescription.Description = "Disk\xff";
  LoadOption noPath = SampleOption();
  noPath.FilePaths.clear();
  LoadOption badPath = SampleOption();
  // A single node without its end node. The message numbers the paths from zero, and byte 6 counts
  // within that path, not within the encoded option.
  badPath.FilePaths[1] = FromHex("010106000000");
  LoadOption longList = SampleOption();
  // Two file paths of 40,004 bytes each: a file-path node and the end node.
  const Bytes longPath = ParsePath(std::string(19997, 'a')).Value();
  // Each path alone would fit the 16-bit length field; only their sum, 80,008, does not.
  longList.FilePaths = {longPath, longPath};
  const Case cases[] = {
      {badDescription, ErrorCode::InvalidUtf8, "description: invalid UTF-8 at byte 5", 5, 4},
      {noPath, ErrorCode::NoFilePath, "a load option needs at least one file path", std::nullopt,
       std::nullopt},
      {badPath, ErrorCode::MissingEnd,
       "file path 1: no end-of-path node before the end of the input at byte 6", std::nullopt, 6},
      {longList, ErrorCode::FilePathListTooLong,
       "file paths of 80008 bytes, more than FilePathListLength holds (65,535)", std::nullopt,
       std::nullopt},
  };
  // Confirms the size the last case relies on, so a change in path encoding shows up here first.
  ASSERT_EQ(longPath.size(), 40004u);
  for (const Case& c : cases) {
    const Result<Bytes> encoded = EncodeLoadOption(c.Option);
    ASSERT_FALSE(encoded.Ok()) << c.Message;
    EXPECT_EQ(encoded.Error().Code, c.Code) << c.Message;
    EXPECT_EQ(encoded.Error().Message, c.Message);
    EXPECT_EQ(encoded.Error().Character, c.Character) << c.Message;
    EXPECT_EQ(encoded.Error().Byte, c.Byte) << c.Message;
  }
}

// With a simulated platform's pool in place the API allocates from it: every
// allocation failure becomes an OutOfMemory error and no block is left.
TEST(DevicePathApiTest, OutOfMemoryIsAnErrorAndLeavesNoBlock) {
  // Encoded before a simulated pool is in place, so that preparing the input takes no part in the
  // failures counted below.
  const Bytes option = EncodeLoadOption(SampleOption()).Value();
  // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and the list needs a single one.
  const auto conversions = {
      +[](const Bytes&) { return ParsePath("PciRoot(0x0)/Pci(0x1F,0x2)/\\EFI\\a.efi").Ok(); },
      +[](const Bytes&) { return FormatPath(FromHex(SataPathHex)).Ok(); },
      +[](const Bytes&) {
        return ParsePath("File(a/b)/FvVol(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)",
                         {.ListingSpellings = true})
            .Ok();
      },
      +[](const Bytes& data) { return DecodeLoadOption(data).Ok(); },
      +[](const Bytes& data) { return FormatLoadOption(data).Ok(); },
  };
  for (const auto& convert : conversions) {
    std::uint64_t failures = 0;
    // Fails the first allocation, then the second, and so on, until a run completes with none
    // failed. A conversion that makes three allocations fails for n = 1 to 3 and succeeds at n =
    // 4, which ends the loop.
    for (std::uint64_t n = 1;; ++n) {
      // A new pool for each run starts its counts afresh. It is declared before the services that
      // refer to it, so it is destroyed after them.
      sim::Pool pool;
      const sim::ScopedPoolServices services(pool);
      pool.FailNthAllocation(n);
      const bool ok = convert(option);
      // The conversion hands back only a bool and its result is already destroyed, so a block
      // still live here was leaked. This is checked for failed and successful runs alike.
      EXPECT_EQ(pool.LiveBlocks(), 0u) << "allocation " << n;
      EXPECT_EQ(pool.BadFrees(), 0u) << "allocation " << n;
      if (pool.FailedAllocations() == 0) {
        EXPECT_TRUE(ok);
        break;
      }
      EXPECT_FALSE(ok) << "allocation " << n;
      ++failures;
    }
    // If the conversion never reached the pool, the loop would end at once with nothing tested;
    // this catches that.
    EXPECT_GT(failures, 0u);
  }
  // Here allocation fails from the first one on. The pool is gone when the lambda returns, so the
  // error must stay readable without it.
  const Result<std::string> failed = [] {
    sim::Pool pool;
    const sim::ScopedPoolServices services(pool);
    pool.FailFromNthAllocation(1);
    return FormatPath(FromHex(SataPathHex));
  }();
  ASSERT_FALSE(failed.Ok());
  EXPECT_EQ(failed.Error().Code, ErrorCode::OutOfMemory);
  EXPECT_EQ(failed.Error().Message, "out of memory");
}

// The spellings boot-entry listings print, read only when asked for, with
// positions in the text as written.
TEST(DevicePathApiTest, ListingSpellingsAreAParseOption) {
  constexpr ParseOptions Listing{.ListingSpellings = true};
  const std::string fv = "7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1";
  // Pairs a listing spelling with a library spelling of the same bytes. Only the first is parsed
  // with the option, so the second serves as an independent reference.
  const struct {
    std::string listing;
    std::string library;
  } same[] = {
      {"PciRoot(0x0)/File(\\EFI\\a.efi)", "PciRoot(0x0)/\\EFI\\a.efi"},
      {"FvVol(" + fv + ")/FvFile(" + fv + ")", "Fv(" + fv + ")/FvFile(" + fv + ")"},
      {"File(a/b)", "Path(4,4,61002f0062000000)"},
  };
  for (const auto& c : same) {
    const Result<Bytes> listing = ParsePath(c.listing, Listing);
    ASSERT_TRUE(listing.Ok()) << c.listing << ": " << listing.Error().Message;
    EXPECT_EQ(listing.Value(), ParsePath(c.library).Value()) << c.listing;
  }
  // Without the option File( is an unknown node name; --node reads the whole
  // text as one node, so its "/" stays in the file name.
  EXPECT_EQ(ParsePath("File(a)").Error().Code, ErrorCode::UnknownNodeName);
  EXPECT_EQ(ParseNode("File(a/b)", Listing).Value(), FromHex("04040c0061002f0062000000"));

  const Result<Bytes> error = ParsePath("File(\\a)/FvVol(1)/Pcie(0)", Listing);
  ASSERT_FALSE(error.Ok());
  // Counted in the text as given: "File(\a)/" takes 9 characters and "FvVol(1)/" another 9, so the
  // name starts at 19. In the library spelling, "\a/Fv(1)/Pcie(0)", it would be at 10.
  EXPECT_EQ(error.Error().Message, "unknown node name \"Pcie\" at character 19");
  EXPECT_EQ(error.Error().Node, "Pcie");
  EXPECT_EQ(error.Error().Character, 19u);
  EXPECT_EQ(error.Error().Byte, 18u);
  const Result<Bytes> fvError = ParsePath("FvVol(" + fv + ")/x(", Listing);
  ASSERT_FALSE(fvError.Ok());
  // "FvVol(", the 36 characters of the GUID, ")" and "/" make 44, so the unfinished node starts at
  // 45.
  EXPECT_EQ(fvError.Error().Character, 45u) << fvError.Error().Message;

  const Result<std::vector<TextProblem>> problems =
      CheckPathText("File(\\a)/FvVol(" + fv + ",1)", Listing);
  ASSERT_TRUE(problems.Ok());
  ASSERT_EQ(problems.Value().size(), 1u);
  // The problem names the node as the listing spells it, not as "Fv".
  EXPECT_EQ(problems.Value()[0].Node, "FvVol");
  EXPECT_EQ(problems.Value()[0].Character, 53u);
  EXPECT_NE(problems.Value()[0].Message.find("\"1\" at character 53"), std::string::npos)
      << problems.Value()[0].Message;
  EXPECT_TRUE(CheckNodeText("File(\\a)", Listing).Value().empty());
}

TEST(DevicePathApiTest, TextBecomesUcs2OptionalData) {
  // The expected hex has no closing zero: "ro quiet" gives exactly 16 bytes, and an empty text
  // gives none. The last case lies above U+FFFF and becomes the surrogate pair D83D DE00, each
  // half with its low byte first.
  const struct {
    std::string utf8;
    std::string hex;
  } cases[] = {
      {"", ""},
      {"ro quiet", "72006f00200071007500690065007400"},
      {"caf\xc3\xa9\xe2\x82\xac", "630061006600e900ac20"},
      {"\xf0\x9f\x98\x80", "3dd800de"},
  };
  for (const auto& c : cases) {
    const Result<Bytes> data = EncodeUcs2Text(c.utf8);
    ASSERT_TRUE(data.Ok()) << c.hex;
    EXPECT_EQ(data.Value(), FromHex(c.hex)) << c.hex;
  }
  const Result<Bytes> invalid = EncodeUcs2Text("ab\xff");
  ASSERT_FALSE(invalid.Ok());
  EXPECT_EQ(invalid.Error().Code, ErrorCode::InvalidUtf8);
  EXPECT_EQ(invalid.Error().Byte, 2u);
  // The explicit length keeps the zero inside the string; built from the literal alone, it would
  // end after "a".
  EXPECT_EQ(EncodeUcs2Text(std::string("a\0b", 3)).Error().Code, ErrorCode::NulCharacter);
}

TEST(DevicePathApiTest, HexTextBothWays) {
  EXPECT_EQ(BytesToHex(FromHex("007fa0ff")).Value(), "007fa0ff");
  EXPECT_EQ(BytesToHex(Bytes{}).Value(), "");
  // White space between digits is skipped and both cases are read, while BytesToHex writes lower
  // case without spaces.
  EXPECT_EQ(HexToBytes("7F FF\t04\r\n00").Value(), FromHex("7fff0400"));
  EXPECT_EQ(HexToBytes("").Value(), Bytes{});
  // A bad digit is quoted as a whole character, even when UTF-8 needs two bytes for it. An odd
  // count has no single place to blame, so its position is absent.
  const struct {
    std::string text;
    ErrorCode code;
    std::string message;
    std::optional<std::size_t> character;
  } refused[] = {
      {"7fg", ErrorCode::InvalidHexDigit, "not a hexadecimal digit 'g' at character 3", 3},
      {"\xc3\xa9z", ErrorCode::InvalidHexDigit, "not a hexadecimal digit '\xc3\xa9' at character 1",
       1},
      {"00\xc3\xa9", ErrorCode::InvalidHexDigit,
       "not a hexadecimal digit '\xc3\xa9' at character 3", 3},
      {"7ff", ErrorCode::OddHexDigitCount, "odd number of hexadecimal digits", std::nullopt},
  };
  for (const auto& c : refused) {
    const Result<Bytes> bytes = HexToBytes(c.text);
    ASSERT_FALSE(bytes.Ok()) << c.text;
    EXPECT_EQ(bytes.Error().Code, c.code) << c.text;
    EXPECT_EQ(bytes.Error().Message, c.message) << c.text;
    EXPECT_EQ(bytes.Error().Character, c.character) << c.text;
  }
  // The first bad character is the one reported, not the "z" after it: character 2 counted from
  // one, byte 1 counted from zero.
  EXPECT_EQ(HexToBytes("a\xc3\xa9z").Error().Character, 2u);
  EXPECT_EQ(HexToBytes("a\xc3\xa9z").Error().Byte, 1u);
}

TEST(DevicePathApiTest, VersionIsTheProjectVersion) {
  // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
  // addresses.
  EXPECT_STREQ(Version(), QEV_PROJECT_VERSION);
}

} // namespace
} // namespace qev
