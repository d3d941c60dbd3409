// A block device or a disk image file opened read-only as a Disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/disk/PartitionTable.h"

namespace devpath_disk {

class DiskDevice {
public:
  DiskDevice() = default;
  DiskDevice(const DiskDevice&) = delete;
  DiskDevice& operator=(const DiskDevice&) = delete;
  ~DiskDevice();

  // Opens path read-only. The sector size is sectorSize when given, else
  // the device's logical block size, or 512 for an image file. False with
  // *error for anything but a block device or a regular file.
  bool Open(const std::string& path, std::optional<std::uint32_t> sectorSize, std::string* error);

  // Reads through this object, which must outlive the Disk.
  const Disk& Sectors() const { return disk_; }
  bool IsBlockDevice() const { return blockDevice_; }
  // The device number of a block device ("254:0"), as /sys/dev/block names it.
  const std::string& DeviceNumber() const { return deviceNumber_; }
  // The open device, for the ioctls that ask it more.
  int Descriptor() const { return fd_; }

private:
  int fd_ = -1;
  bool blockDevice_ = false;
  std::string path_;
  std::string deviceNumber_;
  Disk disk_;
};

// Whether text is a sector size this tool accepts (a power of two from 512
// to 65536), and its value.
bool ParseSectorSize(const std::string& text, std::uint32_t* size);

} // namespace devpath_disk
