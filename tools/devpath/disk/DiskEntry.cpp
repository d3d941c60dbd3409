#include "tools/devpath/disk/DiskEntry.h"

#include <string_view>

#include "host/disk/DiskDevice.h"

namespace devpath_disk {

namespace {

bool ParsePartitionNumber(std::string_view text, std::uint32_t* number) {
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || value > 0xFFFFFFFF) {
      return false;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *number = static_cast<std::uint32_t>(value);
  return !text.empty() && value >= 1 && value <= 0xFFFFFFFF;
}

} // namespace

namespace {

enum DiskOption { DiskName, Part, Loader, SectorSize, FullPath, AllowShort, Sysfs };

constexpr tool_options::OptionSpec DiskOptionSpecs[] = {
    {.Name = "--disk",
     .ValueName = "a device or image file",
     .Value = "DEV",
     .Help = "the first path from a block device or image file\n"
             "(with --part and --loader):",
     .CompleteFiles = true},
    {
        .Name = "--part",
        .ValueName = "a partition number",
        .Value = "N",
        .Help = "partition N's HD() node from its GPT or MBR\n"
                "(logical partitions from 5), then",
    },
    {.Name = "--loader",
     .ValueName = "a path",
     .Value = "PATH",
     .Help = "the file PATH on it, written with \\\n"
             "('\\EFI\\BOOT\\BOOTX64.EFI')"},
    {.Name = "--sector-size",
     .ValueName = "a number of bytes",
     .Value = "BYTES",
     .Help = "instead of the device's (512 for an image file)",
     .CompleteWords = [] { return std::string("512 4096"); }},
    {.Name = "--full-path",
     .Help = "the hardware path from sysfs first (PciRoot, Pci,\n"
             "NVMe, Sata, Scsi, USB); refused where sysfs cannot\n"
             "describe a level"},
    {.Name = "--allow-short",
     .Help = "with --full-path: the short HD() form, with a\n"
             "warning, where the hardware path cannot be built"},
    {.Name = "--sysfs",
     .ValueName = "a directory",
     .Value = "ROOT",
     .Help = "the sysfs tree to read (default /sys)",
     .CompleteDirectories = true},
};

} // namespace

std::span<const tool_options::OptionSpec> DiskOptions() {
  return DiskOptionSpecs;
}

std::string TakeDiskOption(std::size_t index, std::string_view value, DiskEntryOptions* options) {
  std::uint32_t number = 0;
  switch (static_cast<DiskOption>(index)) {
  case DiskName:
    options->Disk = value;
    break;
  case Loader:
    options->Loader = value;
    break;
  case Sysfs:
    options->Sysfs = value;
    break;
  case FullPath:
    options->FullPath = true;
    break;
  case AllowShort:
    options->AllowShort = true;
    break;
  case Part:
    if (!ParsePartitionNumber(value, &number)) {
      return "--part takes a partition number from 1 (logical MBR partitions from 5)";
    }
    options->Part = number;
    break;
  case SectorSize:
    if (!ParseSectorSize(std::string(value), &number)) {
      return "--sector-size takes a power of two from 512 to 65536";
    }
    options->SectorSize = number;
    break;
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
