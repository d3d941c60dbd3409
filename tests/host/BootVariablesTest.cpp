/*
 * Checks how boot variable names and number lists are read and written. Two tests feed tables of
 * names to the strict name checks; the third takes the looser number parser and the list codec
 * through conversions in both directions. The tests share only a constant suffix, so they can run
 * in any order.
 */
#include "host/BootVariables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/VariableFiles.h"

namespace host {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string Suffix = std::string("-") + GlobalVariableGuidName;

// A directory in front is dropped, and the digits must be four hex digits in capitals: 00af is
// refused, though the GUID may be written in capitals.
TEST(BootVariablesTest, LoadOptionFileNamesAreRecognised) {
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

TEST(BootVariablesTest, OptionNamesGiveTheirNumber) {
  const struct {
    std::string name;
    std::string prefix;
    bool option;
    std::uint16_t number;
  } cases[] = {
      {"Boot0001", "Boot", true, 1},
      {"Driver00AF", "Driver", true, 0xAF},
      {"SysPrepFFFF", "SysPrep", true, 0xFFFF},
      {"Boot00af", "Boot", false, 0},
      {"Boot001", "Boot", false, 0},
      {"Boot00010", "Boot", false, 0},
      {"BootOrder", "Boot", false, 0},
      {"Boot0001", "Driver", false, 0},
      {"Boot 001", "Boot", false, 0},
  };
  for (const auto& c : cases) {
    // Starts at 0, so the second check also shows that a refused name leaves the output alone.
    std::uint16_t number = 0;
    EXPECT_EQ(ParseOptionName(c.name, c.prefix, &number), c.option) << c.name;
    EXPECT_EQ(number, c.number) << c.name;
  }
}

TEST(BootVariablesTest, NumbersAndNumberLists) {
  std::uint16_t number = 0;
  // Looser than option names: one to four digits, in either case.
  EXPECT_TRUE(ParseOptionNumber("00aF", &number));
  EXPECT_EQ(number, 0xAF);
  EXPECT_EQ(OptionNumberText(number), "00AF");
  EXPECT_TRUE(ParseOptionNumber("3", &number));
  EXPECT_EQ(OptionNumberText(number), "0003");
  for (const char* bad : {"", "12345", "00g0", "-1", "0x1"}) {
    EXPECT_FALSE(ParseOptionNumber(bad, &number)) << bad;
  }
  std::vector<std::uint16_t> list;
  // Each number is two bytes, low byte first, so 00 10 is 0x1000; an odd byte count is refused.
  EXPECT_TRUE(DecodeNumberList({0x01, 0x00, 0x00, 0x10}, &list));
  EXPECT_EQ(list, (std::vector<std::uint16_t>{0x0001, 0x1000}));
  EXPECT_EQ(EncodeNumberList(list), (Bytes{0x01, 0x00, 0x00, 0x10}));
  EXPECT_FALSE(DecodeNumberList({0x01, 0x00, 0x02}, &list));
}

} // namespace
} // namespace host
