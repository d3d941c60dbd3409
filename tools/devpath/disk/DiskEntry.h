// The options of boot create that make the first path from a disk (the
// library's qev::DiskEntryPath): --disk, --part, --loader, --sector-size,
// --full-path, --allow-short, --sysfs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devpath/Options.h"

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

// Takes the value of one of the options of an entry from a disk (--disk,
// --part, --loader, --sector-size, --full-path, --allow-short, --sysfs; the
// rows of devpath's option table) into *options; returns "" or the usage
// error, which names the option.
std::string TakeDiskOption(devpath_tool::OptionId option, std::string_view value,
                           DiskEntryOptions* options);

// What is wrong with the combination of the options, or "".
std::string DiskOptionsUsage(const DiskEntryOptions& options);

} // namespace devpath_disk
