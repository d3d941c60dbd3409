// The device-path utilities on well-formed, null and malformed paths, and
// under failing allocations: every result is compared byte for byte, and
// the pool holds nothing afterwards.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devpath/utilities/DevicePathUtilities.h"
#include "host/HexText.h"
#include "lib/memory/Pool.h"
#include "sim/Pool.h"

namespace {

using Bytes = std::vector<UINT8>;

// Subtype 0xFF ends the whole path. The length 04 00 is little-endian and counts the header
// itself.
const Bytes End = {0x7F, 0xFF, 0x04, 0x00};
// Subtype 0x01 ends one instance, and another one follows.
const Bytes InstanceEnd = {0x7F, 0x01, 0x04, 0x00};
const Bytes PciNode = {0x01, 0x01, 0x06, 0x00, 0x02, 0x1F};
const Bytes PciRootNode = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00};

// Only puts the bytes together: it neither adds nor checks end nodes, which is what allows the
// malformed paths below.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// Objects at namespace scope in one file are built in the order they are declared, so the nodes
// used here must stay above.
const Bytes PathA = Join({PciRootNode, PciNode, End});
const Bytes PathB = Join({PciNode, End});
const Bytes MultiPath = Join({PciRootNode, InstanceEnd, PciNode, End});
// An end node whose Length counts 4 bytes more than its header.
const Bytes LongEnd = Join({PciNode, {0x7F, 0xFF, 0x08, 0x00, 0xEE, 0xEE, 0xEE, 0xEE}});
// A length of 0 would keep a walk on the same node for ever.
const Bytes ZeroLengthNode = Join({{0x01, 0x01, 0x00, 0x00}, End});
// Good up to the second node, whose length 3 is shorter than a header.
const Bytes ShortNode = Join({PciNode, {0x01, 0x01, 0x03, 0x00}, End});
// The first instance is well-formed by itself; the fault lies behind its end.
const Bytes InstanceThenZeroLength = Join({PciNode, InstanceEnd, {0x01, 0x01, 0x00, 0x00}});

// size bytes of 4-byte vendor-less hardware nodes, ended by an end node in
// its last 4 bytes when ended is true.
Bytes FilledPath(size_t size, bool ended) {
  Bytes path;
  // Leaves room for the last node added below. The path grows by whole 4-byte nodes, so a size
  // that is no multiple of 4 is rounded up: 10 gives 12.
  while (path.size() + 4 < size) {
    path.insert(path.end(), {0x01, 0x01, 0x04, 0x00});
  }
  // Either choice yields a temporary vector, which the reference keeps alive until the function
  // returns.
  const Bytes& last = ended ? End : Bytes{0x01, 0x01, 0x04, 0x00};
  path.insert(path.end(), last.begin(), last.end());
  return path;
}

// Passes null through, so that a table row can stand for a null argument.
const EFI_DEVICE_PATH_PROTOCOL* P(const Bytes* bytes) {
  return bytes == nullptr ? nullptr
                          : reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes->data());
}

// Gives every test its own simulated pool and checks at the end that each result was freed once
// and nothing else was.
class DevicePathUtilitiesTest : public testing::Test {
protected:
  void TearDown() override {
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    EXPECT_EQ(pool.BadFrees(), 0u);
  }

  // The result's bytes (DevicePathSize of them) as hex, or "null"; the
  // result is freed.
  static std::string Take(EFI_DEVICE_PATH_PROTOCOL* result) {
    if (result == nullptr) {
      return "null";
    }
    // The utilities measure their own result here, so the comparisons rely on DevicePathSize,
    // which has a test of its own below.
    const std::string hex = host::BytesToHex(result, DevicePathSize(result));
    PoolFree(result);
    return hex;
  }

  // Declared before services, which refers to it, so that it is destroyed after them.
  sim::Pool pool;
  sim::ScopedPoolServices services{pool};
};

std::string Hex(const Bytes& bytes) {
  return host::BytesToHex(bytes.data(), bytes.size());
}

