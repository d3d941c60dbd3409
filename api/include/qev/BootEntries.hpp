// The boot-entry job of devpath boot as library calls, with the same code
// the tool runs: build a load option from path texts or from a disk and
// partition, and create, delete, order, next, timeout, activate and
// deactivate entries in a variable store (qev/VariableFiles.hpp).
//
// Each change takes the store's lock (VariableStore::Lock) for its whole
// read-modify-write, checks everything before its first write, writes an
// entry before an order names it and takes a number out of the order (and
// BootNext) before the entry goes, so that no order names a missing entry,
// even after a crash. It returns what it did, or an error that also says
// what it had done and what not when a write failed part-way. The messages
// are those devpath boot prints, so they name its options (--force) where an
// option would change the answer. None throws. Every member of the records
// has an initializer, so that a designated initializer ({.Place = ...}) names
// only what it sets, also under -Wextra.
#pragma once

#if __cplusplus < 202002L
#error "qev/BootEntries.hpp needs C++20"
#endif

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qev/DevicePath.hpp"
#include "qev/VariableFiles.hpp"

namespace qev {

// Boot#### and BootOrder, Driver#### and DriverOrder, SysPrep#### and
// SysPrepOrder.
enum class LoadOptionKind { Boot, Driver, SysPrep };

// One variable an operation wrote or removed.
struct VariableChange {
  std::string Name{}; // "BootOrder"
  bool Removed = false;
  // As devpath boot prints it after "wrote " or "removed ":
  // "Boot0003 (new entry, \"Debian\")", "BootOrder 0003,0001".
  std::string What{};

