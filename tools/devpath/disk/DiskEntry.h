// The device path of a boot entry made from a disk: the partition's
// hard-drive node read from the disk's partition table, the loader's file
// path after it, and with --full-path the hardware path from sysfs before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Takes --disk, --part, --loader, --sector-size, --full-path, --allow-short
// or --sysfs at argv[*i] (moving *i past a value). False when argv[*i] is
// none of them; sets *usage when it is one but malformed.
bool TakeDiskOption(int argc, char** argv, int* i, DiskEntryOptions* options, std::string* usage);

// What is wrong with the combination of the options, or "".
std::string DiskOptionsUsage(const DiskEntryOptions& options);

// The path text: [hardware path/]HD(...)/\loader. False with *error (one
// line, nothing to be written); *notes gets what the user should read
// either way (the path built, warnings about the disk).
bool DiskPathText(const DiskEntryOptions& options, std::string* text,
                  std::vector<std::string>* notes, std::string* error);

// "" when loader is a file path the entry can hold (absolute, with '\'
// separators, naming a file); else why not and how to write it.
std::string LoaderProblem(const std::string& loader);

} // namespace devpath_disk
