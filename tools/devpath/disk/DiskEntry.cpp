/*
 * Checks and stores the options from which boot create makes a path from a disk. TakeDiskOption
 * judges one value by itself, and DiskOptionsUsage judges the filled struct as a whole, so the
 * options can come in any order. Both return the usage error as text, or an empty string when
 * nothing is wrong.
 */
#include "tools/devpath/disk/DiskEntry.h"

#include <string_view>

#include "host/disk/DiskDevice.h"

namespace devpath_disk {

namespace {

bool ParsePartitionNumber(std::string_view text, std::uint32_t* number) {
  std::uint64_t value = 0;
  for (const char c : text) {
    // The bound is tested before each multiplication, so value cannot overflow its 64 bits.
    // "4294967296" still passes the loop and is refused by the range test at the end, after
    // *number has been written, so a caller must look at the result first.
    if (c < '0' || c > '9' || value > 0xFFFFFFFF) {
      return false;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *number = static_cast<std::uint32_t>(value);
  return !text.empty() && value >= 1 && value <= 0xFFFFFFFF;
}

} // namespace

std::string TakeDiskOption(devpath_tool::OptionId option, std::string_view value,
                           DiskEntryOptions* options) {
  using devpath_tool::OptionId;
  std::uint32_t number = 0;
  switch (option) {
  case OptionId::Disk:
    options->Disk = value;
    break;
  case OptionId::Loader:
    options->Loader = value;
    break;
  case OptionId::Sysfs:
    options->Sysfs = value;
    break;
  case OptionId::FullPath:
    options->FullPath = true;
    break;
  case OptionId::AllowShort:
    options->AllowShort = true;
    break;
  case OptionId::Part:
    if (!ParsePartitionNumber(value, &number)) {
      return "--part takes a partition number from 1 (logical MBR partitions from 5)";
    }
    // Stored only after the parse succeeded, so a refused value leaves the earlier setting.
    options->Part = number;
    break;
  case OptionId::SectorSize:
    if (!ParseSectorSize(std::string(value), &number)) {
      return "--sector-size takes a power of two from 512 to 65536";
    }
    options->SectorSize = number;
    break;
  default:
    // Only create's reader hands over an option, one of its rows.
    return "boot create does not take this option";
  }
  return "";
}

std::string DiskOptionsUsage(const DiskEntryOptions& options) {
  if (!options.Disk) {
    const bool any = options.Part || options.Loader || options.SectorSize || options.FullPath ||
                     options.AllowShort || options.Sysfs;
    return any ? "--part, --loader, --sector-size, --full-path, --allow-short and --sysfs need "
                 "--disk DEV"
               : "";
  }
  if (!options.Part || !options.Loader) {
    return "--disk DEV needs --part N and --loader PATH";
  }
  if (!options.FullPath && (options.AllowShort || options.Sysfs)) {
    return "--allow-short and --sysfs need --full-path";
  }
  return "";
}

} // namespace devpath_disk
