// Shared fixture for the node parser tests: a checked pool, and helpers that
// run one node text through NodeParserTable and show the node as hex.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "devpath/parse/NodeParserTable.h"
#include "host/AsciiText.h"
#include "host/HexText.h"
#include "sim/Pool.h"

namespace devpath_test {

// A node text and the node it must build, as hex; spaces in the hex only
// group the fields for the reader.
struct NodeCase {
  std::u16string Text;
  std::string Hex;
};

// count copies of a hex unit, and n zero bytes as hex.
std::string Times(std::string_view unit, size_t count);
std::string Zeros(size_t n);

std::string WithoutSpaces(std::string_view hex);

// Text made of count copies of unit.
std::u16string Repeat(std::u16string_view unit, size_t count);

class NodeParseTest : public testing::Test {
protected:
  sim::Pool pool;
  sim::ScopedPoolServices services{pool};

  void TearDown() override {
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_EQ(pool.BadFrees(), 0u);
  }

  // Parses "Name(arguments)" with the table's routine for Name, from an
  // exactly sized copy of the arguments. Returns the node's bytes as hex, or
  // "null". Checks that the node's Length is its block size and that the
  // routine left its text as it was.
  std::string NodeHex(std::u16string_view text);

  // The node's Length, or 0 for null, for texts too long to compare as hex.
  size_t NodeLength(std::u16string_view text);

  // Runs every case of a table through NodeHex.
  void ExpectNodes(const std::vector<NodeCase>& cases);

private:
  // Parses text; returns the node (caller frees) or null.
  EFI_DEVICE_PATH_PROTOCOL* Parse(std::u16string_view text);
};

} // namespace devpath_test
