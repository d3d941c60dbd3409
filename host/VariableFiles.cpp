#include "host/VariableFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "host/FileRead.h"

namespace host {

namespace {

constexpr unsigned long EfivarfsMagic = 0xDE5E81E4;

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
    FileDescriptor fd(open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
      return errno == ENOENT || errno == ELOOP ||
             (*error = SystemError("cannot open " + path_), false);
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
    FileDescriptor fd(open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() >= 0) {
      ioctl(fd.Get(), FS_IOC_SETFLAGS, &flags);
    }
  }

  std::string path_;
  int flags_ = 0;
  bool lifted_ = false;
};

// True for a name mkstemp() made from VariableTemporaryPrefix + "XXXXXX".
bool IsTemporaryName(std::string_view name) {
  const std::string_view prefix = VariableTemporaryPrefix;
  return name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix;
}

bool NotNewer(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

} // namespace

std::vector<std::uint8_t> EncodeVariableFile(const Variable& variable) {
  std::vector<std::uint8_t> bytes(VariableAttributeSize + variable.Data.size());
  for (size_t i = 0; i < VariableAttributeSize; ++i) {
    bytes[i] = static_cast<std::uint8_t>(variable.Attributes >> (8 * i));
  }
  std::copy(variable.Data.begin(), variable.Data.end(), bytes.begin() + VariableAttributeSize);
  return bytes;
}

bool DecodeVariableFile(const std::vector<std::uint8_t>& bytes, Variable* variable) {
  if (bytes.size() < VariableAttributeSize) {
    return false;
  }
  variable->Attributes = static_cast<std::uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                                    (static_cast<std::uint32_t>(bytes[3]) << 24));
  variable->Data.assign(bytes.begin() + VariableAttributeSize, bytes.end());
  return true;
}

bool IsEfivarfs(const std::string& path) {
  struct statfs fileSystem;
  return statfs(path.c_str(), &fileSystem) == 0 &&
         static_cast<unsigned long>(fileSystem.f_type) == EfivarfsMagic;
}

bool WriteRegularFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error) {
  FileDescriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.Get() < 0 || !WriteAll(fd.Get(), bytes) || !fd.Close()) {
    *error = SystemError("cannot write " + path);
    return false;
  }
  return true;
}

VariableDirectory::~VariableDirectory() {
  if (lockFd_ >= 0 && lockFd_ != directoryFd_) {
    close(lockFd_);
  }
  if (directoryFd_ >= 0) {
    close(directoryFd_);
  }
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
  // A directory one may search but not read still has variables to read.
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {
    fd = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    *error = SystemError("cannot open variable directory " + directory);
    return false;
  }
  if (directoryFd_ >= 0) {
    close(directoryFd_);
  }
  directoryFd_ = fd;
  struct statfs fileSystem;
  directory_ = directory;
  efivarfs_ = fstatfs(fd, &fileSystem) == 0 &&
              static_cast<unsigned long>(fileSystem.f_type) == EfivarfsMagic;
  return true;
}

bool VariableDirectory::Lock(std::string* error) {
  if (lockFd_ >= 0) {
    return true;
  }
  int fd = directoryFd_;
  if (!efivarfs_) {
    const std::string path = directory_ + "/" + VariableLockFileName;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Another user's lock file locks as well when it can only be read.
    if (fd < 0 && errno == EACCES) {
      fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
      *error = SystemError("cannot open the lock file " + path);
      return false;
    }
  }
  int locked;
  do {
    locked = flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    *error = SystemError("cannot lock " + directory_);
    if (fd != directoryFd_) {
      close(fd);
    }
    return false;
  }
  lockFd_ = fd;
  if (!efivarfs_) {
    RemoveStaleTemporaries();
  }
  return true;
}

void VariableDirectory::RemoveStaleTemporaries() {
  // The lock file's time becomes the time the lock was taken: a temporary
  // file not newer than that was left by a writer that no longer runs.
  struct stat lock;
  if (futimens(lockFd_, nullptr) != 0 || fstat(lockFd_, &lock) != 0) {
    return;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory_.c_str()), closedir);
  if (!dir) {
    return;
  }
  while (const dirent* entry = readdir(dir.get())) {
    struct stat status;
    if (IsTemporaryName(entry->d_name) &&
        fstatat(directoryFd_, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && NotNewer(status.st_mtim, lock.st_mtim)) {
      unlinkat(directoryFd_, entry->d_name, 0);
    }
  }
}

std::string VariableDirectory::FilePath(const std::string& name) const {
  return directory_ + "/" + name + "-" + GlobalVariableGuidName;
}

// An empty file on efivarfs holds no variable: efivarfs makes the file when
// a variable is created and keeps it, empty and impossible to remove, when
// the firmware refuses the write (a full store, say). A variable's own file
// always holds the attribute word.
bool VariableDirectory::IsEfivarfsLeftover(int directoryFd, const char* file) const {
  struct stat status;
  return efivarfs_ && fstatat(directoryFd, file, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(status.st_mode) && status.st_size == 0;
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
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix &&
        !IsEfivarfsLeftover(dirfd(dir.get()), entry->d_name)) {
      names->emplace_back(name.substr(0, name.size() - suffix.size()));
    }
  }
  return true;
}

