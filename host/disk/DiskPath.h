// The device path of a boot entry on a disk: the partition's hard-drive node
// read from the disk's partition table, the loader's file path after it,
// and, asked for, the hardware path from sysfs before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace devpath_disk {

inline constexpr const char* DefaultSysfsRoot = "/sys";

struct DiskPathRequest {
  std::string Disk;       // a block device or a disk image file
  std::uint32_t Part = 0; // from 1; logical MBR partitions from 5
  std::string Loader;     // the file on the partition: \EFI\debian\shimx64.efi
  // Instead of the device's logical block size (512 for an image file).
  std::optional<std::uint32_t> SectorSize;
  bool FullPath = false;   // the hardware path from sysfs first
  bool AllowShort = false; // with FullPath: the short form where sysfs cannot describe it
  std::string Sysfs = DefaultSysfsRoot;
};

// The path text: [hardware path/]HD(...)/\loader. False with *error (one
// line, nothing to be written); *notes gets what the user should read
// either way (the path built, warnings about the disk).
bool DiskPathText(const DiskPathRequest& request, std::string* text,
                  std::vector<std::string>* notes, std::string* error);

// "" when loader is a file path the entry can hold (absolute, with '\'
// separators, naming a file); else why not and how to write it.
std::string LoaderProblem(const std::string& loader);

} // namespace devpath_disk
