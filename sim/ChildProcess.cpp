#include "sim/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sim/FaultGuard.h"
#include "sim/TraceStream.h"

namespace sim {

namespace {

constexpr int BodyThrewStatus = 70;
// The status of a child whose parent was gone before it could be tied to
// it, or that could not be restricted as its limits say.
constexpr int NotStartedStatus = 71;
// The tag of the one message the child process itself sends, before the
// body runs: why it cannot run the body. Trace messages of the body use
// other tags.
constexpr std::uint8_t StartErrorTag = 0;

using Clock = std::chrono::steady_clock;

// A seccomp program refusing, with EPERM, every call that starts a process
// or a program, and every signal to a process other than self.
class ProcessFilter {
public:
  explicit ProcessFilter(pid_t self) {
#if defined(__x86_64__)
    constexpr std::uint32_t Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr std::uint32_t Arch = AUDIT_ARCH_AARCH64;
#else
    constexpr std::uint32_t Arch = 0;
#endif
    Load(offsetof(seccomp_data, arch));
    JumpIf(Arch, Next, Refuse);
    Load(offsetof(seccomp_data, nr));
#if defined(__x86_64__)
    // The x32 numbering of the same calls.
    Jump(BPF_JGE, 0x40000000, Refuse, Next);
#endif
    for (const long call : {
#ifdef SYS_fork
             static_cast<long>(SYS_fork),
#endif
#ifdef SYS_vfork
             static_cast<long>(SYS_vfork),
#endif
#ifdef SYS_clone3
             static_cast<long>(SYS_clone3),
#endif
#ifdef SYS_pidfd_send_signal
             static_cast<long>(SYS_pidfd_send_signal),
#endif
             static_cast<long>(SYS_clone), static_cast<long>(SYS_execve),
             static_cast<long>(SYS_execveat), static_cast<long>(SYS_ptrace),
             static_cast<long>(SYS_process_vm_writev), static_cast<long>(SYS_rt_sigqueueinfo),
             static_cast<long>(SYS_rt_tgsigqueueinfo)}) {
      JumpIf(static_cast<std::uint32_t>(call), Refuse, Next);
    }
    for (const long call : {SYS_kill, SYS_tkill, SYS_tgkill}) {
      JumpIf(static_cast<std::uint32_t>(call), Self, Next);
    }
    Return(SECCOMP_RET_ALLOW);
    // The first argument (a pid, a thread or thread group id) is this process.
    Mark(Self);
    Load(offsetof(seccomp_data, args[0]));
    JumpIf(static_cast<std::uint32_t>(self), Next, Refuse);
    Load(offsetof(seccomp_data, args[0]) + 4);
    JumpIf(0, Allow, Refuse);
    Mark(Allow);
    Return(SECCOMP_RET_ALLOW);
    Mark(Refuse);
    Return(SECCOMP_RET_ERRNO | EPERM);
    for (const auto& [at, label, taken] : jumps_) {
      const auto offset = static_cast<std::uint8_t>(labels_[label] - at - 1);
      (taken ? program_[at].jt : program_[at].jf) = offset;
    }
  }

  // Installs the program in this process; false when the system refuses.
  bool Install() {
    sock_fprog program{static_cast<unsigned short>(program_.size()), program_.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
  }

private:
  enum Label { Next, Self, Allow, Refuse, LabelCount };

  void Load(std::size_t offset) {
    program_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset)));
  }
  void Return(std::uint32_t action) {
    program_.push_back(BPF_STMT(BPF_RET | BPF_K, action));
  }
  void JumpIf(std::uint32_t value, Label taken, Label notTaken) {
    Jump(BPF_JEQ, value, taken, notTaken);
  }
  void Jump(std::uint16_t test, std::uint32_t value, Label taken, Label notTaken) {
    const std::size_t at = program_.size();
    program_.push_back(BPF_JUMP(BPF_JMP | test | BPF_K, value, 0, 0));
    if (taken != Next) {
      jumps_.push_back({at, taken, true});
    }
    if (notTaken != Next) {
      jumps_.push_back({at, notTaken, false});
    }
  }
  void Mark(Label label) {
    labels_[label] = program_.size();
  }

  struct PendingJump {
    std::size_t at;
    Label label;
    bool taken;
  };
  std::vector<sock_filter> program_;
  std::vector<PendingJump> jumps_;
  std::size_t labels_[LabelCount] = {};
};

