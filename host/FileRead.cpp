/*
 * Opens regular files and reads descriptors in chunks up to a limit. A caller gets a descriptor
 * from OpenRegularFile, passes it to ReadToEnd and still has to close it, as ReadToEnd leaves it
 * open.
 */
#include "host/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

constexpr std::size_t ReadChunk = 64 * 1024;

} // namespace

const char* DescribeFileKind(mode_t mode) {
  if (S_ISLNK(mode)) {
    return "a symbolic link";
  } else if (S_ISDIR(mode)) {
    return "a directory";
  } else if (S_ISFIFO(mode)) {
    return "a FIFO";
  } else if (S_ISCHR(mode)) {
    return "a character device";
  } else if (S_ISBLK(mode)) {
    return "a block device";
  } else if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "not a regular file";
}

int OpenRegularFile(const char* path, mode_t* mode) {
  struct stat status {};
  if (stat(path, &status) != 0) {
    return -1;
  }
  if (S_ISREG(status.st_mode)) {
    // O_NONBLOCK keeps this open from waiting for a writer if a FIFO took the path after the stat.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      return -1;
    }
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
      return fd;
    }
    close(fd);
  }
  *mode = status.st_mode;
  // Set after close, which may change errno itself.
  errno = EINVAL;
  return -1;
}

ReadFault ReadToEnd(int fd, std::size_t limit, std::vector<unsigned char>* data) {
  data->clear();
  while (true) {
    const std::size_t used = data->size();
    data->resize(used + ReadChunk);
    ssize_t got;
    do {
      got = read(fd, data->data() + used, ReadChunk);
    } while (got < 0 && errno == EINTR);
    data->resize(used + static_cast<std::size_t>(got < 0 ? 0 : got));
    if (got < 0) {
      return ReadFault::System;
    }
    if (got == 0) {
      return ReadFault::None;
    }
    // Checked after each chunk, so the data can pass the limit by up to 64 KiB; a file of exactly
    // limit bytes still reads as None.
    if (data->size() > limit) {
      return ReadFault::TooLarge;
    }
  }
}

} // namespace host
