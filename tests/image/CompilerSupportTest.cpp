// The image's memset, memcpy, memmove and stack probe, run on the host.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "uefi/Uefi.h"

extern "C" {
void* QevImageMemset(void* buffer, int value, UINTN length);
void* QevImageMemcpy(void* destination, const void* source, UINTN length);
void* QevImageMemmove(void* destination, const void* source, UINTN length);
void QevImageChkstk();
}

namespace {

constexpr std::uint8_t Guard = 0xEE;

TEST(CompilerSupport, MemsetFillsExactlyTheRangeWithTheLowByte) {
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t length = 0; length <= 25; ++length) {
      std::uint8_t buffer[48];
      std::memset(buffer, Guard, sizeof buffer);
      EXPECT_EQ(QevImageMemset(buffer + offset, 0x1A5, length), buffer + offset);
      for (std::size_t index = 0; index < sizeof buffer; ++index) {
        const bool inside = index >= offset && index < offset + length;
        ASSERT_EQ(buffer[index], inside ? 0xA5 : Guard)
            << "offset " << offset << " length " << length << " index " << index;
      }
    }
  }
}

TEST(CompilerSupport, MemcpyAndMemmoveCopyOverlappingRangesBothWays) {
  using Copy = void* (*)(void*, const void*, UINTN);
  for (Copy copy : {Copy{QevImageMemcpy}, Copy{QevImageMemmove}}) {
    for (int shift : {-5, -1, 1, 9}) {
      std::vector<std::uint8_t> actual(64), expected(64);
      for (std::size_t index = 0; index < actual.size(); ++index) {
        actual[index] = expected[index] = static_cast<std::uint8_t>(index * 7 + 1);
      }
      std::uint8_t* source = actual.data() + 16;
      EXPECT_EQ(copy(source + shift, source, 30), source + shift);
      std::memmove(expected.data() + 16 + shift, expected.data() + 16, 30);
      EXPECT_EQ(actual, expected) << "shift " << shift;
    }
  }
}

// Calls the probe for a frame of size bytes the way compiled code does (size
// in RAX), with known values in the registers it must keep, and reports
// what they hold afterwards.
struct ProbeRegisters {
  std::uint64_t Rax, Rcx, Rdx, Rsi, Rdi, R8, R9, StackBefore, StackAfter;
};

ProbeRegisters CallProbe(std::uint64_t size) {
  ProbeRegisters r{size, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0, 0};
  register std::uint64_t r8 asm("r8") = r.R8;
  register std::uint64_t r9 asm("r9") = r.R9;
  // Step over the host's red zone before the call pushes its return address.
  // The stack pointers go to registers: a memory operand may be addressed
  // from the stack pointer, which the code moves.
  asm volatile("leaq -128(%%rsp), %%rsp\n\t"
               "movq %%rsp, %[before]\n\t"
               "call QevImageChkstk\n\t"
               "movq %%rsp, %[after]\n\t"
               "leaq 128(%%rsp), %%rsp"
               : "+a"(r.Rax), "+c"(r.Rcx), "+d"(r.Rdx), "+S"(r.Rsi), "+D"(r.Rdi), "+r"(r8),
                 "+r"(r9), [before] "=&r"(r.StackBefore), [after] "=&r"(r.StackAfter)
               :
               : "r10", "r11", "cc", "memory");
  r.R8 = r8;
  r.R9 = r9;
  return r;
}

TEST(CompilerSupport, StackProbeKeepsRegistersAndStackPointer) {
  for (std::uint64_t size : {0ULL, 8ULL, 0xFFFULL, 0x1000ULL, 0x1001ULL, 0x5000ULL, 0x10008ULL}) {
    SCOPED_TRACE(size);
    const ProbeRegisters r = CallProbe(size);
    EXPECT_EQ(r.Rax, size);
    EXPECT_EQ(r.Rcx, 0x1111u);
    EXPECT_EQ(r.Rdx, 0x2222u);
    EXPECT_EQ(r.Rsi, 0x3333u);
    EXPECT_EQ(r.Rdi, 0x4444u);
    EXPECT_EQ(r.R8, 0x5555u);
    EXPECT_EQ(r.R9, 0x6666u);
    EXPECT_EQ(r.StackAfter, r.StackBefore);
  }
}

// A stack of StackPages pages below which nothing is mapped yet: each fault
// in it is recorded and the page made usable, as a growing stack would be.
constexpr std::size_t StackPages = 16;
constexpr std::size_t Page = 4096;
std::uint8_t* StackRegion = nullptr;
std::vector<std::size_t> FaultedPages;

void OnStackFault(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const auto base = reinterpret_cast<std::uintptr_t>(StackRegion);
  if (address < base || address >= base + StackPages * Page) {
    std::abort();
  }
  const std::size_t page = (address - base) / Page;
  FaultedPages.push_back(page);
  mprotect(StackRegion + page * Page, Page, PROT_READ | PROT_WRITE);
}

TEST(CompilerSupport, StackProbeTouchesEachPageOfTheFrameFromTheTopDown) {
  void* region = mmap(nullptr, StackPages * Page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  StackRegion = static_cast<std::uint8_t*>(region);
  FaultedPages.clear();
  const std::size_t topPage = StackPages - 1;
  ASSERT_EQ(mprotect(StackRegion + topPage * Page, Page, PROT_READ | PROT_WRITE), 0);

  std::vector<std::uint8_t> handlerStack(64 * 1024);
  stack_t alternate{};
  alternate.ss_sp = handlerStack.data();
  alternate.ss_size = handlerStack.size();
  stack_t previousStack{};
  ASSERT_EQ(sigaltstack(&alternate, &previousStack), 0);
  struct sigaction action {};
  action.sa_sigaction = OnStackFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  struct sigaction previousAction {};
  ASSERT_EQ(sigaction(SIGSEGV, &action, &previousAction), 0);

  // The probe runs on the region's top page for a frame of five pages and a
  // bit: the five pages below are touched in order, nothing below them.
  std::uint8_t* top = StackRegion + StackPages * Page - 64;
  std::uint64_t size = 5 * Page + 0x64;
  asm volatile("movq %%rsp, %%rbx\n\t"
               "movq %[top], %%rsp\n\t"
               "call QevImageChkstk\n\t"
               "movq %%rbx, %%rsp"
               : "+a"(size)
               : [top] "r"(top)
               : "rbx", "r10", "r11", "cc", "memory");

  sigaction(SIGSEGV, &previousAction, nullptr);
  sigaltstack(&previousStack, nullptr);
  munmap(region, StackPages * Page);
  EXPECT_EQ(FaultedPages, (std::vector<std::size_t>{14, 13, 12, 11, 10}));
}

} // namespace
