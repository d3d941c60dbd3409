// The whole-path formatter's pool traffic: its text grows a logarithmic
// number of times with the length of the path.
#include <gtest/gtest.h>

#include <cmath>

#include "devpath/format/FormatDevicePath.h"
#include "tests/devpath/format/FormatTestSupport.h"

namespace fmt_test {
namespace {

class FormatDevicePathPoolTest : public PoolFixture {
protected:
  // Pool allocations of one whole-path format of path, whose text is then
  // checked to be n copies of nodeText joined by "/".
  std::uint64_t FormatAllocations(const std::vector<UINT8>& path, const std::string& nodeText,
                                  size_t n) {
    const std::uint64_t before = pool.Allocations();
    const FormattedText result = FormatDevicePath(path.data(), path.size(), FALSE, FALSE);
    const std::uint64_t made = pool.Allocations() - before;
    std::string expected;
    for (size_t i = 0; i < n; ++i) {
      expected += (i == 0 ? "" : "/") + nodeText;
    }
    EXPECT_EQ(Take(result), expected);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    return made;
  }
};

std::vector<UINT8> PathOf(const std::vector<UINT8>& node, size_t n) {
  std::vector<UINT8> path;
  for (size_t i = 0; i < n; ++i) {
    path.insert(path.end(), node.begin(), node.end());
  }
  const std::vector<UINT8> end = EndNode();
  path.insert(path.end(), end.begin(), end.end());
  return path;
}

// The block at least doubles at each growth, from a first block of at least
// 128 characters, so a text of c characters takes at most
// 1 + log2(c / 128) + 1 blocks; and ten times the nodes at most four more.
TEST_F(FormatDevicePathPoolTest, TextGrowsALogarithmicNumberOfTimes) {
  const struct {
    const char* What;
    std::vector<UINT8> Node;
    std::string Text;
  } cases[] = {
      {"Pci", Node(1, 1, "021F"), "Pci(0x1F,0x2)"},
      {"file path", Node(4, 4, WideHex("\\EFI\\BOOT\\BOOTX64.EFI")), "\\EFI\\BOOT\\BOOTX64.EFI"},
      {"vendor data", Node(1, 4, std::string(GlobalGuidHex) + "0102030405060708090A"),
       std::string("VenHw(") + GlobalGuidText + ",0102030405060708090A)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::uint64_t previous = 0;
    for (const size_t n : {10, 100, 1000, 10000}) {
      const std::uint64_t made = FormatAllocations(PathOf(c.Node, n), c.Text, n);
      const double characters = static_cast<double>(n * (c.Text.size() + 1));
      EXPECT_LE(static_cast<double>(made), 2 + std::max(0.0, std::log2(characters / 128)))
          << n << " nodes";
      if (previous != 0) {
        EXPECT_LE(made, previous + 4) << n << " nodes";
      }
      previous = made;
    }
  }
}

// The whole text is reserved before the first node, so a path of nodes whose
// texts fit their reservations takes one block however long it is.
TEST_F(FormatDevicePathPoolTest, APathOfCommonNodesTakesOneBlock) {
  const struct {
    const char* What;
    std::vector<UINT8> Node;
    std::string Text;
  } cases[] = {
      {"Pci", Node(1, 1, "021F"), "Pci(0x1F,0x2)"},
      {"HD",
       Node(4, 1,
            "01000000 0008000000000000 0000100000000000" + std::string(GlobalGuidHex) + "02 02"),
       std::string("HD(1,GPT,") + GlobalGuidText + ",0x800,0x100000)"},
      {"vendor data", Node(1, 4, std::string(GlobalGuidHex) + "0102030405060708090A"),
       std::string("VenHw(") + GlobalGuidText + ",0102030405060708090A)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    for (const size_t n : {1, 10, 1000}) {
      EXPECT_EQ(FormatAllocations(PathOf(c.Node, n), c.Text, n), 1u) << n << " nodes";
    }
  }
}

} // namespace
} // namespace fmt_test
