/*
 * Checks the wording for file types and a bounded read to the end of a descriptor, fed through a
 * pipe by a forked child.
 */
#include "host/FileRead.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace host {
namespace {

TEST(FileReadTest, FileKindsAreNamed) {
  const struct {
    mode_t mode;
    std::string kind;
  } cases[] = {
      {S_IFLNK, "a symbolic link"},    {S_IFDIR, "a directory"},    {S_IFIFO, "a FIFO"},
      {S_IFCHR, "a character device"}, {S_IFBLK, "a block device"}, {S_IFSOCK, "a socket"},
      {S_IFREG, "not a regular file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DescribeFileKind(c.mode), c.kind);
  }
}

// Reads up to the limit whole, stops past it, and says a read error.
TEST(FileReadTest, ReadsToTheEndWithinTheLimit) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{70000}}) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const std::vector<unsigned char> bytes(size, 0x5A);
    // 70000 bytes can exceed what a pipe holds, so a write from the reading process itself could
    // block forever.
    const pid_t child = fork();
    if (child == 0) {
      close(pipeFds[0]);
      const bool written =
          size == 0 || write(pipeFds[1], bytes.data(), size) == static_cast<ssize_t>(size);
      _exit(written ? 0 : 1);
    }
    // The parent's own write end must close first, or the read would never see the end of the
    // pipe.
    close(pipeFds[1]);
    // The two old bytes must be gone after a successful read.
    std::vector<unsigned char> data = {1, 2};
    EXPECT_EQ(ReadToEnd(pipeFds[0], 10, &data), size <= 10 ? ReadFault::None : ReadFault::TooLarge)
        << size;
    if (size <= 10) {
      EXPECT_EQ(data, bytes);
    }
    // Closing the read end before waiting releases a child still blocked in its write after
    // TooLarge.
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
  }
  std::vector<unsigned char> data;
  EXPECT_EQ(ReadToEnd(-1, 10, &data), ReadFault::System);
}

} // namespace
} // namespace host