  bool operator==(const VariableChange&) const = default;
};

struct BootEntryChanges {
  std::vector<VariableChange> Done{}; // in the order they were made
  // What was found when nothing needed doing ("Boot0001 is already active",
  // "BootNext is not set").
  std::vector<std::string> Notes{};
  // What was left alone on the way ("BootNext: ...; left as it is").
  std::vector<std::string> Warnings{};
  std::uint16_t Number = 0; // CreateBootEntry: the entry's number
};

// Why an operation stopped. Nothing was written unless Done says so: a
// write that failed part-way leaves Done (made) and NotDone (the one that
// failed, then the rest), and Message is that write's error.
struct BootEntryError : Error {
  std::vector<VariableChange> Done{};
  std::vector<VariableChange> NotDone{};
  std::vector<std::string> Warnings{}; // as in BootEntryChanges
};

template <typename T>
using BootResult = Result<T, BootEntryError>;

// A partition of a block device or disk image file.
struct DiskPartition {
  std::string Device{};        // "/dev/nvme0n1", "disk.img"
  std::uint32_t Partition = 1; // from 1; logical MBR partitions from 5
  // Instead of the device's logical block size (512 for an image file).
  std::optional<std::uint32_t> SectorSize{};
};

struct HardDriveNode {
  // HD(1,GPT,<unique partition GUID>,0x800,0x100000), or
  // HD(5,MBR,0x4E2A1C3B,0x800,0x1000)
  std::string Text{};
  Bytes Node{}; // the node alone, without an end node
  // A damaged primary GPT read from its backup, a zero MBR signature.
  std::vector<std::string> Warnings{};
};

// The disk reader: the hard-drive node of the partition, from the disk's
// GPT (CRC-32s checked; a damaged primary replaced by a sound backup, with a
// warning) or MBR (and its extended chain). A corrupt table, an absent or
// empty partition, the extended partition itself or a partition's own
// device instead of the disk is an error saying which.
Result<HardDriveNode> ReadHardDriveNode(const DiskPartition& disk) noexcept;

// The path of an entry on a disk: the hardware path from sysfs when asked,
// the partition's HD() node, then the loader's file path.
struct DiskEntryPath {
  DiskPartition Disk{};
  std::string Loader{}; // absolute on the partition, with '\': \EFI\debian\shimx64.efi
  // PciRoot(...)/Pci(...)/.../NVMe(...) etc. from sysfs first; an error
  // where sysfs does not describe a level, unless AllowShort (then the short
  // form, with a warning).
  bool FullPath = false;
  bool AllowShort = false;
  std::string Sysfs = "/sys";
};

struct DiskPath {
  std::string Text{};
  // What to tell the user: warnings about the disk, and "device path: ...".
  std::vector<std::string> Notes{};
};

Result<DiskPath> ReadDiskEntryPath(const DiskEntryPath& entry) noexcept;

// A load option to build.
struct NewBootEntry {
  std::string Description{}; // UTF-8
  std::uint32_t Attributes = LoadOptionActive;
  // The first path, read from a disk; PathTexts follow it.
  std::optional<DiskEntryPath> Disk{};
  // Whole device-path texts, stored one after another; the File(PATH) and
  // FvVol(GUID) spellings of boot-entry listings are read too. Each passes
  // the strict check (CheckPathText) unless Lenient.
  std::vector<std::string> PathTexts{};
  Bytes OptionalData{}; // EncodeUcs2Text makes a kernel command line of a text
  bool Lenient = false;
};

struct BuiltLoadOption {
  Bytes Option{}; // EFI_LOAD_OPTION
  // Lines to show: the disk's notes, and warnings of the strict check
  // ("warning: path text: ...").
  std::vector<std::string> Notes{};
};

// Why a load option cannot be built. Lines come before Message: what the
// disk's reader noted, and for a text the strict check refuses its
// problems, one a line.
struct LoadOptionError : Error {
  std::vector<std::string> Lines{};
};

Result<BuiltLoadOption, LoadOptionError> BuildLoadOption(const NewBootEntry& entry) noexcept;

// Where a new entry goes in the order.
enum class OrderPlace { First, Last, None };

struct CreateOptions {
  LoadOptionKind Kind = LoadOptionKind::Boot;
  // The entry's number; default the lowest one neither present nor in the
  // order (one another writer takes meanwhile is passed over).
  std::optional<std::uint16_t> Number{};
  OrderPlace Place = OrderPlace::First;
  bool Replace = false; // an existing entry of that number
};

// Writes the option (BuildLoadOption's, or any EFI_LOAD_OPTION bytes) as a
// new entry, then the order naming it. description is for the message.
BootResult<BootEntryChanges> CreateBootEntry(VariableStore& store, ByteView option,
                                             std::string_view description,
                                             const CreateOptions& options = {}) noexcept;
// BuildLoadOption, then the above; a refusal of the build is the error.
BootResult<BootEntryChanges> CreateBootEntry(VariableStore& store, const NewBootEntry& entry,
                                             const CreateOptions& options = {}) noexcept;

// Takes the number out of the order (and a BootNext naming it), then removes
// the entry.
BootResult<BootEntryChanges> DeleteBootEntry(VariableStore& store, std::uint16_t number,
                                             LoadOptionKind kind = LoadOptionKind::Boot) noexcept;

// Sets the order: a number twice is refused, and one with no entry unless
// force.
BootResult<BootEntryChanges> SetBootOrder(VariableStore& store,
                                          const std::vector<std::uint16_t>& order,
                                          bool force = false,
                                          LoadOptionKind kind = LoadOptionKind::Boot) noexcept;
// Drops repeated numbers from the order, keeping the first of each.
BootResult<BootEntryChanges> DedupeBootOrder(VariableStore& store,
                                             LoadOptionKind kind = LoadOptionKind::Boot) noexcept;
// Removes the order variable.
BootResult<BootEntryChanges> ClearBootOrder(VariableStore& store,
                                            LoadOptionKind kind = LoadOptionKind::Boot) noexcept;

// Sets BootNext (refused for a number with no entry unless force), or
// removes it.
BootResult<BootEntryChanges> SetBootNext(VariableStore& store, std::uint16_t number,
                                         bool force = false) noexcept;
BootResult<BootEntryChanges> ClearBootNext(VariableStore& store) noexcept;

// Sets Timeout in seconds (65535: the menu waits indefinitely), or removes it.
BootResult<BootEntryChanges> SetBootTimeout(VariableStore& store, std::uint16_t seconds) noexcept;
BootResult<BootEntryChanges> ClearBootTimeout(VariableStore& store) noexcept;

// Sets or clears the entry's active bit.
BootResult<BootEntryChanges>
SetBootEntryActive(VariableStore& store, std::uint16_t number, bool active,
                   LoadOptionKind kind = LoadOptionKind::Boot) noexcept;

// On a running system whose U-Boot lets variables change at run time:
// writes U-Boot's variable file (file, else ubootefi.var on the mounted EFI
// system partition: of the FAT mounts those udev recorded with the ESP's
// partition type, else those it has no record of, and of them the only one,
// else the one at /efi, /boot/efi or /boot) from the firmware's VarToFile in
// efivars, after checking it whole, so
// that the changes last past the next start. A firmware without VarToFile
// keeps its variables itself: a note says so and nothing is written. The
// file is replaced through a temporary file beside it, under the lock of
// its directory; a VariableStore of that directory or file that this
// program holds locked makes the call wait for it, so close it first.
BootResult<BootEntryChanges>
PersistUbootVariables(std::string_view efivars = "/sys/firmware/efi/efivars",
                      std::optional<std::string> file = std::nullopt) noexcept;

} // namespace qev
