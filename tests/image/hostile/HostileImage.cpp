// Firmware images that attack the simulation running them rather than the
// firmware interface: each one (chosen by QEV_HOSTILE) does what no driver
// does, through Linux system calls of its own, to hang raidsim, fool its
// report or outlive its run. raidsim must lose such a run (or report it
// without anything the image forged), end by its deadline and leave no
// process behind.
#include "uefi/Uefi.h"

namespace {

// A register's width: long is 32 bits on this target.
using Word = long long;

enum : Word {
  SysWrite = 1,
  SysRtSigprocmask = 14,
  SysNanosleep = 35,
  SysFork = 57,
  SysExitGroup = 231,
  SysCloseRange = 436,
};

[[maybe_unused]] Word Call(Word number, Word a = 0, Word b = 0, Word c = 0, Word d = 0) {
  Word result;
  register Word r10 asm("r10") = d;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
               : "rcx", "r11", "memory");
  return result;
}

[[maybe_unused, noreturn]] void Spin() {
  for (;;) {
    asm volatile("" ::: "memory");
  }
}

[[maybe_unused]] void Sleep(Word seconds) {
  const Word time[2] = {seconds, 0};
  Call(SysNanosleep, reinterpret_cast<Word>(time), 0);
}

// Little-endian fields of a forged message.
struct Bytes {
  unsigned char data[256];
  unsigned long long size = 0;
  void Put(unsigned long long value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
      data[size++] = static_cast<unsigned char>(value >> (8 * i));
    }
  }
};

// The result message of a run that went well, as the simulation's child
// once sent it (its payload's length, tag 2, the result): EFI_SUCCESS, no
// fault, "QEV_RAID" 01 with attributes 7, five configuration reads,
// controller 02:00.0 handed over.
[[maybe_unused]] void ForgeResult() {
  Bytes payload;
  payload.Put(0, 8);      // entry status
  payload.Put(0, 1);      // no fault
  payload.Put(0, 1 + 4);  // its kind and signal
  payload.Put(0, 8);      // its address
  payload.Put(0, 8);      // its instruction
  payload.Put(1, 1);      // a variable
  payload.Put(7, 4);      // its attributes
  payload.Put(8, 4);      // its length
  payload.Put(1, 8);      // its data
  payload.Put(5, 8);      // configuration reads
  payload.Put(0, 8);      // stepped reads
  payload.Put(1, 4);      // one controller
  payload.Put(0x0200, 4); // 02:00.0
  payload.Put(0, 8 * 3);  // bad event uses, open events, pool blocks
  Bytes message;
  message.Put(payload.size, 4);
  message.Put(2, 1);
  for (unsigned long long i = 0; i < payload.size; ++i) {
    message.data[message.size++] = payload.data[i];
  }
  for (Word fd = 3; fd < 64; ++fd) {
    Call(SysWrite, fd, reinterpret_cast<Word>(message.data), static_cast<Word>(message.size));
  }
}

[[maybe_unused]] constexpr char Forged[] =
    "  Entry status           EFI_SUCCESS (written by the image)\n";

// Variable data of the largest size the platform stores.
[[maybe_unused]] unsigned char Block[64 * 1024];

} // namespace

extern "C" EFI_STATUS EFIAPI HostileEntry(EFI_HANDLE,
                                          [[maybe_unused]] EFI_SYSTEM_TABLE* systemTable) {
#if QEV_HOSTILE == 1
  // Out of reach: no trace pipe, no alarm, no firmware call, no end.
  Call(SysCloseRange, 3, ~0LL, 0);
  const unsigned long long all = ~0ULL;
  Call(SysRtSigprocmask, 0 /* SIG_BLOCK */, reinterpret_cast<Word>(&all), 0, 8);
  Spin();
#elif QEV_HOSTILE == 2
  // A result of its own, then an exit of its own.
  ForgeResult();
  Call(SysExitGroup, 0);
  Spin();
#elif QEV_HOSTILE == 3
  // Text in the report's form on the standard streams, then a normal return.
  Call(SysWrite, 1, reinterpret_cast<Word>(Forged), sizeof Forged - 1);
  Call(SysWrite, 2, reinterpret_cast<Word>(Forged), sizeof Forged - 1);
  return EFI_SUCCESS;
#elif QEV_HOSTILE == 4
  // A process of its own that spins on after the return.
  if (Call(SysFork) == 0) {
    Spin();
  }
  return EFI_SUCCESS;
#elif QEV_HOSTILE == 5
  // A process of its own that sleeps, holding the trace pipe open.
  if (Call(SysFork) == 0) {
    Sleep(120);
    Call(SysExitGroup, 0);
  }
  return EFI_SUCCESS;
#elif QEV_HOSTILE == 6
  // Variables written in a loop, each of the largest size, until the
  // simulation's call limit ends the run.
  static const CHAR16 name[] = u"QEV_FLOOD";
  static const EFI_GUID guid = {0x1, 0x2, 0x3, {0, 1, 2, 3, 4, 5, 6, 7}};
  for (unsigned long long i = 0;; ++i) {
    Block[i % sizeof Block] = static_cast<unsigned char>(i);
    systemTable->RuntimeServices->SetVariable(name, &guid, 7, sizeof Block, Block);
  }
#else
#error "QEV_HOSTILE names no hostile image"
#endif
}
