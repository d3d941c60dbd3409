// Reading whole files for the host tools: bounded, retrying interrupted
// reads, and naming what a file is when it is not a regular file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace host {

// What a file of this mode is, for a message: "a directory", "a FIFO", "a
// symbolic link", ...; "not a regular file" for any other kind.
const char* DescribeFileKind(mode_t mode);

// Opens path read-only and non-blocking when it is a regular file, and
// checks it again once open, so that neither a device (opening one can act
// on it) nor a FIFO put in its place meanwhile is opened or read. The
// descriptor (close-on-exec), or -1 with errno set: that of stat or open, or
// EINVAL for a file that is not a regular one, with *mode its kind.
int OpenRegularFile(const char* path, mode_t* mode);

enum class ReadFault { None, System, TooLarge };

// Reads fd to its end into *data. System (errno set) on a read error,
// TooLarge as soon as more than limit bytes arrived; *data then holds what
// was read.
ReadFault ReadToEnd(int fd, std::size_t limit, std::vector<unsigned char>* data);

} // namespace host