std::optional<Variable> VariableDirectory::Read(const std::string& name, std::string* error) const {
  error->clear();
  const std::string path = FilePath(name);
  // Non-blocking, so that a FIFO put there does not wait; never through a
  // symbolic link, which could name any file of the machine.
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat status;
  if (fd.Get() < 0) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    const int openError = errno;
    if (lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      *error = path + " is " + DescribeFileKind(status.st_mode) + ", not a variable file";
    } else {
      errno = openError;
      *error = SystemError("cannot open " + path);
    }
    return std::nullopt;
  }
  if (fstat(fd.Get(), &status) != 0) {
    *error = SystemError("cannot read " + path);
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = path + " is " + DescribeFileKind(status.st_mode) + ", not a variable file";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  const ReadFault fault = ReadToEnd(fd.Get(), VariableFileLimit, &bytes);
  if (fault != ReadFault::None) {
    *error = fault == ReadFault::System ? SystemError("cannot read " + path)
                                        : path + ": more than 16 MiB, not a variable file";
    return std::nullopt;
  }
  if (efivarfs_ && bytes.empty()) {
    return std::nullopt;
  }
  Variable variable;
  if (!DecodeVariableFile(bytes, &variable)) {
    *error = "file of " + std::to_string(bytes.size()) +
             " bytes, shorter than the 4-byte attribute word";
    return std::nullopt;
  }
  return variable;
}

bool VariableDirectory::CountChange(std::string* error) {
  if (++changes_ == failChange_) {
    *error = "injected failure of change " + std::to_string(changes_);
    return false;
  }
  return true;
}

void VariableDirectory::Step() {
  ++steps_;
  if (stepHook_ != nullptr) {
    stepHook_(steps_);
  }
}

bool VariableDirectory::WriteEfivarfs(const std::string& path,
                                      const std::vector<std::uint8_t>& bytes, bool exclusive,
                                      bool* exists, std::string* error) {
  ImmutableFlagLift lift(path);
  if (!exclusive && !lift.Lift(error)) {
    return false;
  }
  Step();
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : 0) |
                    (emulatedEfivarfs_ ? O_TRUNC : 0);
  FileDescriptor fd(open(path.c_str(), flags, 0644));
  if (fd.Get() < 0) {
    if (exclusive && errno == EEXIST) {
      *exists = true;
    }
    *error = SystemError("cannot open " + path + " for writing");
    return false;
  }
  // efivarfs takes the whole variable from a single write().
  Step();
  const ssize_t n = write(fd.Get(), bytes.data(), bytes.size());
  const int writeError = errno;
  const bool closed = fd.Close();
  if (n != static_cast<ssize_t>(bytes.size()) || !closed) {
    errno = n < 0 ? writeError : errno;
    *error = n < 0 || !closed ? SystemError("cannot write " + path)
                              : "short write to " + path + " (" + std::to_string(n) + " of " +
                                    std::to_string(bytes.size()) + " bytes)";
    if (exclusive) {
      unlink(path.c_str());
    }
    return false;
  }
  return true;
}

bool VariableDirectory::WritePlain(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                   bool exclusive, bool* exists, std::string* error) {
  std::string temporary = directory_ + "/" + VariableTemporaryPrefix + "XXXXXX";
  Step();
  FileDescriptor fd(mkstemp(temporary.data()));
  if (fd.Get() < 0) {
    *error = SystemError("cannot create a temporary file in " + directory_);
    return false;
  }
  bool written = (Step(), fchmod(fd.Get(), 0644) == 0);
  written = written && (Step(), WriteAll(fd.Get(), bytes));
  written = written && (Step(), fsync(fd.Get()) == 0) && fd.Close();
  if (!written) {
    *error = SystemError("cannot write " + path);
    unlink(temporary.c_str());
    return false;
  }
  // link() makes the name only when it is free; rename() replaces.
  Step();
  if (exclusive ? link(temporary.c_str(), path.c_str()) != 0
                : rename(temporary.c_str(), path.c_str()) != 0) {
    *exists = exclusive && errno == EEXIST;
    *error = SystemError(exclusive ? "cannot create " + path
                                   : "cannot rename a temporary file to " + path);
    unlink(temporary.c_str());
    return false;
  }
  if (exclusive) {
    Step();
    unlink(temporary.c_str());
  }
  // The new name lasts once the directory is on disk too.
  Step();
  if (fsync(directoryFd_) != 0) {
    *error = SystemError("wrote " + path + " but cannot flush " + directory_);
    return false;
  }
  return true;
}

bool VariableDirectory::Write(const std::string& name, const Variable& variable,
                              std::string* error) {
  if (!CountChange(error)) {
    return false;
  }
  bool exists = false;
  const std::string path = FilePath(name);
  const std::vector<std::uint8_t> bytes = EncodeVariableFile(variable);
  return efivarfs_ ? WriteEfivarfs(path, bytes, false, &exists, error)
                   : WritePlain(path, bytes, false, &exists, error);
}

bool VariableDirectory::Create(const std::string& name, const Variable& variable, bool* exists,
                               std::string* error) {
  *exists = false;
  if (!CountChange(error)) {
    return false;
  }
  const std::string path = FilePath(name);
  const std::vector<std::uint8_t> bytes = EncodeVariableFile(variable);
  return efivarfs_ ? WriteEfivarfs(path, bytes, true, exists, error)
                   : WritePlain(path, bytes, true, exists, error);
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
  Step();
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    *error = SystemError("cannot remove " + path);
    return false;
  }
  lift.Forget();
  if (!efivarfs_) {
    Step();
    if (fsync(directoryFd_) != 0) {
      *error = SystemError("removed " + path + " but cannot flush " + directory_);
      return false;
    }
  }
  return true;
}

} // namespace host
