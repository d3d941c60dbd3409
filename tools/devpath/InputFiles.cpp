#include "tools/devpath/InputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "host/FileRead.h"
#include "host/TextCodec.h"

namespace devpath_tool {

namespace {

constexpr size_t ReadChunk = 64 * 1024;

// read() that retries an interrupted call; the count read, 0 at the end, or
// -1 with errno set.
ssize_t ReadSome(int fd, void* into, size_t count) {
  ssize_t got;
  do {
    got = read(fd, into, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

// Reads fd to its end, at most InputLimit bytes. name labels the error.
bool ReadAll(int fd, const std::string& name, std::vector<unsigned char>* data,
             std::string* error) {
  switch (host::ReadToEnd(fd, InputLimit, data)) {
  case host::ReadFault::None:
    return true;
  case host::ReadFault::System:
    *error = name + ": read error: " + std::strerror(errno);
    return false;
  case host::ReadFault::TooLarge:
    break;
  }
  *error = name + ": more than " + InputLimitText + ", the most devpath reads as one input";
  return false;
}

// ReadRegularFile; *notRegular tells a file that is not a regular file.
bool ReadFile(const std::string& path, std::vector<unsigned char>* data, std::string* error,
              bool* notRegular) {
  *notRegular = false;
  const std::string name = host::EscapeForMessage(path, std::string::npos);
  // Non-blocking, so that opening a FIFO without a writer does not wait; a
  // regular file reads the same either way.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = name + ": cannot open: " + std::strerror(errno);
    return false;
  }
  struct stat status;
  bool good;
  // The open descriptor is examined, not the path, so the file checked is the file read even if
  // the path is replaced meanwhile.
  if (fstat(fd, &status) != 0) {
    *error = name + ": cannot examine: " + std::strerror(errno);
    good = false;
  } else if (!S_ISREG(status.st_mode)) {
    *error = name + ": is " + host::DescribeFileKind(status.st_mode) + ", not a regular file";
    *notRegular = true;
    good = false;
  } else {
    good = ReadAll(fd, name, data, error);
  }
  // Closed only after the error text is built, since close() may change errno.
  close(fd);
  return good;
}

} // namespace

bool ReadRegularFile(const std::string& path, std::vector<unsigned char>* data,
                     std::string* error) {
  bool notRegular;
  return ReadFile(path, data, error, &notRegular);
}

bool ReadInputFile(const std::string& path, std::vector<unsigned char>* data, std::string* error,
                   const char* option) {
  if (path == "-") {
    return ReadAll(STDIN_FILENO, "standard input", data, error);
  }
  bool notRegular;
  if (ReadFile(path, data, error, &notRegular)) {
    return true;
  }
  if (notRegular) {
    *error += std::string(" (give ") + option + " - to read standard input)";
  }
  return false;
}

bool LineReader::Fill() {
  if (ended_) {
    return false;
  }
  // Drops the lines already returned, so the buffer holds only the unfinished one. With start_ 10
  // and scanned_ 25, they become 0 and 15.
  if (start_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    scanned_ -= start_;
    start_ = 0;
  }
  const size_t used = buffer_.size();
  buffer_.resize(used + ReadChunk);
  const ssize_t got = ReadSome(fd_, buffer_.data() + used, ReadChunk);
  buffer_.resize(used + static_cast<size_t>(got < 0 ? 0 : got));
  if (got < 0) {
    error_ = std::string("standard input: read error after line ") + std::to_string(number_) +
             ": " + std::strerror(errno);
    failed_ = true;
  }
  // A read error ends the input too, so no later call reads again; failed_ tells the two apart.
  ended_ = got <= 0;
  return got > 0;
}

LineReader::Result LineReader::Next(std::string* line) {
  while (true) {
    const auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(scanned_);
    const auto newline = std::find(begin, buffer_.end(), '\n');
    scanned_ = static_cast<size_t>(newline - buffer_.begin());
    const size_t length = scanned_ - start_;
    if (skipping_) {
      // The rest of a line too long to take is dropped as it is read, up to
      // its line feed, so that the line after it is read as before.
      skipping_ = newline == buffer_.end();
      start_ = scanned_ = skipping_ ? buffer_.size() : scanned_ + 1;
    } else if (length > InputLimit) {
      error_ = "line " + std::to_string(number_ + 1) + ": longer than " + InputLimitText +
               ", the most devpath reads as one input; skipped";
      skipping_ = true;
      ++number_;
      line->clear();
      return TooLong;
    } else if (newline != buffer_.end()) {
      line->assign(buffer_.data() + start_, length);
      start_ = scanned_ = scanned_ + 1;
      ++number_;
      return Line;
    }
    if (skipping_ || newline == buffer_.end()) {
      if (Fill()) {
        continue;
      }
      if (failed_) {
        return Failed;
      }
      if (skipping_ || start_ == buffer_.size()) {
        skipping_ = false;
        return End;
      }
      line->assign(buffer_.data() + start_, buffer_.size() - start_);
      start_ = scanned_ = buffer_.size();
      ++number_;
      return Line;
    }
  }
}

bool ConvertEach(const std::vector<std::string_view>& arguments,
                 const std::function<bool(std::string_view input, const std::string& label,
                                          InputKind kind)>& convert) {
  bool allGood = true;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string label =
        arguments.size() == 1 ? std::string() : "argument " + std::to_string(i + 1) + ": ";
    allGood &= convert(arguments[i], label, InputKind::Argument);
    if (!std::cout) {
      return false;
    }
  }
  if (!arguments.empty()) {
    return allGood;
  }
  LineReader lines(STDIN_FILENO);
  std::string line;
  LineReader::Result next;
  // A reader of the output that has gone ends the run: nothing more would be
  // seen, and an endless input would otherwise be read for nothing.
  while ((next = lines.Next(&line)) != LineReader::End && next != LineReader::Failed && std::cout) {
    const std::string label = "line " + std::to_string(lines.LineNumber()) + ": ";
    if (next == LineReader::TooLong) {
      std::cerr << "devpath: " << lines.Error() << "\n";
    }
    // A line that fails prints the mark, so that output line N belongs to
    // input line N.
    if (next == LineReader::TooLong || !convert(line, label, InputKind::Line)) {
      std::cout << FailedLineMark << "\n";
      allGood = false;
    }
  }
  if (next == LineReader::Failed) {
    std::cerr << "devpath: " << lines.Error() << "\n";
    return false;
  }
  return allGood;
}

} // namespace devpath_tool
