#include "sim/FaultGuard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>

#include <unistd.h>

#include "sim/PcieConfigSpace.h"
#include "sim/Platform.h"

namespace {

volatile std::uint64_t spins = 0;

[[noreturn]] void SpinForever() {
  for (;;) {
    spins = spins + 1;
  }
}

// A loop inside the guarded code's range ends at the time limit, where it
// runs.
TEST(FaultGuard, ALoopInTheGuardedCodeTimesOut) {
  const auto code = reinterpret_cast<std::uint64_t>(&SpinForever);
  const std::optional<sim::StrayFault> fault = sim::RunGuarded(SpinForever, 1, code, 4096);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->kind, sim::FaultKind::Timeout);
  EXPECT_EQ(fault->signal, SIGALRM);
  EXPECT_LT(fault->instruction - code, 4096u);
}

// A loop of firmware calls ends at the next call once the time is up.
TEST(FaultGuard, ALoopOfFirmwareCallsTimesOutAtACall) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  sim::Platform platform;
  EFI_BOOT_SERVICES* services = platform.SystemTable()->BootServices;
  const std::optional<sim::StrayFault> fault = sim::RunGuarded(
      [&] {
        for (;;) {
          for (int spin = 0; spin < 1000000; ++spin) {
            spins = spins + 1;
          }
          services->RestoreTPL(services->RaiseTPL(TPL_CALLBACK));
        }
      },
      1);
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->kind, sim::FaultKind::Timeout);
  EXPECT_EQ(fault->instruction, 0u);
  EXPECT_GT(platform.Calls().size(), 2u);
}

// A driver that calls without end is stopped at a number of calls no real
// boot comes near, long before its time is up.
TEST(FaultGuard, ALoopOfFirmwareCallsMeetsTheCallLimit) {
  ASSERT_TRUE(sim::PcieConfigSpace::Mapped()) << sim::PcieConfigSpace::MapError();
  sim::Platform platform;
  EFI_BOOT_SERVICES* services = platform.SystemTable()->BootServices;
  const std::optional<sim::StrayFault> fault = sim::RunGuarded([&] {
    for (;;) {
      services->RestoreTPL(services->RaiseTPL(TPL_CALLBACK));
    }
  });
  ASSERT_TRUE(fault.has_value());
  EXPECT_EQ(fault->kind, sim::FaultKind::CallLimit);
  EXPECT_EQ(platform.Calls().size(), 100000u);
}

// A run that returns in time reports nothing, and leaves no alarm behind.
TEST(FaultGuard, ARunThatReturnsHasNoFault) {
  int runs = 0;
  EXPECT_FALSE(sim::RunGuarded([&] { ++runs; }, 1).has_value());
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(alarm(0), 0u);
}

} // namespace