// Size 0 stands for a null or malformed path, and DuplicateDevicePath must return null in just
// those rows. An end node of length 8 is valid: its 4 extra bytes are counted and copied, which
// makes 6 + 8 = 14.
TEST_F(DevicePathUtilitiesTest, SizeCountsEveryInstanceAndStopsAtMalformedNodes) {
  const Bytes atBound = FilledPath(MaxDevicePathSize, true);
  const Bytes pastBound = FilledPath(MaxDevicePathSize + 4, true);
  // As long as the bound and without an end node, so a walk that went on past the bound would read
  // outside the vector.
  const Bytes unended = FilledPath(MaxDevicePathSize, false);
  const struct {
    const char* Name;
    const Bytes* Path;
    UINTN Size;
  } cases[] = {
      {"null", nullptr, 0},
      {"end only", &End, 4},
      {"two nodes", &PathA, PathA.size()},
      {"two instances", &MultiPath, MultiPath.size()},
      {"end node of length 8", &LongEnd, LongEnd.size()},
      {"zero-length node", &ZeroLengthNode, 0},
      {"node of length 3", &ShortNode, 0},
      {"end in the last bytes of the bound", &atBound, MaxDevicePathSize},
      {"end past the bound", &pastBound, 0},
      {"no end within the bound", &unended, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(DevicePathSize(P(c.Path)), c.Size);
    EXPECT_EQ(Take(DuplicateDevicePath(P(c.Path))), c.Size == 0 ? "null" : Hex(*c.Path));
  }
}

// A null first argument acts as an empty path, and so does a null second path or node; a null
// instance is refused. With a multi-instance first path, only the last instance grows. A node
// argument is read for its own length alone, so PciNode needs no end node after it.
TEST_F(DevicePathUtilitiesTest, AppendsPathsNodesAndInstances) {
  // Rounded up to whole nodes, this already fills the bound, so even the 6-byte PciNode takes it
  // too far.
  const Bytes nearBound = FilledPath(MaxDevicePathSize - 2, true);
  const Bytes endOnly = End;
  const struct {
    const char* Name;
    // The three append functions share this signature, so a row can name one directly.
    EFI_DEVICE_PATH_PROTOCOL* (*Call)(const EFI_DEVICE_PATH_PROTOCOL*,
                                      const EFI_DEVICE_PATH_PROTOCOL*);
    const Bytes* First;
    const Bytes* Second;
    // No value means null is expected, which is different from a path that holds only an end node.
    std::optional<Bytes> Expected;
  } cases[] = {
      {"path + path", AppendDevicePath, &PathA, &PathB, Join({PciRootNode, PciNode, PciNode, End})},
      {"path + null", AppendDevicePath, &PathA, nullptr, PathA},
      {"null + path", AppendDevicePath, nullptr, &PathB, PathB},
      {"null + null", AppendDevicePath, nullptr, nullptr, End},
      {"multi-instance + path", AppendDevicePath, &MultiPath, &PathB,
       Join({PciRootNode, InstanceEnd, PciNode, PciNode, End})},
      {"malformed + path", AppendDevicePath, &ZeroLengthNode, &PathB, std::nullopt},
      {"path + malformed", AppendDevicePath, &PathB, &ShortNode, std::nullopt},
      {"past the bound", AppendDevicePath, &nearBound, &PathA, std::nullopt},
      {"path + node", AppendDeviceNode, &PathA, &PciNode,
       Join({PciRootNode, PciNode, PciNode, End})},
      {"path + null node", AppendDeviceNode, &PathA, nullptr, PathA},
      {"null + node", AppendDeviceNode, nullptr, &PciRootNode, Join({PciRootNode, End})},
      {"null + null node", AppendDeviceNode, nullptr, nullptr, End},
      {"end-only path + node", AppendDeviceNode, &endOnly, &PciNode, PathB},
      {"node of length 0", AppendDeviceNode, &PathA, &ZeroLengthNode, std::nullopt},
      {"malformed path + node", AppendDeviceNode, &ShortNode, &PciNode, std::nullopt},
      {"node past the bound", AppendDeviceNode, &nearBound, &PciNode, std::nullopt},
      {"path + instance", AppendDevicePathInstance, &PathA, &PathB,
       Join({PciRootNode, PciNode, InstanceEnd, PciNode, End})},
      {"null + instance", AppendDevicePathInstance, nullptr, &PathB, PathB},
      {"path + null instance", AppendDevicePathInstance, &PathA, nullptr, std::nullopt},
      {"null + null instance", AppendDevicePathInstance, nullptr, nullptr, std::nullopt},
      {"malformed + instance", AppendDevicePathInstance, &ZeroLengthNode, &PathB, std::nullopt},
      {"path + malformed instance", AppendDevicePathInstance, &PathB, &ShortNode, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Take(c.Call(P(c.First), P(c.Second))), c.Expected ? Hex(*c.Expected) : "null");
  }
}

// Two rules show here. The whole remaining path is checked before an instance is handed out, so a
// bad second instance also refuses the first one. A malformed path then sets the cursor to null,
// which ends the caller's loop.
TEST_F(DevicePathUtilitiesTest, WalksInstancesAndStopsOnAMalformedOne) {
  // Three end nodes make three empty instances, each copied as a lone end node.
  const Bytes emptyInstances = Join({InstanceEnd, InstanceEnd, End});
  Bytes endlessInstances;
  // Each node is well-formed and none ends the path. Filling the whole bound keeps a bounded walk
  // inside the vector.
  while (endlessInstances.size() < MaxDevicePathSize) {
    endlessInstances.insert(endlessInstances.end(), InstanceEnd.begin(), InstanceEnd.end());
  }
  const struct {
    const char* Name;
    const Bytes* Path;
    std::vector<std::string> Instances; // each copy's hex; "null" for a malformed one
    // False for a malformed path, even if it holds an end-of-instance node.
    bool Multi;
  } cases[] = {
      {"one instance", &PathA, {Hex(PathA)}, false},
      {"two instances", &MultiPath, {Hex(Join({PciRootNode, End})), Hex(PathB)}, true},
      {"empty instances", &emptyInstances, {Hex(End), Hex(End), Hex(End)}, true},
      {"end-only path", &End, {Hex(End)}, false},
      {"malformed second instance", &InstanceThenZeroLength, {"null"}, false},
      {"end-of-instance nodes and no end", &endlessInstances, {"null"}, false},
      {"malformed first instance", &ZeroLengthNode, {"null"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(IsDevicePathMultiInstance(P(c.Path)), c.Multi ? TRUE : FALSE);
    const EFI_DEVICE_PATH_PROTOCOL* cursor = P(c.Path);
    std::vector<std::string> seen;
    // Allows one step more than expected: a cursor that fails to become null then shows up as a
    // mismatch instead of an endless loop.
    while (cursor != nullptr && seen.size() <= c.Instances.size()) {
      // An unlikely start value, which shows that the call sets the size on failure too.
      UINTN size = 99;
      EFI_DEVICE_PATH_PROTOCOL* copy = NextDevicePathInstance(&cursor, &size);
      EXPECT_EQ(size, copy == nullptr ? 0 : DevicePathSize(copy));
      seen.push_back(Take(copy));
    }
    EXPECT_EQ(seen, c.Instances);
  }

  const EFI_DEVICE_PATH_PROTOCOL* none = nullptr;
  UINTN size = 99;
  EXPECT_EQ(NextDevicePathInstance(&none, &size), nullptr);
  EXPECT_EQ(size, 0u);
  // Here the pointer to the cursor is null, while above it was the cursor itself.
  EXPECT_EQ(NextDevicePathInstance(nullptr, &size), nullptr);
  EXPECT_EQ(IsDevicePathMultiInstance(nullptr), FALSE);
  // The size is optional.
  const EFI_DEVICE_PATH_PROTOCOL* cursor = P(&MultiPath);
  EXPECT_EQ(Take(NextDevicePathInstance(&cursor, nullptr)), Hex(Join({PciRootNode, End})));
  // The cursor points into the caller's path, just behind the end-of-instance node, and not into
  // the returned copy.
  EXPECT_EQ(reinterpret_cast<const UINT8*>(cursor),
            MultiPath.data() + PciRootNode.size() + InstanceEnd.size());
}

// Lengths below the 4-byte header are refused; 4 gives a bare header, and 7 adds three zero bytes.
TEST_F(DevicePathUtilitiesTest, CreatesZeroFilledNodes) {
  const struct {
    UINT16 Length;
    const char* Expected;
  } cases[] = {{0, "null"}, {3, "null"}, {4, "01020400"}, {7, "01020700000000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Length);
    EFI_DEVICE_PATH_PROTOCOL* node = CreateDeviceNode(0x01, 0x02, c.Length);
    const std::string hex = node == nullptr ? "null" : host::BytesToHex(node, c.Length);
    // Also reached with null for the refused lengths, which TearDown must not see as a bad free.
    PoolFree(node);
    EXPECT_EQ(hex, c.Expected);
  }
  // The largest length the 16-bit field can hold, and the block must have just that size.
  EFI_DEVICE_PATH_PROTOCOL* largest = CreateDeviceNode(0x04, 0x04, 0xFFFF);
  ASSERT_NE(largest, nullptr);
  EXPECT_EQ(pool.BlockSize(largest), 0xFFFFu);
  PoolFree(largest);
}

// Every call that builds a path returns null when its one allocation fails,
// and leaves nothing allocated.
TEST_F(DevicePathUtilitiesTest, FailedAllocationsGiveNull) {
  const struct {
    const char* Name;
    // The lambdas take no arguments and use the constant paths above, so each row can be called
    // twice in the same way.
    EFI_DEVICE_PATH_PROTOCOL* (*Call)();
  } cases[] = {
      {"Duplicate", [] { return DuplicateDevicePath(P(&PathA)); }},
      {"AppendDevicePath", [] { return AppendDevicePath(P(&PathA), P(&PathB)); }},
      {"AppendDevicePath both null", [] { return AppendDevicePath(nullptr, nullptr); }},
      {"AppendDeviceNode", [] { return AppendDeviceNode(P(&PathA), P(&PciNode)); }},
      {"AppendDevicePathInstance", [] { return AppendDevicePathInstance(P(&PathA), P(&PathB)); }},
      {"CreateDeviceNode", [] { return CreateDeviceNode(1, 1, 6); }},
      {"NextDevicePathInstance",
       [] {
         const EFI_DEVICE_PATH_PROTOCOL* cursor = P(&MultiPath);
         UINTN size = 99;
         EFI_DEVICE_PATH_PROTOCOL* copy = NextDevicePathInstance(&cursor, &size);
         // Runs only on the failing call. Unlike a malformed path, a failed allocation must not
         // move the cursor.
         if (copy == nullptr) {
           // The cursor stays where it was, so the caller may try again.
           EXPECT_EQ(cursor, P(&MultiPath));
           EXPECT_EQ(size, 0u);
         }
         return copy;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The pool's count adds up over the rows, so the check below compares against its value before
    // the call.
    const std::uint64_t failedBefore = pool.FailedAllocations();
    pool.FailNthAllocation(1);
    EXPECT_EQ(c.Call(), nullptr);
    // Exactly one more failure shows that the call gave up at once and did not try to allocate
    // again.
    EXPECT_EQ(pool.FailedAllocations(), failedBefore + 1);
    EXPECT_EQ(pool.LiveBlocks(), 0u);
    // The failure was set for one allocation, so this call goes through without resetting the
    // pool.
    EFI_DEVICE_PATH_PROTOCOL* built = c.Call();
    EXPECT_NE(built, nullptr);
    PoolFree(built);
  }
}

} // namespace
