#include "sim/FaultGuard.h"

#include <csetjmp>
#include <csignal>
#include <cstring>

#include <ucontext.h>
#include <unistd.h>

namespace sim {

namespace {

// The signals a guarded run takes over besides SIGSEGV and SIGTRAP, which
// the configuration window's handlers own and pass on.
constexpr int GuardedSignals[] = {SIGBUS, SIGILL, SIGFPE, SIGALRM};
constexpr std::size_t GuardedSignalCount = sizeof GuardedSignals / sizeof GuardedSignals[0];

// Room for the handlers when the faulting code has used up its stack.
constexpr std::size_t AlternateStackSize = 64 * 1024;

struct Guard {
  bool active = false;
  // Set when the time limit ran out and the run is still to be ended.
  volatile sig_atomic_t expired = 0;
  std::uint64_t codeBase = 0;
  std::uint64_t codeSize = 0;
  sigjmp_buf jump;
  StrayFault fault;
};

Guard guard;
alignas(16) unsigned char alternateStack[AlternateStackSize];

// The time limit ran out. Inside the guarded code the run ends at once;
// anywhere else (the simulation, the C library, perhaps midway through an
// allocation) it ends at the next firmware call, or when a later check
// finds the code back in its own range.
void OnTimeUp(siginfo_t* info, void* context) {
  guard.expired = 1;
  const auto rip = static_cast<std::uint64_t>(
      static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
  if (rip - guard.codeBase < guard.codeSize) {
    detail::EscapeStrayFault(SIGALRM, info, context, FaultKind::Timeout);
  }
  alarm(1);
}

void OnGuardedSignal(int signal, siginfo_t* info, void* context) {
  if (signal == SIGALRM) {
    OnTimeUp(info, context);
    return;
  }
  const FaultKind kind = signal == SIGBUS ? FaultKind::Read : FaultKind::Instruction;
  detail::EscapeStrayFault(signal, info, context, kind);
  // Outside a guarded run (a fault of the handler's own caller): the
  // default action.
  std::signal(signal, SIG_DFL);
}

struct SignalName {
  int signal;
  const char* name;
};

constexpr SignalName SignalNames[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},
    {SIGFPE, "SIGFPE"},   {SIGTRAP, "SIGTRAP"}, {SIGALRM, "SIGALRM"},
};

} // namespace

const char* FaultKindText(FaultKind kind) {
  switch (kind) {
  case FaultKind::Read:
    return "read";
  case FaultKind::Write:
    return "write";
  case FaultKind::Instruction:
    return "instruction fault";
  case FaultKind::Timeout:
    return "time-out";
  }
  return "fault";
}

std::string SignalName(int signal) {
  for (const auto& entry : SignalNames) {
    if (entry.signal == signal) {
      return entry.name;
    }
  }
  return "signal " + std::to_string(signal);
}

std::optional<StrayFault> RunGuarded(const std::function<void()>& body, unsigned seconds,
                                     std::uint64_t codeBase, std::uint64_t codeSize) {
  guard.expired = 0;
  guard.codeBase = codeBase;
  guard.codeSize = codeSize;
  struct sigaction previous[GuardedSignalCount] = {};
  struct sigaction action {};
  action.sa_sigaction = OnGuardedSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t index = 0; index < GuardedSignalCount; ++index) {
    sigaction(GuardedSignals[index], &action, &previous[index]);
  }
  stack_t previousStack{};
  sigaltstack(nullptr, &previousStack);
  const bool ownStack = (previousStack.ss_flags & SS_DISABLE) != 0;
  if (ownStack) {
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
  }

  std::optional<StrayFault> fault;
  if (sigsetjmp(guard.jump, 1) == 0) {
    guard.active = true;
    alarm(seconds);
    body();
    guard.active = false;
  } else {
    fault = guard.fault;
  }
  alarm(0);

  if (ownStack) {
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    sigaltstack(&disabled, nullptr);
  }
  for (std::size_t index = 0; index < GuardedSignalCount; ++index) {
    sigaction(GuardedSignals[index], &previous[index], nullptr);
  }
  return fault;
}

void CheckGuardTime() {
  if (!guard.active || guard.expired == 0) {
    return;
  }
  guard.fault = StrayFault{FaultKind::Timeout, SIGALRM, 0, 0};
  guard.active = false;
  siglongjmp(guard.jump, 1);
}

namespace detail {

bool EscapeStrayFault(int signal, const void* siginfo, void* context, FaultKind kind) {
  if (!guard.active) {
    return false;
  }
  const auto* info = static_cast<const siginfo_t*>(siginfo);
  const auto* machine = &static_cast<const ucontext_t*>(context)->uc_mcontext;
  guard.fault.kind = kind;
  guard.fault.signal = signal;
  guard.fault.instruction = static_cast<std::uint64_t>(machine->gregs[REG_RIP]);
  const bool dataFault = kind == FaultKind::Read || kind == FaultKind::Write;
  guard.fault.address =
      dataFault ? reinterpret_cast<std::uint64_t>(info->si_addr) : guard.fault.instruction;
  guard.active = false;
  siglongjmp(guard.jump, 1);
}

} // namespace detail

} // namespace sim
