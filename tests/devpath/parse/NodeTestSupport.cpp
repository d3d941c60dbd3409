#include "tests/devpath/parse/NodeTestSupport.h"

#include "lib/memory/Unaligned.h"
#include "uefi/ModuleGlobals.h"

namespace devpath_test {

std::string WithoutSpaces(std::string_view hex) {
  std::string compact;
  for (char c : hex) {
    if (c != ' ') {
      compact += c;
    }
  }
  return compact;
}

std::string Times(std::string_view unit, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += unit;
  }
  return text;
}

std::string Zeros(size_t n) {
  return Times("00", n);
}

std::u16string Repeat(std::u16string_view unit, size_t count) {
  std::u16string text;
  text.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) {
    text += unit;
  }
  return text;
}

EFI_DEVICE_PATH_PROTOCOL* NodeParseTest::Parse(std::u16string_view text) {
  const size_t open = text.find(u'(');
  const size_t close = text.rfind(u')');
  if (open == text.npos || close == text.npos || close < open) {
    ADD_FAILURE() << "not a Name(arguments) text: " << host::AsciiText(text);
    return nullptr;
  }
  const std::u16string_view name = text.substr(0, open);
  for (const NodeParserEntry* entry = NodeParserTable; entry->Name != nullptr; ++entry) {
    if (name == entry->Name) {
      std::vector<CHAR16> arguments(text.begin() + open + 1, text.begin() + close);
      arguments.push_back(0);
      const std::vector<CHAR16> given = arguments;
      EFI_DEVICE_PATH_PROTOCOL* node = ReadArgumentText(arguments.data(), entry->Read);
      // The routine reads its arguments where they stand.
      EXPECT_EQ(arguments, given) << host::AsciiText(text);
      if (node != nullptr) {
        EXPECT_EQ(ReadUnaligned16(node->Length), pool.BlockSize(node)) << host::AsciiText(name);
      }
      return node;
    }
  }
  ADD_FAILURE() << "no parser for " << host::AsciiText(name);
  return nullptr;
}

std::string NodeParseTest::NodeHex(std::u16string_view text) {
  EFI_DEVICE_PATH_PROTOCOL* node = Parse(text);
  if (node == nullptr) {
    return "null";
  }
  std::string hex = host::BytesToHex(node, ReadUnaligned16(node->Length));
  ModuleBootServices->FreePool(node);
  return hex;
}

size_t NodeParseTest::NodeLength(std::u16string_view text) {
  EFI_DEVICE_PATH_PROTOCOL* node = Parse(text);
  if (node == nullptr) {
    // No built node has this length, as its header alone takes 4 bytes.
    return 0;
  }
  const size_t length = ReadUnaligned16(node->Length);
  ModuleBootServices->FreePool(node);
  return length;
}

void NodeParseTest::ExpectNodes(const std::vector<NodeCase>& cases) {
  for (const NodeCase& c : cases) {
    EXPECT_EQ(NodeHex(c.Text), WithoutSpaces(c.Hex)) << host::AsciiText(c.Text);
  }
}

} // namespace devpath_test
