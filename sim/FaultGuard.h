// Running simulated firmware code so that a fault of its own (a read or write
// of memory nothing maps, an invalid instruction, a trap) ends the run with a
// description instead of killing the process. The configuration window's
// faults are served as reads first; only what is left is a stray fault.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sim {

enum class FaultKind {
  Read,        // a load from memory the simulation does not map
  Write,       // a store to memory the simulation does not map, or to the window
  Instruction, // an invalid or privileged instruction, a trap or a division fault
  Timeout,     // still running when the time limit ran out (a loop that never ends)
  CallLimit,   // more firmware calls than any real run makes
};

struct StrayFault {
  FaultKind kind = FaultKind::Read;
  int signal = 0;
  // The data address for Read and Write; the instruction address otherwise.
  std::uint64_t address = 0;
  // Where the faulting instruction is.
  std::uint64_t instruction = 0;
};

// A guarded run's default time limit: far beyond any real run (a boot takes
// well under a second), so only a driver that never returns meets it.
inline constexpr unsigned GuardSeconds = 20;

// Runs body. When the code it runs faults and the simulation does not serve
// the fault, body is abandoned at once (none of its frames return) and the
// fault is returned. So is a time-out when body still runs after seconds:
// the run ends at the next firmware call (CheckGuardTime), or as soon as the
// code is found running inside [codeBase, codeBase + codeSize), a loaded
// image's range (never midway through the C library). Body runs on a stack
// of its own, so that code walking off or along its stack cannot damage the
// caller's frames; an exception it throws reaches the caller. Guarded runs
// do not nest.
std::optional<StrayFault> RunGuarded(const std::function<void()>& body,
                                     unsigned seconds = GuardSeconds, std::uint64_t codeBase = 0,
                                     std::uint64_t codeSize = 0);

// Called by the platform on entry to each service: ends a guarded run whose
// time is up, with a Timeout whose instruction is 0 (inside a call).
void CheckGuardTime();

// Ends the guarded run now with a fault of kind whose instruction is 0 (at a
// firmware call); nothing outside a guarded run.
void EndGuardedRun(FaultKind kind);

// "read", "write", "instruction fault", "time-out", "call limit".
const char* FaultKindText(FaultKind kind);

// "SIGSEGV", "SIGILL", ... or the signal's number.
std::string SignalName(int signal);

namespace detail {
// Called by the simulation's signal handlers with a fault they do not serve.
// Inside a guarded run it leaves the handler for RunGuarded and does not
// return; otherwise it returns false and the handler lets the fault go on.
bool EscapeStrayFault(int signal, const void* siginfo, void* context, FaultKind kind);
} // namespace detail

} // namespace sim
