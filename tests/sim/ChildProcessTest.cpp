#include "sim/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "sim/TraceStream.h"

namespace {

struct Collected {
  std::vector<std::string> Payloads;
  sim::ChildEnd End;
};

Collected RunChild(const std::function<void(int)>& body, unsigned seconds = 5,
                   bool acceptMessages = true) {
  Collected collected;
  collected.End = sim::RunInChild(
      body,
      [&](std::uint8_t, const std::string& payload) {
        collected.Payloads.push_back(payload);
        return acceptMessages;
      },
      seconds);
  return collected;
}

// What the child sends arrives in order; how it ended is told apart, and
// nothing the child does reaches this process's memory.
TEST(ChildProcess, HowTheChildEnded) {
  int here = 1;
  Collected run = RunChild([&](int fd) {
    here = 2;
    sim::SendTraceMessage(fd, 1, "one");
    sim::SendTraceMessage(fd, 1, "two");
  });
  EXPECT_TRUE(run.End.Clean());
  EXPECT_EQ(run.Payloads, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(here, 1);

  struct EndCase {
    const char* What;
    std::function<void(int)> Body;
    int ExitStatus;
    int Signal;
    const char* Text;
  };
  const EndCase cases[] = {
      {"exit", [](int) { _exit(3); }, 3, 0, "exited with status 3"},
      {"signal", [](int) { raise(SIGKILL); }, 0, SIGKILL, "was killed by signal 9"},
      {"throw", [](int) { throw std::runtime_error("x"); }, 70, 0, "exited with status 70"},
  };
  for (const EndCase& entry : cases) {
    SCOPED_TRACE(entry.What);
    run = RunChild(entry.Body);
    EXPECT_FALSE(run.End.Clean());
    EXPECT_EQ(run.End.exitStatus, entry.ExitStatus);
    EXPECT_EQ(run.End.signal, entry.Signal);
    EXPECT_EQ(sim::ChildEndText(run.End, 5), entry.Text);
  }
}

// A child that sends what is not a trace, or one its reader refuses, is
// stopped at once rather than read to its end.
TEST(ChildProcess, DamagedTraceStopsTheChild) {
  const auto garbage = [](int fd) {
    const char bytes[] = "\xFF\xFF\xFF\xFF\x01";
    (void)!write(fd, bytes, 5);
    pause();
  };
  Collected run = RunChild(garbage);
  EXPECT_TRUE(run.End.damagedTrace);
  EXPECT_EQ(run.End.signal, SIGKILL);
  EXPECT_TRUE(run.Payloads.empty());

  run = RunChild(
      [](int fd) {
        sim::SendTraceMessage(fd, 1, "refused");
        pause();
      },
      5, false);
  EXPECT_TRUE(run.End.damagedTrace);
  EXPECT_EQ(run.Payloads.size(), 1u);
  EXPECT_EQ(sim::ChildEndText(run.End, 5), "sent a damaged trace and was stopped");
}

// A child still running at the limit is stopped (a one-second limit).
TEST(ChildProcess, ChildPastTheLimitIsStopped) {
  const Collected run = RunChild([](int) { pause(); }, 1);
  EXPECT_TRUE(run.End.timedOut);
  EXPECT_EQ(run.End.signal, SIGKILL);
  EXPECT_EQ(sim::ChildEndText(run.End, 1), "was still running after 1 s and was stopped");
}

} // namespace
