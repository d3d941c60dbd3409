#include "tools/devpath/boot/BootVariables.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "host/TextCodec.h"
#include "tools/devpath/InputFiles.h"

namespace devpath_boot {

namespace {

constexpr unsigned long EfivarfsMagic = 0xDE5E81E4;
constexpr size_t AttributeSize = 4;

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// Closes a descriptor when the scope ends.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  int Get() const { return fd_; }
  // Closes now; false (errno set) when close reports a failure.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

private:
  int fd_;
};

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Clears the immutable flag efivarfs puts on a file, and sets it again when
// the scope ends. An absent file or a file system without flags is left be.
class ImmutableFlagLift {
public:
  explicit ImmutableFlagLift(const std::string& path) : path_(path) {}
  ImmutableFlagLift(const ImmutableFlagLift&) = delete;
  ImmutableFlagLift& operator=(const ImmutableFlagLift&) = delete;
  ~ImmutableFlagLift() {
    if (lifted_) {
      SetFlags(flags_);
    }
  }
  bool Lift(std::string* error) {
    FileDescriptor fd(open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
      return errno == ENOENT || (*error = SystemError("cannot open " + path_), false);
    }
    if (ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags_) != 0 || (flags_ & FS_IMMUTABLE_FL) == 0) {
      return true;
    }
    int cleared = flags_ & ~FS_IMMUTABLE_FL;
    if (ioctl(fd.Get(), FS_IOC_SETFLAGS, &cleared) != 0) {
      *error = SystemError("cannot clear the immutable flag of " + path_);
      return false;
    }
    lifted_ = true;
    return true;
  }
  // After a removal there is nothing to restore.
  void Forget() { lifted_ = false; }

private:
  void SetFlags(int flags) {
    FileDescriptor fd(open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() >= 0) {
      ioctl(fd.Get(), FS_IOC_SETFLAGS, &flags);
    }
  }

  std::string path_;
  int flags_ = 0;
  bool lifted_ = false;
};

bool WriteEfivarfsFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                       std::string* error) {
  ImmutableFlagLift lift(path);
  if (!lift.Lift(error)) {
    return false;
  }
  FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  if (fd.Get() < 0) {
    *error = SystemError("cannot open " + path + " for writing");
    return false;
  }
  // efivarfs takes the whole variable from a single write().
  const ssize_t n = write(fd.Get(), bytes.data(), bytes.size());
  if (n != static_cast<ssize_t>(bytes.size())) {
    *error = n < 0 ? SystemError("cannot write " + path)
                   : "short write to " + path + " (" + std::to_string(n) + " of " +
                         std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  if (!fd.Close()) {
    *error = SystemError("cannot write " + path);
    return false;
  }
  return true;
}

bool WritePlainFile(const std::string& directory, const std::string& path,
                    const std::vector<std::uint8_t>& bytes, std::string* error) {
  std::string temporary = directory + "/.devpath-boot-XXXXXX";
  FileDescriptor fd(mkstemp(temporary.data()));
  if (fd.Get() < 0) {
    *error = SystemError("cannot create a temporary file in " + directory);
    return false;
  }
  const bool written = fchmod(fd.Get(), 0644) == 0 && WriteAll(fd.Get(), bytes) &&
                       fsync(fd.Get()) == 0 && fd.Close();
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    *error = SystemError((written ? "cannot rename a temporary file to " : "cannot write ") + path);
    unlink(temporary.c_str());
    return false;
  }
  // The rename lasts once the directory is on disk too.
  FileDescriptor dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0 || fsync(dir.Get()) != 0) {
    *error = SystemError("wrote " + path + " but cannot flush " + directory);
    return false;
  }
  return true;
}

bool IsUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

bool WriteRegularFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error) {
  FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.Get() < 0 || !WriteAll(fd.Get(), bytes) || !fd.Close()) {
    *error = SystemError("cannot write " + path);
    return false;
  }
  return true;
}

bool IsLoadOptionVariableFileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::string suffix = std::string("-") + GlobalVariableGuidName;
  for (const std::string_view prefix : {"Boot", "Driver", "SysPrep"}) {
    if (name.size() != prefix.size() + 4 + suffix.size() ||
        name.substr(0, prefix.size()) != prefix) {
      continue;
    }
    const std::string_view digits = name.substr(prefix.size(), 4);
    const std::string_view guid = name.substr(prefix.size() + 4);
    bool upperHex = true;
    for (const char c : digits) {
      upperHex &= IsUpperHex(c);
    }
    bool guidMatches = true;
    for (size_t i = 0; i < guid.size(); ++i) {
      guidMatches &= std::tolower(static_cast<unsigned char>(guid[i])) == suffix[i];
    }
    if (upperHex && guidMatches) {
      return true;
    }
  }
  return false;
}

std::string OptionNumberText(std::uint16_t number) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i) {
    text[static_cast<size_t>(i)] = digits[number & 0xF];
    number = static_cast<std::uint16_t>(number >> 4);
  }
  return text;
}

