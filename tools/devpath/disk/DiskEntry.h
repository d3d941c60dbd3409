// The device path of a boot entry made from a disk: the partition's
// hard-drive node read from the disk's partition table, the loader's file
// path after it, and with --full-path the hardware path from sysfs before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/disk/DiskPath.h"
#include "tools/devpath/OptionReader.h"

namespace devpath_disk {

struct DiskEntryOptions {
  std::optional<std::string> Disk;
  std::optional<std::uint32_t> Part;
  std::optional<std::string> Loader;
  std::optional<std::uint32_t> SectorSize;
  bool FullPath = false;
  bool AllowShort = false;
  std::optional<std::string> Sysfs;
};

// The options of an entry from a disk (--disk, --part, --loader,
// --sector-size, --full-path, --allow-short, --sysfs) as devpath's option
// reader reads them.
std::span<const devpath_tool::OptionSpec> DiskOptions();

// Takes the value of DiskOptions()[index] into *options; returns "" or the
// usage error, which names the option.
std::string TakeDiskOption(std::size_t index, std::string_view value, DiskEntryOptions* options);

// What is wrong with the combination of the options, or "".
std::string DiskOptionsUsage(const DiskEntryOptions& options);

// The path text: [hardware path/]HD(...)/\loader. False with *error (one
// line, nothing to be written); *notes gets what the user should read
// either way (the path built, warnings about the disk).
bool DiskPathText(const DiskEntryOptions& options, std::string* text,
                  std::vector<std::string>* notes, std::string* error);

} // namespace devpath_disk
