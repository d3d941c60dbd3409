/*
 * Opens a block device or image file read-only and presents it as a Disk: a sector size, a sector
 * count and a callback that reads whole sectors. Open must succeed before the Disk is used,
 * because it fills in all three, and the callback reads through the descriptor that the object
 * keeps until its destructor.
 */
#include "host/disk/DiskDevice.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/FileRead.h"

namespace devpath_disk {

DiskDevice::~DiskDevice() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

bool DiskDevice::Open(const std::string& path, std::optional<std::uint32_t> sectorSize,
                      std::string* error) {
  path_ = path;
  // Non-blocking, so that a FIFO without a writer (or a device that waits
  // for a carrier) does not hold the open; only a block device or a regular
  // file is read, and neither blocks.
  fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  // A failed open skips fstat, so errno still belongs to the call that failed. A descriptor left
  // open by a later failure is closed by the destructor.
  if (fd_ < 0 || fstat(fd_, &status) != 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::uint64_t bytes = 0;
  std::uint32_t blockSize = 512;
  if (S_ISBLK(status.st_mode)) {
    int logical = 0;
    if (ioctl(fd_, BLKGETSIZE64, &bytes) != 0 || ioctl(fd_, BLKSSZGET, &logical) != 0) {
      *error = path + ": cannot read the device's size: " + std::strerror(errno);
      return false;
    }
    blockDevice_ = true;
    blockSize = static_cast<std::uint32_t>(logical);
    deviceNumber_ =
        std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev));
  } else if (S_ISREG(status.st_mode)) {
    bytes = static_cast<std::uint64_t>(status.st_size);
  } else {
    *error = path + ": is " + host::DescribeFileKind(status.st_mode) +
             ", neither a block device nor a disk image file";
    return false;
  }
  disk_.SectorSize = sectorSize.value_or(blockSize);
  if (disk_.SectorSize == 0) {
    *error = path + ": the device reports a sector size of 0";
    return false;
  }
  // The division drops a partial last sector: an image of 1000000 bytes at 512 gives 1953 sectors
  // and leaves out 64 bytes.
  disk_.SectorCount = bytes / disk_.SectorSize;
  disk_.Read = [this](std::uint64_t lba, std::uint64_t count, std::uint8_t* out,
                      std::string* readError) {
    const std::uint64_t size = count * disk_.SectorSize;
    std::uint64_t done = 0;
    // pread may return less than was asked, so each pass continues at done until the whole range
    // is filled.
    while (done < size) {
      const ssize_t got = pread(fd_, out + done, static_cast<size_t>(size - done),
                                static_cast<off_t>(lba * disk_.SectorSize + done));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      // Zero means end of file and sets no errno, hence the fixed text for it.
      if (got <= 0) {
        *readError = path_ + ": cannot read LBA " + std::to_string(lba) + ": " +
                     (got < 0 ? std::strerror(errno) : "the file ends early");
        return false;
      }
      done += static_cast<std::uint64_t>(got);
    }
    return true;
  };
  return true;
}

bool ParseSectorSize(const std::string& text, std::uint32_t* size) {
  std::uint32_t value = 0;
  for (const char c : text) {
    // Testing value before it grows keeps it at 655369 or less, so a long digit string cannot wrap
    // round to an accepted size.
    if (c < '0' || c > '9' || value > 65536) {
      return false;
    }
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  const bool powerOfTwo = value != 0 && (value & (value - 1)) == 0;
  *size = value;
  return !text.empty() && powerOfTwo && value >= 512 && value <= 65536;
}

} // namespace devpath_disk
