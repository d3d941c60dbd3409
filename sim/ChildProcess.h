// Running simulated firmware in a child process, so that nothing it does
// (wild writes into the simulation's heap, a damaged stack, a hang) can reach
// the process that reports on it. The child sends what happened through a
// pipe, as trace messages (sim/TraceStream.h); the parent reads them as they
// come, and learns from the system how the child ended.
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
  // The parent stopped the child: it ran past the time limit, or sent
  // bytes that are not trace messages (or more of them than the parent
  // takes).
  bool timedOut = false;
  bool damagedTrace = false;
  // Set when no child could be started (the system's reason).
  std::string startError;

  bool Clean() const {
    return exitStatus == 0 && signal == 0 && !timedOut && !damagedTrace && startError.empty();
  }
};

// Most bytes a parent reads from one child. A trace of the longest run the
// call limit allows is far smaller.
inline constexpr std::uint64_t MaxTraceBytes = std::uint64_t{1} << 30;

// Forks; the child calls body with the write end of the pipe and then ends
// at once with status 0 (no destructors or exit handlers run in it), or
// with status 70 when body throws. The parent passes each message to
// onMessage as it arrives; when onMessage returns false the trace is
// damaged. The child is killed when it is still running after seconds, or
// when its trace is damaged. Returns how it ended, once it has.
ChildEnd
RunInChild(const std::function<void(int fd)>& body,
           const std::function<bool(std::uint8_t tag, const std::string& payload)>& onMessage,
           unsigned seconds);

// "exited with status 3", "was killed by SIGSEGV", "was still running after
// 25 s", "sent a damaged trace", "could not be started: ...".
std::string ChildEndText(const ChildEnd& end, unsigned seconds);

} // namespace sim
