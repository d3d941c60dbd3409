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

enum class ReadFault { None, System, TooLarge };

// Reads fd to its end into *data. System (errno set) on a read error,
// TooLarge as soon as more than limit bytes arrived; *data then holds what
// was read.
ReadFault ReadToEnd(int fd, std::size_t limit, std::vector<unsigned char>* data);

} // namespace host
