// Running simulated firmware in a child process, so that nothing it does
// (wild writes into the simulation's heap, a damaged stack, a hang, a
// process of its own) can reach the process that reports on it or outlive
// the run. The child sends what happened through a pipe, as trace messages
// (sim/TraceStream.h); the parent reads them as they come, and learns from
// the system how the child ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sim {

struct ChildEnd {
  // The child's exit status, or the signal that ended it (0 when it
  // exited).
  int exitStatus = 0;
  int signal = 0;
  // The parent stopped the child: the run was not over by its deadline, it
  // sent bytes that are not trace messages (or ones the reader refused), or
  // more trace than the parent reads.
  bool timedOut = false;
  bool damagedTrace = false;
  bool traceTooLong = false;
  // Set when no child could be started, or it could not be set up as its
  // limits say (the system's reason).
  std::string startError;

  bool Clean() const {
    return exitStatus == 0 && signal == 0 && !timedOut && !damagedTrace && !traceTooLong &&
           startError.empty();
  }
};

// Most bytes a parent reads from one child. The trace of the longest run the
// call limit allows is far smaller (the platform records the data of
// variables only up to a budget of its log).
inline constexpr std::uint64_t MaxTraceBytes = std::uint64_t{256} << 20;

// How a child runs.
struct ChildLimits {
  // The deadline of the whole run, from the fork to the child's end: the
  // child is killed when it is still running then, whether or not it still
  // writes to the pipe or holds it open.
  unsigned seconds = 30;
  // Whether the child may start processes or programs of its own (clone,
  // fork, exec) or signal any process but itself. Simulated firmware never
  // needs to; the refusal keeps a process it would start from outliving
  // the run when this one is killed outright.
  bool startProcesses = false;
};

// Forks; the child calls body with the write end of the pipe and then ends
// at once with status 0 (no destructors or exit handlers run in it), or
// with status 70 when body throws. The child runs in a process group of its
// own, with standard input and output on /dev/null, and is killed by the
// system if this process dies. The parent passes each message to onMessage
// as it arrives; when onMessage returns false the trace is damaged. The
// child is killed at the deadline, or when its trace is damaged or too long;
// its process group is killed when the run ends, however it ends. Tag 0 is
// the child's own (a body's messages use others). Returns how it ended,
// once it has.
ChildEnd
RunInChild(const std::function<void(int fd)>& body,
           const std::function<bool(std::uint8_t tag, const std::string& payload)>& onMessage,
           const ChildLimits& limits);

// "exited with status 3", "was killed by SIGSEGV", "was still running after
// 25 s", "sent a damaged trace", "could not be started: ...".
std::string ChildEndText(const ChildEnd& end, unsigned seconds);

} // namespace sim
