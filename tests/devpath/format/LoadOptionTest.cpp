/*
 * Feeds load options, built in memory or read from a file, to FormatLoadOption and compares the
 * whole text, or the error code and its byte offset. LoadOption() lays out the bytes, Format()
 * runs the formatter, and the fixture's Take() copies the text to a string and frees the block, so
 * the pool check at the end of a test finds nothing live. Tests that need the raw result call
 * FormatLoadOption themselves and must free a returned Text. Error offsets count from the first
 * byte of the option, not of its path list.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "devpath/format/FormatDevicePath.h"
#include "tests/devpath/format/FormatTestSupport.h"

namespace fmt_test {
namespace {

// Six bytes: the 4-byte node header and two data bytes. The offsets expected for malformed options
// below are computed from this size.
const auto Pci00 = Node(1, 1, "0000");
const auto PciRoot0 = Node(2, 1, "D041030A00000000");

// Attributes, FilePathListLength, Description, the list, optional data.
std::vector<UINT8> LoadOption(UINT32 attributes, const std::string& description,
                              const std::vector<UINT8>& list, const std::vector<UINT8>& optional,
                              int listLengthAdjust = 0) {
  std::vector<UINT8> option;
  for (int i = 0; i < 4; ++i) {
    option.push_back(static_cast<UINT8>(attributes >> (8 * i)));
  }
  // The adjustment changes the stored length but not the bytes of the list, so a test can declare
  // a list longer than the data: a 10-byte list with an adjustment of 1 is stored as 11.
  const size_t listLength = list.size() + listLengthAdjust;
  option.push_back(static_cast<UINT8>(listLength));
  option.push_back(static_cast<UINT8>(listLength >> 8));
  // WideHex adds the CHAR16 terminator, so "app" takes 8 bytes and its list starts at offset 6 + 8
  // = 14.
  return Join({option, Bytes(WideHex(description)), list, optional});
}

// The text with its CR LF line ends shown as plain line feeds.
std::string Lines(std::string text) {
  std::string out;
  for (char c : text) {
    // Dropping each CR lets the expected texts use \n alone.
    if (c != '\r') {
      out += c;
    }
  }
  return out;
}

class LoadOptionTest : public PoolFixture {
protected:
  std::string Format(const std::vector<UINT8>& option, int flags = Plain) {
    return Lines(Take(FormatLoadOption(option.data(), option.size(), (flags & Display) != 0,
                                       (flags & Shortcuts) != 0)));
  }
};

TEST_F(LoadOptionTest, BootEntryFromAnEfivarfsFile) {
  std::ifstream file(QEV_FORMAT_TEST_DATA "/Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c",
                     std::ios::binary);
  ASSERT_TRUE(file.good());
  const std::vector<UINT8> contents((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
  // The iterator begin() + 4 below is valid only if the file holds at least four bytes, so a
  // shorter file must stop the test here.
  ASSERT_GT(contents.size(), 4u);
  const std::vector<UINT8> option(contents.begin() + 4, contents.end()); // efivarfs attributes
  EXPECT_EQ(Format(option),
            "Attributes: 0x00000001 ACTIVE CATEGORY_BOOT\n"
            "Description: Windows Boot Manager\n"
            "FilePath[0]: HD(1,GPT,4D9B3C5E-8A21-4F6B-9C3D-2E1F0A9B8C7D,0x800,0x100000)/"
            "\\EFI\\Microsoft\\Boot\\bootmgfw.efi\n"
            "OptionalData: 16 bytes\n");
}

TEST_F(LoadOptionTest, AttributesNamesAndEveryPathOfTheList) {
  // The two end nodes act differently: subtype 1 ends an instance, which prints as a comma within
  // the same FilePath, while EndNode() closes the path and the next node starts FilePath[1].
  const auto list = Join({PciRoot0, Pci00, Node(0x7F, 1, ""), Pci00, EndNode(), Pci00, EndNode()});
  // 0x10B is 0x100 + 0x8 + 0x2 + 0x1: the category APP, then HIDDEN, FORCE_RECONNECT and ACTIVE.
  EXPECT_EQ(Format(LoadOption(0x10B, "app", list, Bytes("01020304"))),
            "Attributes: 0x0000010B ACTIVE FORCE_RECONNECT HIDDEN CATEGORY_APP\n"
            "Description: app\n"
            "FilePath[0]: PciRoot(0x0)/Pci(0x0,0x0),Pci(0x0,0x0)\n"
            "FilePath[1]: Pci(0x0,0x0)\n"
            "OptionalData: 4 bytes\n");
  // A category without a name and bits outside the known ones are printed as numbers: 0x10200
  // splits into 0x200 and 0x10000. With an empty list there is no FilePath line, but the other
  // lines remain.
  EXPECT_EQ(Format(LoadOption(0x10200, "", {}, {})),
            "Attributes: 0x00010200 CATEGORY(0x200) OTHER(0x10000)\n"
            "Description: \n"
            "OptionalData: 0 bytes\n");
}

TEST_F(LoadOptionTest, MalformedOptionsGiveTheErrorAndItsOffset) {
  const auto path = Join({Pci00, EndNode()}); // 10 bytes
  struct Case {
    const char* What;
    std::vector<UINT8> Option;
    TextFormatError Error;
    UINTN Offset;
  };
  // The offset names the place of the problem: the end of a 5-byte input, the start of the
  // Description at 6, the length field at 4, or the failing node. In the case without an end,
  // Pci00 fills the list from 10 to 16; the end node in the optional data after it must not be
  // accepted, so the error is at 16.
  const Case cases[] = {
      {"shorter than the header", Bytes("01000000 00"), TextFormatOptionTruncated, 5},
      {"description without zero", Bytes("01000000 0000 4100 4200"), TextFormatDescriptionUnended,
       6},
      {"description odd last byte", Bytes("01000000 0000 4100 42"), TextFormatDescriptionUnended,
       6},
      {"list longer than the data", LoadOption(1, "d", path, {}, 1),
       TextFormatFilePathListBeyondInput, 4},
      // Description "d" ends at 10: the list starts there.
      {"path node too short", LoadOption(1, "d", Bytes("0101 0200"), {}), TextFormatNodeTooShort,
       10},
      {"path without end inside the list", LoadOption(1, "d", Pci00, path), TextFormatMissingEnd,
       16},
      {"second path runs past the list", LoadOption(1, "d", Join({path, Bytes("0101 0600")}), {}),
       TextFormatNodeBeyondInput, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const FormattedText result = FormatLoadOption(c.Option.data(), c.Option.size(), FALSE, FALSE);
    EXPECT_EQ(result.Status, EFI_INVALID_PARAMETER);
    EXPECT_EQ(result.Error, c.Error);
    EXPECT_EQ(result.ErrorOffset, c.Offset);
    EXPECT_EQ(result.Text, nullptr);
  }
}

// A Description longer than the print engine takes in one text (1,000,000
// characters) is printed whole, not reported as an allocation failure.
TEST_F(LoadOptionTest, DescriptionOfAnyLength) {
  // The two lengths are the limit itself and one character more, so both sides of the boundary are
  // covered.
  for (const size_t length : {size_t{1000000}, size_t{1000001}}) {
    SCOPED_TRACE(length);
    const std::string description(length, 'd');
    std::vector<UINT8> option = Bytes("01000000 0000");
    for (size_t i = 0; i < length; ++i) {
      option.insert(option.end(), {'d', 0});
    }
    option.insert(option.end(), {0, 0});
    EXPECT_EQ(Format(option), "Attributes: 0x00000001 ACTIVE CATEGORY_BOOT\nDescription: " +
                                  description + "\nOptionalData: 0 bytes\n");
  }
}

// The paths of the list take the whole-path formatter's text options.
TEST_F(LoadOptionTest, OneLinePathsInTheList) {
  // The node's single data byte, 0A, is a line feed. With TextFormatOneLine the node takes the
  // generic hexadecimal form, so the path stays on its line.
  const auto option = LoadOption(1, "d", Join({Node(3, 24, "0A"), EndNode()}), {});
  EXPECT_EQ(
      Lines(Take(FormatLoadOption(option.data(), option.size(), FALSE, FALSE, TextFormatOneLine))),
      "Attributes: 0x00000001 ACTIVE CATEGORY_BOOT\nDescription: d\n"
      "FilePath[0]: Msg(24,0A)\nOptionalData: 0 bytes\n");
}

// An option at an odd address puts its Description at an odd address too.
TEST_F(LoadOptionTest, OddAddressAndAllocationFailures) {
  const auto option =
      LoadOption(1, "Boot", Join({PciRoot0, Node(4, 4, WideHex("\\x")), EndNode()}), Bytes("AA"));
  std::vector<UINT8> shifted(option.size() + 1);
  // The copy starts at index 1 because the vector's own storage is aligned; data() + 1 is then an
  // odd address.
  std::copy(option.begin(), option.end(), shifted.begin() + 1);
  const UINT64 before = pool.Allocations();
  const FormattedText good = FormatLoadOption(shifted.data() + 1, option.size(), FALSE, FALSE);
  ASSERT_EQ(good.Status, EFI_SUCCESS);
  EXPECT_EQ(Lines(host::AsciiText({good.Text, good.TextLength})),
            "Attributes: 0x00000001 ACTIVE CATEGORY_BOOT\nDescription: Boot\n"
            "FilePath[0]: PciRoot(0x0)/\\x\nOptionalData: 1 bytes\n");
  Free(good.Text);
  // The successful run gives the number of allocations one call makes. Its text is freed first, so
  // the LiveBlocks() checks in the loop start from zero.
  const UINT64 allocations = pool.Allocations() - before;
  for (UINT64 n = 1; n <= allocations; ++n) {
    SCOPED_TRACE(n);
    // The count starts afresh with each call, so n names the nth allocation of the next format.
    // Whichever one fails, the formatter must report out of memory and release what it had already
    // allocated.
    pool.FailNthAllocation(n);
    const FormattedText result = FormatLoadOption(shifted.data() + 1, option.size(), FALSE, FALSE);
    EXPECT_EQ(result.Error, TextFormatOutOfMemory);
    EXPECT_EQ(result.Text, nullptr);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
  }
  // Zero turns the planned failure off again.
  pool.FailNthAllocation(0);
}

} // namespace
} // namespace fmt_test
