#include "sim/FaultGuard.h"

#include <csetjmp>
#include <csignal>
#include <cstring>
#include <exception>
#include <utility>

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QEV_GUARD_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEV_GUARD_ASAN 1
#endif
#endif

#if defined(QEV_GUARD_ASAN)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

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

// The stack the guarded code runs on, with a no-access page at each end: a
// driver that runs off its stack, or walks along it, faults there instead
// of overwriting the frames of the simulation that called it.
constexpr std::size_t CodeStackSize = std::size_t{8} << 20;
constexpr std::size_t CodeStackGuard = 4096;

struct CodeStack {
  bool attempted = false;
  std::uint8_t* base = nullptr; // null when it cannot be mapped
  const std::function<void()>* body = nullptr;
  std::exception_ptr exception;
#if defined(QEV_GUARD_ASAN)
  void* fakeStack = nullptr;
  const void* callerBottom = nullptr;
  std::size_t callerSize = 0;
#endif
};

CodeStack codeStack;

std::uint8_t* CodeStackBase() {
  if (!codeStack.attempted) {
    codeStack.attempted = true;
    void* mapped = mmap(nullptr, CodeStackSize + 2 * CodeStackGuard, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped != MAP_FAILED) {
      auto* base = static_cast<std::uint8_t*>(mapped) + CodeStackGuard;
      if (mprotect(base, CodeStackSize, PROT_READ | PROT_WRITE) == 0) {
        codeStack.base = base;
      }
    }
  }
  return codeStack.base;
}

// The sanitizer's view of a switch between the caller's stack and the code
// stack; nothing without it.
void LeaveForCodeStack() {
#if defined(QEV_GUARD_ASAN)
  __sanitizer_start_switch_fiber(&codeStack.fakeStack, codeStack.base, CodeStackSize);
#endif
}

void EnteredCodeStack() {
#if defined(QEV_GUARD_ASAN)
  __sanitizer_finish_switch_fiber(nullptr, &codeStack.callerBottom, &codeStack.callerSize);
#endif
}

void LeaveCodeStack() {
#if defined(QEV_GUARD_ASAN)
  __sanitizer_start_switch_fiber(nullptr, codeStack.callerBottom, codeStack.callerSize);
#endif
}

void BackFromCodeStack(bool abandoned) {
#if defined(QEV_GUARD_ASAN)
  __sanitizer_finish_switch_fiber(codeStack.fakeStack, nullptr, nullptr);
  if (abandoned) {
    // The frames left behind keep their poisoned red zones.
    __asan_unpoison_memory_region(codeStack.base, CodeStackSize);
  }
#else
  (void)abandoned;
#endif
}

// The code stack's first frame. An exception is carried over to the caller's
// stack, which is where it can be caught.
void RunOnCodeStack() {
  EnteredCodeStack();
  try {
    (*codeStack.body)();
  } catch (...) {
    codeStack.exception = std::current_exception();
  }
  LeaveCodeStack();
}

// Calls function with the stack pointer at top (16-byte aligned) and puts
// it back afterwards. A plain stack switch: the context functions of the C
// library would do, but the sanitizer warns at each of their uses.
void CallOnStack(void (*function)(), std::uint8_t* top) {
  asm volatile("mov %%rsp, %%rbx\n\t"
               "mov %0, %%rsp\n\t"
               "call *%1\n\t"
               "mov %%rbx, %%rsp"
               :
               : "r"(top), "r"(function)
               : "rax", "rbx", "rcx", "rdx", "rsi", "rdi", "r8", "r9", "r10", "r11", "xmm0", "xmm1",
                 "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
                 "xmm12", "xmm13", "xmm14", "xmm15", "memory", "cc");
}

// Runs body on the code stack, or on this one when it cannot be mapped.
void RunBody(const std::function<void()>& body) {
  std::uint8_t* base = CodeStackBase();
  if (base == nullptr) {
    body();
    return;
  }
  codeStack.body = &body;
  codeStack.exception = nullptr;
  LeaveForCodeStack();
  CallOnStack(RunOnCodeStack, base + CodeStackSize);
  BackFromCodeStack(false);
  if (codeStack.exception) {
    std::rethrow_exception(std::exchange(codeStack.exception, nullptr));
  }
}

// Leaves whatever stack the fault came on for the guarded run's start.
[[noreturn]] void Escape() {
  guard.active = false;
  LeaveCodeStack();
  siglongjmp(guard.jump, 1);
}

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
  case FaultKind::CallLimit:
    return "call limit";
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
    RunBody(body);
    guard.active = false;
  } else {
    BackFromCodeStack(true);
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
  if (guard.expired != 0) {
    EndGuardedRun(FaultKind::Timeout);
  }
}

void EndGuardedRun(FaultKind kind) {
  if (!guard.active) {
    return;
  }
  guard.fault = StrayFault{kind, kind == FaultKind::Timeout ? SIGALRM : 0, 0, 0};
  Escape();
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
  Escape();
}

} // namespace detail

} // namespace sim
