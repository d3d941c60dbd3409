#include "sim/PcieConfigSpace.h"

#include "sim/FaultGuard.h"
#include "sim/LoadDecoder.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define QEV_SIM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEV_SIM_ASAN 1
#endif
#endif

#if defined(QEV_SIM_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace sim {

namespace {

constexpr std::uint64_t PageSize = 4096;
constexpr std::uint64_t TrapFlag = 0x100;
// Bit of the page-fault error code set for a write.
constexpr long long PageFaultWrite = 2;

// The window's state lives for the whole process: it is mapped once, and the
// fault handlers read these from signal context.
struct Window {
  bool attempted = false;
  bool mapped = false;
  std::string error;
  int pageFile = -1;
  // Read-write view of the one page that the window shows at a time.
  std::uint32_t* scratch = nullptr;
  // The window page shown readable until the single-step trap, or 0.
  std::uint64_t shownPage = 0;
  PcieConfigSpace* active = nullptr;
  struct sigaction previousSegv {};
  struct sigaction previousTrap {};
};

Window window;

// Raw system calls: the sanitizer runtime's mmap interceptor must not see
// (or refuse) fixed mappings inside its own reserved range.
long RawMmap(std::uint64_t address, std::uint64_t length, int protection, int flags, int fd) {
  // Every argument as a full register: syscall() is variadic.
  return syscall(SYS_mmap, static_cast<long>(address), static_cast<long>(length),
                 static_cast<long>(protection), static_cast<long>(flags), static_cast<long>(fd),
                 0L);
}

bool Failed(long result) {
  return result < 0 && result > -4096;
}

void ChainPrevious(const struct sigaction& previous, int signal, siginfo_t* info, void* context,
                   bool reraise) {
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
      previous.sa_handler != nullptr) {
    previous.sa_handler(signal);
    return;
  }
  // Default action: restore it and let the fault happen again (a faulting
  // access re-executes; a trap has to be raised anew).
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  if (reraise) {
    raise(signal);
  }
}

// Back to an anonymous no-access page, which merges with its neighbours.
void HideShownPage() {
  if (window.shownPage == 0) {
    return;
  }
  RawMmap(window.shownPage, PageSize, PROT_NONE,
          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1);
  window.shownPage = 0;
}

// A fault the window does not serve: the end of a guarded run, or passed on.
void StrayFault(int signal, siginfo_t* info, void* context, FaultKind kind, bool reraise) {
  HideShownPage();
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~TrapFlag;
  detail::EscapeStrayFault(signal, info, context, kind);
  ChainPrevious(signal == SIGSEGV ? window.previousSegv : window.previousTrap, signal, info,
                context, reraise);
}

// What a SIGSEGV was: a general-protection fault (no address) is an
// instruction's fault; else the page-fault error code tells a write.
FaultKind SegvKind(const siginfo_t* info, const void* context) {
  if (info->si_code == SI_KERNEL) {
    return FaultKind::Instruction;
  }
  const auto error = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR];
  return (error & PageFaultWrite) != 0 ? FaultKind::Write : FaultKind::Read;
}

// The signal context's slot of each register as the encoding numbers them.
constexpr int RegisterSlots[16] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                   REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                   REG_R12, REG_R13, REG_R14, REG_R15};

// Completes an aligned 32-bit read of the window in the handler: the value
// goes into the load's destination (zero-extended, as a 32-bit load does)
// and the instruction is stepped over. False for any other instruction.
bool CompleteLoad(std::uint64_t address, ucontext_t* context) {
  greg_t* registers = context->uc_mcontext.gregs;
  const auto* code = reinterpret_cast<const std::uint8_t*>(registers[REG_RIP]);
  const std::optional<DecodedLoad> load = DecodeLoad32(code);
  if (address % 4 != 0 || !load) {
    return false;
  }
  const std::uint64_t offset = address - PcieWindowBase;
  const auto routingId = static_cast<std::uint16_t>(offset / PageSize);
  const std::uint32_t value = window.active != nullptr
                                  ? window.active->ServeRegisterRead(
                                        routingId, static_cast<std::uint32_t>(offset % PageSize))
                                  : 0xFFFFFFFF;
  registers[RegisterSlots[load->destination]] = static_cast<greg_t>(value);
  registers[REG_RIP] += load->length;
  return true;
}

