#include "tools/devpath/disk/DiskEntry.h"

#include <string_view>

#include "tools/devpath/disk/DiskDevice.h"
#include "tools/devpath/disk/NvmeIdentify.h"
#include "tools/devpath/disk/PartitionTable.h"
#include "tools/devpath/disk/SysfsHardwarePath.h"

namespace devpath_disk {

namespace {

constexpr const char* DefaultSysfs = "/sys";

// Where Linux commonly mounts the EFI system partition; a loader given with
// one of them is suggested without it.
constexpr std::string_view EspMountPoints[] = {"/boot/efi/", "/efi/", "/boot/"};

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

constexpr devpath_tool::OptionSpec DiskOptionSpecs[] = {
    {"--disk", "a device or image file"},
    {"--part", "a partition number"},
    {"--loader", "a path"},
    {"--sector-size", "a number of bytes"},
    {"--full-path"},
    {"--allow-short"},
    {"--sysfs", "a directory"},
};

} // namespace

std::span<const devpath_tool::OptionSpec> DiskOptions() {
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

std::string LoaderProblem(const std::string& loader) {
  if (loader.find('/') != std::string::npos) {
    std::string_view tail = loader;
    for (const std::string_view mount : EspMountPoints) {
      if (tail.substr(0, mount.size()) == mount && tail.size() > mount.size()) {
        tail.remove_prefix(mount.size() - 1);
        break;
      }
    }
    std::string suggestion(tail);
    for (char& c : suggestion) {
      c = c == '/' ? '\\' : c;
    }
    if (suggestion.front() != '\\') {
      suggestion.insert(0, 1, '\\');
    }
    return "--loader " + loader +
           " uses '/': write the file's path on the partition, from its root and with '\\', "
           "quoted for the shell (--loader '" +
           suggestion + "')";
  }
  if (loader.empty() || loader.front() != '\\') {
    return "--loader " + loader + " is not absolute: start it at the partition's root with '\\'";
  }
  if (loader.back() == '\\') {
    return "--loader " + loader + " ends with '\\': name the loader file, not a directory";
  }
  if (loader.find_first_of("(),") != std::string::npos) {
    return "--loader " + loader + ": a path text cannot hold '(', ')' or ',' in a file name";
  }
  return "";
}

bool DiskPathText(const DiskEntryOptions& options, std::string* text,
                  std::vector<std::string>* notes, std::string* error) {
  const std::string loaderProblem = LoaderProblem(*options.Loader);
  if (!loaderProblem.empty()) {
    *error = loaderProblem;
    return false;
  }
  DiskDevice device;
  if (!device.Open(*options.Disk, options.SectorSize, error)) {
    return false;
  }
  const std::string sysfs = options.Sysfs.value_or(DefaultSysfs);
  if (device.IsBlockDevice()) {
    *error = PartitionDeviceProblem(sysfs, device.DeviceNumber());
    if (!error->empty()) {
      return false;
    }
  }
  const PartitionLookup lookup = FindPartition(device.Sectors(), *options.Part);
  for (const std::string& warning : lookup.Warnings) {
    notes->push_back("warning: " + *options.Disk + ": " + warning);
  }
  if (!lookup.Partition) {
    *error = *options.Disk + ": " + lookup.Error;
    return false;
  }
  std::string hardware;
  if (options.FullPath) {
    HardwarePath path;
    if (!device.IsBlockDevice()) {
      path.Error = *options.Disk + " is an image file, not a block device";
    } else {
      path = HardwarePathOf(sysfs, device.DeviceNumber(),
                            [&] { return ReadNvmeIdentity(device.Descriptor(), *options.Disk); });
    }
    for (const std::string& warning : path.Warnings) {
      notes->push_back("warning: --full-path: " + warning);
    }
    if (!path.Error.empty() && !options.AllowShort) {
      *error = "--full-path: " + path.Error + " (--allow-short writes the short HD() form)";
      return false;
    }
    if (!path.Error.empty()) {
      notes->push_back("warning: --full-path: " + path.Error + "; writing the short HD() form");
    }
    hardware = path.Error.empty() ? path.Text + "/" : "";
  }
  *text = hardware + HardDriveText(*lookup.Partition) + "/" + *options.Loader;
  notes->push_back("device path: " + *text);
  return true;
}

} // namespace devpath_disk
