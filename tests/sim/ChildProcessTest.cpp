#include "sim/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "sim/TraceStream.h"

namespace {

struct Collected {
  std::vector<std::string> Payloads;
  sim::ChildEnd End;
};

Collected RunChild(const std::function<void(int)>& body, unsigned seconds = 5,
                   bool acceptMessages = true, bool startProcesses = false) {
  Collected collected;
  collected.End = sim::RunInChild(
      body,
      [&](std::uint8_t, const std::string& payload) {
        collected.Payloads.push_back(payload);
        return acceptMessages;
      },
      sim::ChildLimits{seconds, startProcesses});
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

// Tag 0 is the child process's own: first, the reason it cannot run its
// body (a run that did not start); after any other message, damage.
TEST(ChildProcess, TagZeroIsTheChildsOwn) {
  Collected run = RunChild([](int fd) {
    sim::SendTraceMessage(fd, 0, "no sandbox");
    pause();
  });
  EXPECT_EQ(run.End.startError, "no sandbox");
  EXPECT_FALSE(run.End.Clean());
  EXPECT_TRUE(run.Payloads.empty());
  EXPECT_EQ(sim::ChildEndText(run.End, 5), "could not be started: no sandbox");

  run = RunChild([](int fd) {
    sim::SendTraceMessage(fd, 1, "one");
    sim::SendTraceMessage(fd, 0, "late");
    pause();
  });
  EXPECT_TRUE(run.End.damagedTrace);
  EXPECT_TRUE(run.End.startError.empty());
  EXPECT_EQ(run.Payloads, std::vector<std::string>{"one"});
}

// A child still running at the limit is stopped (a one-second limit).
TEST(ChildProcess, ChildPastTheLimitIsStopped) {
  const Collected run = RunChild([](int) { pause(); }, 1);
  EXPECT_TRUE(run.End.timedOut);
  EXPECT_EQ(run.End.signal, SIGKILL);
  EXPECT_EQ(sim::ChildEndText(run.End, 1), "was still running after 1 s and was stopped");
}

} // namespace

namespace {

// Whether process pid still runs (a zombie waiting to be collected does not).
bool Runs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) {
    return false;
  }
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A child that closes its trace pipe and keeps the time signal from
// reaching it is still stopped at the deadline: the deadline covers the
// whole run, not only the reading of the trace.
TEST(ChildProcess, DeadlineCoversTheWaitAfterThePipeCloses) {
  const Collected run = RunChild(
      [](int fd) {
        close(fd);
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, nullptr);
        for (;;) {
          pause();
        }
      },
      1);
  EXPECT_TRUE(run.End.timedOut);
  EXPECT_EQ(run.End.signal, SIGKILL);
}

// The child's standard input and output are /dev/null, not this process's.
TEST(ChildProcess, ChildHasStandardStreamsOfItsOwn) {
  const Collected run = RunChild([](int fd) {
    struct stat null {};
    stat("/dev/null", &null);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO}) {
      struct stat about {};
      const bool isNull =
          fstat(stream, &about) == 0 && S_ISCHR(about.st_mode) && about.st_rdev == null.st_rdev;
      sim::SendTraceMessage(fd, 1, isNull ? "null" : "other");
    }
  });
  EXPECT_TRUE(run.End.Clean());
  EXPECT_EQ(run.Payloads, (std::vector<std::string>{"null", "null"}));
}

// By default the child can start no process or program and signal no
// process but itself; it can still signal itself.
TEST(ChildProcess, ChildStartsNoProcess) {
  const Collected run = RunChild([](int fd) {
    const auto refused = [](long result) { return result == -1 && errno == EPERM; };
    const pid_t forked = fork();
    if (forked == 0) {
      _exit(0);
    }
    char* const noArguments[] = {nullptr};
    const bool results[] = {
        refused(forked),
        refused(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)),
        refused(execve("/bin/true", noArguments, noArguments)),
        refused(kill(getppid(), 0)),
        refused(kill(-1, 0)),
        refused(kill(0, 0)),
        kill(getpid(), 0) == 0,
    };
    for (const bool result : results) {
      sim::SendTraceMessage(fd, 1, result ? "yes" : "no");
    }
  });
  EXPECT_TRUE(run.End.Clean());
  EXPECT_EQ(run.Payloads, std::vector<std::string>(7, "yes"));
}

// Where the child may start processes, whatever it started in its process
// group is killed with it when the run ends, however the run ended; one that
// holds the pipe open does not keep the run going once the child ended.
TEST(ChildProcess, ProcessesOfTheChildEndWithTheRun) {
  for (const bool exits : {true, false}) {
    SCOPED_TRACE(exits ? "the child exits" : "the child is stopped at the deadline");
    const Collected run = RunChild(
        [exits](int fd) {
          const pid_t sleeper = fork();
          if (sleeper == 0) {
            for (;;) {
              pause();
            }
          }
          sim::SendTraceMessage(fd, 1, std::to_string(sleeper));
          if (!exits) {
            for (;;) {
              pause();
            }
          }
        },
        1, true, true);
    ASSERT_EQ(run.Payloads.size(), 1u);
    const pid_t sleeper = std::stoi(run.Payloads[0]);
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(run.End.timedOut, !exits);
    EXPECT_EQ(run.End.Clean(), exits);
    for (int tries = 0; tries < 100 && Runs(sleeper); ++tries) {
      usleep(10000);
    }
    EXPECT_FALSE(Runs(sleeper));
  }
}

} // namespace