void OnSegv(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uint64_t>(info->si_addr);
  const FaultKind kind = SegvKind(info, context);
  if (kind != FaultKind::Read || address < PcieWindowBase ||
      address >= PcieWindowBase + PcieWindowSize || window.shownPage != 0) {
    StrayFault(signal, info, context, kind, false);
    return;
  }
  if (CompleteLoad(address, static_cast<ucontext_t*>(context))) {
    return;
  }
  // Any other form of read: the page is shown with the function's registers
  // and the instruction single-stepped.
  const std::uint64_t page = address & ~(PageSize - 1);
  const auto routingId = static_cast<std::uint16_t>((page - PcieWindowBase) / PageSize);
  if (window.active != nullptr) {
    window.active->ServeRead(routingId, window.scratch);
  } else {
    std::memset(window.scratch, 0xFF, PageSize);
  }
  if (Failed(RawMmap(page, PageSize, PROT_READ, MAP_SHARED | MAP_FIXED, window.pageFile))) {
    StrayFault(signal, info, context, kind, false);
    return;
  }
  window.shownPage = page;
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] |= TrapFlag;
}

void OnTrap(int signal, siginfo_t* info, void* context) {
  if (window.shownPage == 0) {
    StrayFault(signal, info, context, FaultKind::Instruction, true);
    return;
  }
  HideShownPage();
  static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_EFL] &= ~TrapFlag;
}

#if defined(QEV_SIM_ASAN)
// Under AddressSanitizer the window may lie in the shadow gap, the range the
// runtime keeps unmapped; so may the shadow of the window, which each
// instrumented read consults first. Both are then mapped over: the window
// without access, its shadow zero-filled (all addressable).
bool PrepareSanitizerRanges(bool* inGap) {
  std::size_t scale = 0;
  std::size_t offset = 0;
  __asan_get_shadow_mapping(&scale, &offset);
  const std::uint64_t lowShadowEnd = ((offset - 1) >> scale) + offset;
  const std::uint64_t highShadowBegin = (std::uint64_t{0x10007fff8000} >> scale) + offset;
  const std::uint64_t shadowBegin = (PcieWindowBase >> scale) + offset;
  const std::uint64_t shadowEnd = ((PcieWindowBase + PcieWindowSize) >> scale) + offset;
  auto insideGap = [&](std::uint64_t begin, std::uint64_t end) {
    return begin > lowShadowEnd && end <= highShadowBegin;
  };
  *inGap = insideGap(PcieWindowBase, PcieWindowBase + PcieWindowSize);
  if (!*inGap) {
    return true;
  }
  if (!insideGap(shadowBegin, shadowEnd)) {
    window.error = "the window's shadow is not inside the sanitizer's shadow gap";
    return false;
  }
  if (Failed(RawMmap(shadowBegin, shadowEnd - shadowBegin, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1))) {
    window.error = "cannot map the window's sanitizer shadow";
    return false;
  }
  return true;
}
#endif

bool MapWindow() {
  window.pageFile = static_cast<int>(syscall(SYS_memfd_create, "qev-pcie-page", MFD_CLOEXEC));
  if (window.pageFile < 0 || ftruncate(window.pageFile, PageSize) != 0) {
    window.error = std::string("cannot create the page file: ") + std::strerror(errno);
    return false;
  }
  void* scratch = mmap(nullptr, PageSize, PROT_READ | PROT_WRITE, MAP_SHARED, window.pageFile, 0);
  if (scratch == MAP_FAILED) {
    window.error = std::string("cannot map the page file: ") + std::strerror(errno);
    return false;
  }
  window.scratch = static_cast<std::uint32_t*>(scratch);

  int fixed = MAP_FIXED_NOREPLACE;
#if defined(QEV_SIM_ASAN)
  bool inGap = false;
  if (!PrepareSanitizerRanges(&inGap)) {
    return false;
  }
  if (inGap) {
    fixed = MAP_FIXED;
  }
#endif
  const long result = RawMmap(PcieWindowBase, PcieWindowSize, PROT_NONE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | fixed, -1);
  if (Failed(result) || static_cast<std::uint64_t>(result) != PcieWindowBase) {
    window.error = "cannot map the configuration window at its fixed address: " +
                   std::string(std::strerror(Failed(result) ? static_cast<int>(-result) : EEXIST));
    return false;
  }

  struct sigaction action {};
  action.sa_sigaction = OnSegv;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  if (sigaction(SIGSEGV, &action, &window.previousSegv) != 0) {
    window.error = "cannot install the SIGSEGV handler";
    return false;
  }
  action.sa_sigaction = OnTrap;
  if (sigaction(SIGTRAP, &action, &window.previousTrap) != 0) {
    window.error = "cannot install the SIGTRAP handler";
    return false;
  }
  return true;
}

