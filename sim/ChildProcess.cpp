/*
 * Forks a child to run the body and reads its trace from a pipe under a time limit and a size
 * limit. RunInChild sets up the pipe and the fork, ReadTrace passes messages on and kills a child
 * that breaks a limit, and waitpid then collects the exit state. All three steps fill one
 * ChildEnd, which ChildEndText puts into words.
 */
#include "sim/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/FaultGuard.h"
#include "sim/TraceStream.h"

namespace sim {

namespace {

constexpr int BodyThrewStatus = 70;

[[noreturn]] void RunChild(const std::function<void(int)>& body, int readEnd, int writeEnd) {
  close(readEnd);
  int status = 0;
  // Catching everything here keeps an exception from unwinding into the child's copy of the
  // caller's frames.
  try {
    body(writeEnd);
  } catch (...) {
    status = BodyThrewStatus;
  }
  _exit(status);
}

// Reads the child's messages until it closes the pipe, the time is up or the
// trace turns out damaged.
void ReadTrace(int fd, pid_t child,
               const std::function<bool(std::uint8_t, const std::string&)>& onMessage,
               unsigned seconds, ChildEnd& end) {
  // Fixed once before the loop, so a child that keeps sending messages cannot extend its time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  TraceMessages messages;
  std::uint64_t total = 0;
  char chunk[64 * 1024];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Also keeps a negative timeout from poll, which would wait without limit.
    if (left.count() <= 0) {
      end.timedOut = true;
      break;
    }
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    // Goes back to the deadline check, the one place that sets timedOut.
    if (ready == 0) {
      continue;
    }
    const ssize_t count = ready < 0 ? -1 : read(fd, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    // A count of 0 means that no write end is open any more, the normal end of a trace.
    if (count <= 0) {
      break;
    }
    total += static_cast<std::uint64_t>(count);
    messages.Feed(chunk, static_cast<std::size_t>(count));
    std::uint8_t tag = 0;
    std::string payload;
    // One read can bring several messages. After onMessage refuses one, the rest are not
    // delivered.
    while (!end.damagedTrace && messages.Next(tag, payload)) {
      end.damagedTrace = !onMessage(tag, payload);
    }
    if (messages.Damaged() || total > MaxTraceBytes) {
      end.damagedTrace = true;
    }
    if (end.damagedTrace) {
      break;
    }
  }
  // Without the kill, waitpid in RunInChild could wait forever for a child that hangs.
  if (end.timedOut || end.damagedTrace) {
    kill(child, SIGKILL);
  }
}

} // namespace

ChildEnd
RunInChild(const std::function<void(int fd)>& body,
           const std::function<bool(std::uint8_t tag, const std::string& payload)>& onMessage,
           unsigned seconds) {
  ChildEnd end;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    end.startError = std::string("cannot make a pipe: ") + std::strerror(errno);
    return end;
  }
  const pid_t child = fork();
  if (child < 0) {
    end.startError = std::string("cannot fork: ") + std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return end;
  }
  if (child == 0) {
    RunChild(body, ends[0], ends[1]);
  }
  // The parent's copy of the write end must go before reading starts, or the pipe would never
  // report its end and each run would last until the deadline.
  close(ends[1]);
  ReadTrace(ends[0], child, onMessage, seconds, end);
  close(ends[0]);
  int status = 0;
  // A signal can interrupt the wait, so it is repeated until the child is reaped.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    end.exitStatus = WEXITSTATUS(status);
  }
  return end;
}

// The order matters: a child stopped by the parent usually also has signal set to SIGKILL, so the
// parent's reason is tested before the signal.
std::string ChildEndText(const ChildEnd& end, unsigned seconds) {
  if (!end.startError.empty()) {
    return "could not be started: " + end.startError;
  }
  if (end.timedOut) {
    return "was still running after " + std::to_string(seconds) + " s and was stopped";
  }
  if (end.damagedTrace) {
    return "sent a damaged trace and was stopped";
  }
  if (end.signal != 0) {
    return "was killed by " + SignalName(end.signal);
  }
  return "exited with status " + std::to_string(end.exitStatus);
}

} // namespace sim