[[noreturn]] void RunChild(const std::function<void(int)>& body, int readEnd, int writeEnd,
                           pid_t parent, const ChildLimits& limits) {
  // Both sides set the group, so that it exists whichever runs first.
  setpgid(0, 0);
  // Killed with the parent; a parent already gone (before the request took
  // effect) ends the child here.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
    _exit(NotStartedStatus);
  }
  close(readEnd);
  // Nothing the child writes reaches the parent's output but the trace.
  const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (quiet >= 0) {
    dup2(quiet, STDIN_FILENO);
    dup2(quiet, STDOUT_FILENO);
    close(quiet);
  }
  // The filter is built before it is installed: building allocates, and
  // nothing the filter refuses is made afterwards.
  if (!limits.startProcesses && !ProcessFilter(getpid()).Install()) {
    SendTraceMessage(writeEnd, StartErrorTag,
                     std::string("cannot keep it from starting processes (seccomp): ") +
                         std::strerror(errno));
    _exit(NotStartedStatus);
  }
  int status = 0;
  try {
    body(writeEnd);
  } catch (...) {
    status = BodyThrewStatus;
  }
  _exit(status);
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Reads the child's messages until the pipe is closed or the child has
// ended (and what it wrote is read: a process it left behind may hold the
// pipe open), the deadline passes or the trace turns out damaged or too
// long. child is a pidfd of the child, or -1 where the system has none.
void ReadTrace(int fd, int child,
               const std::function<bool(std::uint8_t, const std::string&)>& onMessage,
               Clock::time_point deadline, ChildEnd& end) {
  TraceMessages messages;
  std::uint64_t total = 0;
  bool first = true;
  bool ended = false;
  std::vector<char> chunk(64 * 1024);
  for (;;) {
    const int left = MillisecondsLeft(deadline);
    if (left == 0) {
      end.timedOut = true;
      return;
    }
    pollfd watch[2] = {{fd, POLLIN, 0}, {child, POLLIN, 0}};
    const int ready = poll(watch, child >= 0 && !ended ? 2 : 1, ended ? 0 : left);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready >= 0 && (watch[1].revents & POLLIN) != 0) {
      // Whatever the child wrote is in the pipe now; read it, then stop.
      ended = true;
      continue;
    }
    if (ready == 0) {
      if (ended) {
        return;
      }
      continue;
    }
    const ssize_t count = ready < 0 ? -1 : read(fd, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return;
    }
    total += static_cast<std::uint64_t>(count);
    if (total > MaxTraceBytes) {
      end.traceTooLong = true;
      return;
    }
    messages.Feed(chunk.data(), static_cast<std::size_t>(count));
    std::uint8_t tag = 0;
    std::string payload;
    while (!end.damagedTrace && messages.Next(tag, payload)) {
      if (tag == StartErrorTag && first) {
        end.startError = payload;
        return;
      }
      first = false;
      end.damagedTrace = tag == StartErrorTag || !onMessage(tag, payload);
    }
    if (messages.Damaged() || end.damagedTrace) {
      end.damagedTrace = true;
      return;
    }
  }
}

// Waits, up to the deadline, for the child to end, without collecting it
// (so that its process group cannot be reused before it is killed); false
// at the deadline.
bool AwaitEnd(pid_t child, int handle, Clock::time_point deadline) {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 &&
        errno != EINTR) {
      break;
    }
    if (info.si_pid == child) {
      break;
    }
    const int left = MillisecondsLeft(deadline);
    if (left == 0) {
      return false;
    }
    if (handle >= 0) {
      pollfd watch{handle, POLLIN, 0};
      poll(&watch, 1, left);
    } else {
      usleep(2000);
    }
  }
  return true;
}

} // namespace

ChildEnd
RunInChild(const std::function<void(int fd)>& body,
           const std::function<bool(std::uint8_t tag, const std::string& payload)>& onMessage,
           const ChildLimits& limits) {
  ChildEnd end;
  const auto deadline = Clock::now() + std::chrono::seconds(limits.seconds);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    end.startError = std::string("cannot make a pipe: ") + std::strerror(errno);
    return end;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    end.startError = std::string("cannot fork: ") + std::strerror(errno);
    close(ends[0]);
    close(ends[1]);
    return end;
  }
  if (child == 0) {
    RunChild(body, ends[0], ends[1], parent, limits);
  }
  setpgid(child, child);
  close(ends[1]);
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  ReadTrace(ends[0], handle, onMessage, deadline, end);
  close(ends[0]);
  if (!end.timedOut && !end.damagedTrace && !end.traceTooLong && end.startError.empty() &&
      !AwaitEnd(child, handle, deadline)) {
    end.timedOut = true;
  }
  if (handle >= 0) {
    close(handle);
  }
  // However the run ended, nothing of it stays: the child, and whatever it
  // started in its group.
  kill(-child, SIGKILL);
  kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    end.exitStatus = WEXITSTATUS(status);
  }
  return end;
}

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
  if (end.traceTooLong) {
    return "sent more than " + std::to_string(MaxTraceBytes >> 20) +
           " MiB of trace and was stopped";
  }
  if (end.signal != 0) {
    return "was killed by " + SignalName(end.signal);
  }
  return "exited with status " + std::to_string(end.exitStatus);
}

} // namespace sim
