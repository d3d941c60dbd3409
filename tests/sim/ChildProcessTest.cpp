#include "sim/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "sim/TraceStream.h"

namespace {

struct Collected {
  std::vector<std::string> payloads;
  sim::ChildEnd end;
};

Collected RunChild(const std::function<void(int)>& body, unsigned seconds = 5,
                   bool acceptMessages = true) {
  Collected collected;
  collected.end = sim::RunInChild(
      body,
      [&](std::uint8_t, const std::string& payload) {
        collected.payloads.push_back(payload);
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
  EXPECT_TRUE(run.end.Clean());
  EXPECT_EQ(run.payloads, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(here, 1);

  struct EndCase {
    const char* what;
    std::function<void(int)> body;
    int exitStatus;
    int signal;
    const char* text;
  };
  const EndCase cases[] = {
      {"exit", [](int) { _exit(3); }, 3, 0, "exited with status 3"},
      {"signal", [](int) { raise(SIGKILL); }, 0, SIGKILL, "was killed by signal 9"},
      {"throw", [](int) { throw std::runtime_error("x"); }, 70, 0, "exited with status 70"},
  };
  for (const EndCase& entry : cases) {
    SCOPED_TRACE(entry.what);
    run = RunChild(entry.body);
    EXPECT_FALSE(run.end.Clean());
    EXPECT_EQ(run.end.exitStatus, entry.exitStatus);
    EXPECT_EQ(run.end.signal, entry.signal);
    EXPECT_EQ(sim::ChildEndText(run.end, 5), entry.text);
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
  EXPECT_TRUE(run.end.damagedTrace);
  EXPECT_EQ(run.end.signal, SIGKILL);
  EXPECT_TRUE(run.payloads.empty());

  run = RunChild(
      [](int fd) {
        sim::SendTraceMessage(fd, 1, "refused");
        pause();
      },
      5, false);
  EXPECT_TRUE(run.end.damagedTrace);
  EXPECT_EQ(run.payloads.size(), 1u);
  EXPECT_EQ(sim::ChildEndText(run.end, 5), "sent a damaged trace and was stopped");
}

// A child still running at the limit is stopped (a one-second limit).
TEST(ChildProcess, ChildPastTheLimitIsStopped) {
  const Collected run = RunChild([](int) { pause(); }, 1);
  EXPECT_TRUE(run.end.timedOut);
  EXPECT_EQ(run.end.signal, SIGKILL);
  EXPECT_EQ(sim::ChildEndText(run.end, 1), "was still running after 1 s and was stopped");
}

} // namespace