void EnsureWindow() {
  if (!window.attempted) {
    window.attempted = true;
    window.mapped = MapWindow();
  }
}

} // namespace

PcieConfigSpace::PcieConfigSpace() : index_(0x10000, 0) {
  EnsureWindow();
  previous_ = window.active;
  window.active = this;
}

PcieConfigSpace::~PcieConfigSpace() {
  window.active = previous_;
}

bool PcieConfigSpace::Mapped() {
  EnsureWindow();
  return window.mapped;
}

const std::string& PcieConfigSpace::MapError() {
  EnsureWindow();
  return window.error;
}

void PcieConfigSpace::SetFunction(std::uint16_t routingId, std::uint32_t vendorDevice,
                                  std::uint32_t classCode) {
  PcieHeader header{};
  header[0] = vendorDevice;
  header[2] = classCode;
  SetHeader(routingId, header);
}

void PcieConfigSpace::SetHeader(std::uint16_t routingId, const PcieHeader& header) {
  if (index_[routingId] != 0) {
    headers_[index_[routingId] - 1] = header;
    return;
  }
  headers_.push_back(header);
  slotOwners_.push_back(routingId);
  index_[routingId] = static_cast<std::uint16_t>(headers_.size());
}

void PcieConfigSpace::RemoveFunction(std::uint16_t routingId) {
  const std::uint16_t slot = index_[routingId];
  if (slot == 0) {
    return;
  }
  // Move the last slot into the freed one.
  const std::size_t last = headers_.size() - 1;
  headers_[slot - 1] = headers_[last];
  slotOwners_[slot - 1] = slotOwners_[last];
  index_[slotOwners_[slot - 1]] = slot;
  headers_.pop_back();
  slotOwners_.pop_back();
  index_[routingId] = 0;
}

void PcieConfigSpace::Clear() {
  for (std::uint16_t owner : slotOwners_) {
    index_[owner] = 0;
  }
  headers_.clear();
  slotOwners_.clear();
}

std::uint32_t PcieConfigSpace::Register(std::uint16_t routingId, std::uint32_t offset) const {
  const std::uint16_t slot = index_[routingId];
  if (slot == 0) {
    return 0xFFFFFFFF;
  }
  const std::uint32_t index = (offset & 0xFFF) / 4;
  return index < PcieHeaderRegisters ? headers_[slot - 1][index] : 0;
}

std::vector<std::uint16_t> PcieConfigSpace::PresentFunctions() const {
  std::vector<std::uint16_t> present;
  for (std::uint32_t id = 0; id < index_.size(); ++id) {
    if (index_[id] != 0) {
      present.push_back(static_cast<std::uint16_t>(id));
    }
  }
  return present;
}

void PcieConfigSpace::ResetReads() {
  reads_ = 0;
  steppedReads_ = 0;
  busReads_.fill(0);
}

std::uint32_t PcieConfigSpace::ServeRegisterRead(std::uint16_t routingId, std::uint32_t offset) {
  ++reads_;
  ++busReads_[routingId >> 8];
  return Register(routingId, offset);
}

void PcieConfigSpace::ServeRead(std::uint16_t routingId, std::uint32_t* page) {
  ++reads_;
  ++steppedReads_;
  ++busReads_[routingId >> 8];
  const std::uint16_t slot = index_[routingId];
  if (slot == 0) {
    std::memset(page, 0xFF, PageSize);
    return;
  }
  std::memset(page, 0, PageSize);
  std::memcpy(page, headers_[slot - 1].data(), sizeof(PcieHeader));
}

} // namespace sim
