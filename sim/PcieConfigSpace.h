// The simulated PCI Express configuration space, placed at the configured
// base address so that the driver's absolute 32-bit reads reach it.
//
// The 256 MiB window (buses 0 to 255) is mapped at its real address with no
// access. Each read faults and the fault handler counts it. An aligned
// 32-bit load (the form the driver reads with) is completed in the handler:
// the register's value goes into the load's destination register and the
// instruction is stepped over. Any other read is served the slow way: the
// faulting page (one function's 4 KiB) is shown readable with that
// function's registers and the read single-stepped; the trap that follows
// hides the page again. The function registers live in a plain table, so
// setting them is cheap.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "uefi/Uefi.h"

namespace sim {

inline constexpr std::uint64_t PcieWindowBase = QEV_PCIE_CONFIG_BASE;
inline constexpr std::uint64_t PcieWindowSize = std::uint64_t{256} << 20;

// Registers 0 to 63 (the header) of a present function; bytes beyond read 0.
inline constexpr std::size_t PcieHeaderRegisters = 16;
using PcieHeader = std::array<std::uint32_t, PcieHeaderRegisters>;

// Bus, device and function as one routing identifier (bus << 8 | device << 3
// | function).
constexpr std::uint16_t RoutingId(unsigned bus, unsigned device, unsigned function) {
  return static_cast<std::uint16_t>((bus & 0xFF) << 8 | (device & 0x1F) << 3 | (function & 7));
}

class PcieConfigSpace {
public:
  // Maps the window (once per process) and routes its reads to this model.
  // Only one model is active at a time; a second one replaces the first until
  // it ends. Check Mapped() before letting code read the window.
  PcieConfigSpace();
  PcieConfigSpace(const PcieConfigSpace&) = delete;
  PcieConfigSpace& operator=(const PcieConfigSpace&) = delete;
  ~PcieConfigSpace();

  // Whether the window is in place, and why not when it is not.
  static bool Mapped();
  static const std::string& MapError();

  // Makes a function present with register 0 (vendor and device ID) and
  // register 8 (class code and revision); its other registers read 0.
  void SetFunction(std::uint16_t routingId, std::uint32_t vendorDevice, std::uint32_t classCode);
  // Makes a function present with the given header.
  void SetHeader(std::uint16_t routingId, const PcieHeader& header);
  void RemoveFunction(std::uint16_t routingId);
  // Every function absent again; the read counts are kept.
  void Clear();

  // The register as a read of the window returns it; not counted.
  std::uint32_t Register(std::uint16_t routingId, std::uint32_t offset) const;
  bool Present(std::uint16_t routingId) const { return index_[routingId] != 0; }
  std::vector<std::uint16_t> PresentFunctions() const;

  // 32-bit reads of the window since the model began or ResetReads.
  std::uint64_t Reads() const { return reads_; }
  std::uint64_t ReadsOfBus(unsigned bus) const { return busReads_[bus & 0xFF]; }
  // The reads among them that were single-stepped (not completed in the
  // handler).
  std::uint64_t SteppedReads() const { return steppedReads_; }
  void ResetReads();

  // Called by the fault handler for one read of the page of routingId: counts
  // it and fills page (4 KiB) with what the function shows.
  void ServeRead(std::uint16_t routingId, std::uint32_t* page);
  // Called by the fault handler for one 32-bit read it completes itself:
  // counts it and returns the register.
  std::uint32_t ServeRegisterRead(std::uint16_t routingId, std::uint32_t offset);

private:
  // Zero for an absent function, else one more than its slot in headers_.
  std::vector<std::uint16_t> index_;
  std::vector<PcieHeader> headers_;
  std::vector<std::uint16_t> slotOwners_;
  std::uint64_t reads_ = 0;
  std::uint64_t steppedReads_ = 0;
  std::array<std::uint64_t, 256> busReads_{};
  PcieConfigSpace* previous_ = nullptr;
};

} // namespace sim