bool ParseOptionNumber(std::string_view text, std::uint16_t* number) {
  // Four digits at most keep value within 0xFFFF, so the narrowing below loses nothing.
  if (text.empty() || text.size() > 4) {
    return false;
  }
  unsigned value = 0;
  for (const char c : text) {
    const int digit = host::HexDigitValue(c);
    if (digit < 0) {
      return false;
    }
    value = value * 16 + static_cast<unsigned>(digit);
  }
  *number = static_cast<std::uint16_t>(value);
  return true;
}

bool DecodeNumberList(const std::vector<std::uint8_t>& data, std::vector<std::uint16_t>* numbers) {
  // An odd length is refused before the clear, so *numbers keeps its old content then. The bytes
  // 01 00 03 00 give 1 and 3, and empty data gives an empty list.
  if (data.size() % 2 != 0) {
    return false;
  }
  numbers->clear();
  for (size_t i = 0; i < data.size(); i += 2) {
    numbers->push_back(static_cast<std::uint16_t>(data[i] | (data[i + 1] << 8)));
  }
  return true;
}

std::vector<std::uint8_t> VariableFileBytes(const Variable& variable) {
  std::vector<std::uint8_t> bytes(AttributeSize + variable.Data.size());
  for (size_t i = 0; i < AttributeSize; ++i) {
    bytes[i] = static_cast<std::uint8_t>(variable.Attributes >> (8 * i));
  }
  std::copy(variable.Data.begin(), variable.Data.end(), bytes.begin() + AttributeSize);
  return bytes;
}

std::vector<std::uint8_t> EncodeNumberList(const std::vector<std::uint16_t>& numbers) {
  std::vector<std::uint8_t> data;
  for (const std::uint16_t number : numbers) {
    data.push_back(static_cast<std::uint8_t>(number & 0xFF));
    data.push_back(static_cast<std::uint8_t>(number >> 8));
  }
  return data;
}

bool VariableDirectory::Open(const std::string& directory, std::string* error) {
  struct stat status;
  if (stat(directory.c_str(), &status) != 0) {
    *error = SystemError("cannot open variable directory " + directory);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    *error = "variable directory " + directory + " is not a directory";
    return false;
  }
  struct statfs fileSystem;
  directory_ = directory;
  efivarfs_ = statfs(directory.c_str(), &fileSystem) == 0 &&
              static_cast<unsigned long>(fileSystem.f_type) == EfivarfsMagic;
  return true;
}

std::string VariableDirectory::FilePath(const std::string& name) const {
  return directory_ + "/" + name + "-" + GlobalVariableGuidName;
}

bool VariableDirectory::Names(std::vector<std::string>* names, std::string* error) const {
  names->clear();
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory_.c_str()), closedir);
  if (!dir) {
    *error = SystemError("cannot list " + directory_);
    return false;
  }
  const std::string suffix = std::string("-") + GlobalVariableGuidName;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
      names->emplace_back(name.substr(0, name.size() - suffix.size()));
    }
  }
  return true;
}

std::optional<Variable> VariableDirectory::Read(const std::string& name, std::string* error) const {
  error->clear();
  const std::string path = FilePath(name);
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 && errno == ENOENT) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  if (!devpath_tool::ReadRegularFile(path, &bytes, error)) {
    return std::nullopt;
  }
  if (bytes.size() < AttributeSize) {
    *error = "file of " + std::to_string(bytes.size()) +
             " bytes, shorter than the 4-byte attribute word";
    return std::nullopt;
  }
  Variable variable;
  variable.Attributes = static_cast<std::uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                                   (static_cast<std::uint32_t>(bytes[3]) << 24));
  variable.Data.assign(bytes.begin() + AttributeSize, bytes.end());
  return variable;
}

bool VariableDirectory::CountChange(std::string* error) {
  if (++changes_ == failChange_) {
    *error = "injected failure of change " + std::to_string(changes_);
    return false;
  }
  return true;
}

bool VariableDirectory::Write(const std::string& name, const Variable& variable,
                              std::string* error) {
  if (!CountChange(error)) {
    return false;
  }
  const std::string path = FilePath(name);
  const std::vector<std::uint8_t> bytes = VariableFileBytes(variable);
  return efivarfs_ ? WriteEfivarfsFile(path, bytes, error)
                   : WritePlainFile(directory_, path, bytes, error);
}

bool VariableDirectory::Remove(const std::string& name, std::string* error) {
  if (!CountChange(error)) {
    return false;
  }
  const std::string path = FilePath(name);
  ImmutableFlagLift lift(path);
  if (efivarfs_ && !lift.Lift(error)) {
    return false;
  }
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    *error = SystemError("cannot remove " + path);
    return false;
  }
  lift.Forget();
  return true;
}

} // namespace devpath_boot
