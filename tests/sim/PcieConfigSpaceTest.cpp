#include "sim/PcieConfigSpace.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

std::uint32_t ReadWindow(unsigned bus, unsigned device, unsigned function, unsigned reg) {
  const std::uint64_t address =
      sim::PcieWindowBase + (std::uint64_t{bus} << 20) + (device << 15) + (function << 12) + reg;
  return *reinterpret_cast<const volatile std::uint32_t*>(address);
}

class PcieConfigSpaceTest : public testing::Test {
protected:
  sim::PcieConfigSpace config;
  void SetUp() override {
    ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  }
};

// Reads at the real addresses see the model: absent functions read all ones
// at every register, present ones their header and zero beyond it; every
// read is counted, under its bus.
TEST_F(PcieConfigSpaceTest, ReadsAtTheFixedAddressSeeTheModelAndAreCounted) {
  config.SetFunction(sim::RoutingId(3, 5, 1), 0x00101B36, 0x01080200);
  config.SetFunction(sim::RoutingId(255, 31, 7), 0x12345678, 0x0C033000);

  EXPECT_EQ(ReadWindow(3, 5, 1, 0), 0x00101B36u);
  EXPECT_EQ(ReadWindow(3, 5, 1, 8), 0x01080200u);
  EXPECT_EQ(ReadWindow(3, 5, 1, 0x100), 0u);
  EXPECT_EQ(ReadWindow(3, 5, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ReadWindow(3, 5, 0, 8), 0xFFFFFFFFu);
  EXPECT_EQ(ReadWindow(0, 0, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ReadWindow(255, 31, 7, 8), 0x0C033000u);
  EXPECT_EQ(config.Reads(), 7u);
  EXPECT_EQ(config.ReadsOfBus(3), 5u);
  EXPECT_EQ(config.ReadsOfBus(0), 1u);

  config.RemoveFunction(sim::RoutingId(3, 5, 1));
  EXPECT_EQ(ReadWindow(3, 5, 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(ReadWindow(255, 31, 7, 0), 0x12345678u);
  config.Clear();
  EXPECT_EQ(ReadWindow(255, 31, 7, 0), 0xFFFFFFFFu);
  EXPECT_EQ(config.Reads(), 10u);
}

// Aligned 32-bit loads are completed in the handler; other reads (16 and 64
// bits wide, unaligned) are single-stepped and see the same registers.
TEST_F(PcieConfigSpaceTest, OtherReadFormsAreSingleStepped) {
  config.SetFunction(sim::RoutingId(3, 5, 1), 0x00101B36, 0x01080200);
  const std::uint64_t function = sim::PcieWindowBase + (3u << 20) + (5u << 15) + (1u << 12);
  EXPECT_EQ(ReadWindow(3, 5, 1, 8), 0x01080200u);
  EXPECT_EQ(config.SteppedReads(), 0u);
  EXPECT_EQ(*reinterpret_cast<const volatile std::uint16_t*>(function + 2), 0x0010u);
  EXPECT_EQ(*reinterpret_cast<const volatile std::uint64_t*>(function), 0x0000000000101B36u);
  EXPECT_EQ(*reinterpret_cast<const volatile std::uint8_t*>(function + 11), 0x01u);
  EXPECT_EQ(config.SteppedReads(), 3u);
  EXPECT_EQ(config.Reads(), 4u);
}

// The fault handler serves the window only: any other bad access still
// ends the program as it would without it.
TEST_F(PcieConfigSpaceTest, FaultsOutsideTheWindowStillCrash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        volatile std::uint32_t* wild =
            reinterpret_cast<volatile std::uint32_t*>(sim::PcieWindowBase + sim::PcieWindowSize);
        (void)*wild;
      },
      "");
}

} // namespace
