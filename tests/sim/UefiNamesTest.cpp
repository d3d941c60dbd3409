/*
 * Checks the texts that reports show for UEFI numbers, including values that have no name.
 */
#include "sim/UefiNames.h"

#include <gtest/gtest.h>

namespace {

TEST(UefiNames, FlagsAreNamedAndTheRestShown) {
  EXPECT_EQ(sim::EventTypeName(EVT_NOTIFY_SIGNAL), "EVT_NOTIFY_SIGNAL");
  // This type contains the EVT_NOTIFY_SIGNAL bit, yet must come out under its own name.
  EXPECT_EQ(sim::EventTypeName(EVT_SIGNAL_EXIT_BOOT_SERVICES), "EVT_SIGNAL_EXIT_BOOT_SERVICES");
  EXPECT_EQ(sim::EventTypeName(EVT_TIMER | EVT_NOTIFY_WAIT), "EVT_TIMER|EVT_NOTIFY_WAIT");
  EXPECT_EQ(sim::EventTypeName(EVT_NOTIFY_WAIT | 0x4), "EVT_NOTIFY_WAIT|0x4");
  EXPECT_EQ(sim::EventTypeName(0), "0");
  EXPECT_EQ(sim::VariableAttributesName(7), "NV|BS|RT");
  EXPECT_EQ(sim::VariableAttributesName(6), "BS|RT");
  EXPECT_EQ(sim::VariableAttributesName(0x21), "NV|0x20");
  EXPECT_EQ(sim::TplName(TPL_NOTIFY), "TPL_NOTIFY");
  // Single values without a name give an empty string, whereas unknown flag bits are shown in hex.
  EXPECT_EQ(sim::TplName(9), "");
  EXPECT_EQ(sim::RaidCommandName(0x57), "query");
  EXPECT_EQ(sim::RaidCommandName(0x99), "");
  EXPECT_EQ(sim::PciClassText(0x0C033001), "class 0c subclass 03 prog-if 30 rev 01 (0x0C033001)");
}

} // namespace
