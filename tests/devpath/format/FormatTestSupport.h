// Shared helpers of the formatter tests: nodes from hexadecimal text, CHAR16
// text as narrow strings, and a fixture that owns a checked pool.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devpath/format/FormatDevicePath.h"
#include "host/AsciiText.h"
#include "host/HexText.h"
#include "sim/Pool.h"
#include "uefi/ModuleGlobals.h"
#include "uefi/Uefi.h"

namespace fmt_test {

enum Flags : int { Plain = 0, Display = 1, Shortcuts = 2, Both = 3 };

// Bytes of a hexadecimal text; white space is ignored.
inline std::vector<UINT8> Bytes(std::string_view hex) {
  std::vector<UINT8> bytes;
  host::HexTextProblem problem;
  EXPECT_TRUE(host::HexToBytes(hex, &bytes, &problem))
      << "not hexadecimal at character " << problem.Position + 1 << ": " << hex;
  return bytes;
}

// A node of the given type and subtype with the data bytes of dataHex; its
// Length is set from the data.
inline std::vector<UINT8> Node(UINT8 type, UINT8 subType, std::string_view dataHex) {
  std::vector<UINT8> node = {type, subType, 0, 0};
  const std::vector<UINT8> data = Bytes(dataHex);
  node.insert(node.end(), data.begin(), data.end());
  node[2] = static_cast<UINT8>(node.size() & 0xFF);
  node[3] = static_cast<UINT8>(node.size() >> 8);
  return node;
}

inline std::vector<UINT8> EndNode() {
  return {0x7F, 0xFF, 4, 0};
}

inline std::vector<UINT8> Join(std::initializer_list<std::vector<UINT8>> parts) {
  std::vector<UINT8> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// The hexadecimal bytes of an ASCII or UTF-16LE text (with a terminator when asked).
inline std::string AsciiHex(std::string_view text, bool terminate = true) {
  const std::string hex = host::BytesToHex(text.data(), text.size());
  return terminate ? hex + "00" : hex;
}
inline std::string WideHex(std::string_view text, bool terminate = true) {
  std::string hex;
  for (unsigned char c : text) {
    hex += AsciiHex(std::string_view(reinterpret_cast<const char*>(&c), 1), false) + "00";
  }
  return terminate ? hex + "0000" : hex;
}

// A registry GUID used across the tests: 8BE4DF61-93CA-11D2-AA0D-00E098032B8C.
inline constexpr const char* GlobalGuidHex = "61DFE48BCA93D211AA0D00E098032B8C";
inline constexpr const char* GlobalGuidText = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C";

// One row of a formatter table: a node, the flags, the text it must give.
struct NodeCase {
  const char* What;
  UINT8 Type;
  UINT8 SubType;
  std::string Data;
  int Flags;
  std::string Expected;
};

class PoolFixture : public testing::Test {
protected:
  sim::Pool pool;
  sim::ScopedPoolServices services{pool};

  void Free(void* block) { ASSERT_EQ(ModuleBootServices->FreePool(block), EFI_SUCCESS); }

  // The text of a result, which is then freed; a failed result gives
  // "<error>" so a comparison shows it.
  std::string Take(FormattedText result) {
    if (result.Status != EFI_SUCCESS || result.Text == nullptr) {
      EXPECT_EQ(result.Text, nullptr);
      return "<error " + std::to_string(result.Error) + " at " +
             std::to_string(result.ErrorOffset) + ">";
    }
    std::string text = host::AsciiText({result.Text, result.TextLength});
    EXPECT_EQ(result.Text[result.TextLength], 0);
    Free(result.Text);
    return text;
  }
  std::string FormatNode(const std::vector<UINT8>& node, int flags) {
    return Take(FormatDevicePathNode(node.data(), node.size(), (flags & Display) != 0,
                                     (flags & Shortcuts) != 0));
  }
  std::string FormatPath(const std::vector<UINT8>& path, int flags = Plain) {
    return Take(FormatDevicePath(path.data(), path.size(), (flags & Display) != 0,
                                 (flags & Shortcuts) != 0));
  }

  void CheckCases(const std::vector<NodeCase>& cases) {
    for (const NodeCase& c : cases) {
      SCOPED_TRACE(c.What);
      EXPECT_EQ(FormatNode(Node(c.Type, c.SubType, c.Data), c.Flags), c.Expected);
    }
  }

  void TearDown() override {
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_EQ(pool.BadFrees(), 0u);
  }
};

} // namespace fmt_test
