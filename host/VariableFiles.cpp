#include "host/VariableFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>
#include <thread>

#include "host/FileRead.h"

namespace host {

namespace {

constexpr unsigned long EfivarfsMagic = 0xDE5E81E4;

// Reads errno, so call it before any cleanup such as unlink() or close() that could overwrite the
// value.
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
    // Cleared before close() so that the destructor does not close the same number again, by then
    // perhaps reused, even when close() reports an error.
    fd_ = -1;
    return close(fd) == 0;
  }

private:
  int fd_;
};

// Loops because write() may take fewer bytes than asked: if 6 of 10 go out, the next call starts
// at offset 6 with 4 left. An interrupted call is retried, and an empty vector succeeds without a
// write.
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
      // An absent file has no flag to lift, and a symbolic link (ELOOP) is left for the caller's
      // next step: WriteEfivarfs refuses it with O_NOFOLLOW, while unlink() removes the link
      // itself.
      return errno == ENOENT || errno == ELOOP ||
             (*error = SystemError("cannot open " + path_), false);
    }
    if (ioctl(fd.Get(), FS_IOC_GETFLAGS, &flags_) != 0 || (flags_ & FS_IMMUTABLE_FL) == 0) {
      return true;
    }
    // Works on a copy, because flags_ must keep the original value for the destructor to restore.
    int cleared = flags_ & ~FS_IMMUTABLE_FL;
    if (ioctl(fd.Get(), FS_IOC_SETFLAGS, &cleared) != 0) {
      *error = SystemError("cannot clear the immutable flag of " + path_);
      return false;
    }
    // Set only after the flag was really cleared, so the destructor leaves files alone that this
    // object did not change.
    lifted_ = true;
    return true;
  }
  // After a removal there is nothing to restore.
  void Forget() { lifted_ = false; }

private:
  void SetFlags(int flags) {
    // Opens the path anew since Lift's descriptor is already closed. A failure here goes
    // unreported, as a destructor has no way to return one.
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
  // The prefix has 14 characters, so only 20-character names match. The lock file's name has a dot
  // where the prefix ends in a hyphen, and so is not taken for a temporary.
  return name.size() == prefix.size() + 6 && name.substr(0, prefix.size()) == prefix;
}

} // namespace

// Shifts the attribute word out byte by byte, which gives the same file on a host of any byte
// order: attributes 7 become 07 00 00 00, followed by the data.
std::vector<std::uint8_t> EncodeVariableFile(const Variable& variable) {
  std::vector<std::uint8_t> bytes(VariableAttributeSize + variable.Data.size());
  for (size_t i = 0; i < VariableAttributeSize; ++i) {
    bytes[i] = static_cast<std::uint8_t>(variable.Attributes >> (8 * i));
  }
  std::copy(variable.Data.begin(), variable.Data.end(), bytes.begin() + VariableAttributeSize);
  return bytes;
}

// A file of exactly 4 bytes is valid and gives empty data. On failure the variable is left
// untouched.
bool DecodeVariableFile(const std::vector<std::uint8_t>& bytes, Variable* variable) {
  if (bytes.size() < VariableAttributeSize) {
    return false;
  }
  // The top byte is widened before its shift, because a value of 0x80 or more moved up 24 bits
  // would not fit a signed int.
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
  // A device or FIFO (--output /dev/stdout) is written in place; a symbolic
  // link is replaced at the file it names.
  std::string target = path;
  struct stat status;
  if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    std::unique_ptr<char, void (*)(void*)> resolved(realpath(path.c_str(), nullptr), std::free);
    target = resolved ? resolved.get() : path;
  }
  if (stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    FileDescriptor fd(open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0 || !WriteAll(fd.Get(), bytes) || !fd.Close()) {
      *error = SystemError("cannot write " + path);
      return false;
    }
    return true;
  }
  // Otherwise a temporary file beside it, flushed and renamed over it: a
  // full disk or a crash leaves the old file whole, never a partial one.
  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string temporary =
      (slash == std::string::npos ? std::string() : directory) + ".devpath-output-XXXXXX";
  FileDescriptor fd(mkstemp(temporary.data()));
  if (fd.Get() < 0) {
    *error =
        SystemError("cannot write " + path + ": cannot create a temporary file in " + directory);
    return false;
  }
  const mode_t mask = umask(0);
  umask(mask);
  // FAT refuses a mode change (EPERM): the file has the mount's mode.
  const bool written = (fchmod(fd.Get(), 0644 & ~mask) == 0 || errno == EPERM) &&
                       WriteAll(fd.Get(), bytes) && fsync(fd.Get()) == 0 && fd.Close() &&
                       rename(temporary.c_str(), target.c_str()) == 0;
  if (!written) {
    *error = SystemError("cannot write " + path);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ReadStoredFile(const std::string& path, std::vector<std::uint8_t>* bytes, bool* absent,
                    std::string* error) {
  *absent = false;
  // Non-blocking, so that a FIFO put there does not wait; never through a
  // symbolic link, which could name any file of the machine.
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat status;
  if (fd.Get() < 0) {
    if (errno == ENOENT) {
      *absent = true;
      return false;
    }
    const int openError = errno;
    if (lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      *error = path + " is " + DescribeFileKind(status.st_mode) + ", not a variable file";
    } else {
      errno = openError;
      *error = SystemError("cannot open " + path);
    }
    return false;
  }
  if (fstat(fd.Get(), &status) != 0) {
    *error = SystemError("cannot read " + path);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *error = path + " is " + DescribeFileKind(status.st_mode) + ", not a variable file";
    return false;
  }
  const ReadFault fault = ReadToEnd(fd.Get(), VariableFileLimit, bytes);
  if (fault != ReadFault::None) {
    *error = fault == ReadFault::System ? SystemError("cannot read " + path)
                                        : path + ": more than 16 MiB, not a variable file";
    return false;
  }
  return true;
}

VariableDirectory::~VariableDirectory() {
  // On efivarfs both members hold the same descriptor, which must be closed once. Closing it also
  // releases the lock.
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
    // An O_PATH descriptor needs no read permission on the directory. Read works by path and so
    // still succeeds, while Names needs opendir() and reports an error.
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
  // Decides the mode afresh, so UseEfivarfsWrites has to be called after Open to have effect. If
  // fstatfs() fails, the directory counts as a plain one.
  efivarfs_ = fstatfs(fd, &fileSystem) == 0 &&
              static_cast<unsigned long>(fileSystem.f_type) == EfivarfsMagic;
  return true;
}

namespace {

// True when process pid has the file of lock open: one of its descriptors
// names the same file.
bool HasOpen(unsigned long pid, const struct stat& lock) {
  const std::string directory = "/proc/" + std::to_string(pid) + "/fd";
  std::unique_ptr<DIR, int (*)(DIR*)> fds(opendir(directory.c_str()), closedir);
  if (!fds) {
    return false;
  }
  while (const dirent* entry = readdir(fds.get())) {
    struct stat file;
    if (entry->d_name[0] != '.' && stat((directory + "/" + entry->d_name).c_str(), &file) == 0 &&
        file.st_ino == lock.st_ino && file.st_dev == lock.st_dev) {
      return true;
    }
  }
  return false;
}

// Who holds the flock() of fd: ", which process 1234 (devpath) holds" from
// /proc/locks, when that process is seen to have the file open (the pid
// /proc/locks gives may be of another pid namespace), else ", which another
// process holds".
std::string LockHolder(int fd) {
  const std::string unknown = ", which another process holds";
  struct stat lock;
  std::unique_ptr<FILE, int (*)(FILE*)> locks(std::fopen("/proc/locks", "re"), std::fclose);
  if (fstat(fd, &lock) != 0 || !locks) {
    return unknown;
  }
  char line[256];
  while (std::fgets(line, sizeof line, locks.get()) != nullptr) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:2d:5678 0 EOF"; a waiter's line has "->".
    unsigned long pid = 0, inode = 0;
    unsigned deviceMajor = 0, deviceMinor = 0;
    const char* flock = std::strstr(line, "FLOCK");
    if (std::strstr(line, "->") != nullptr || flock == nullptr ||
        std::sscanf(flock, "FLOCK %*s %*s %lu %x:%x:%lu", &pid, &deviceMajor, &deviceMinor,
                    &inode) != 4 ||
        inode != lock.st_ino || deviceMajor != major(lock.st_dev) ||
        deviceMinor != minor(lock.st_dev) || !HasOpen(pid, lock)) {
      continue;
    }
    std::string name;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, name);
    return ", which process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")") +
           " holds";
  }
  return unknown;
}

// flock(LOCK_EX) of fd, waiting as wait says; what names the lock for
// wait.Waiting and the error. False with *error, errno set, when it failed
// or gave up.
bool TakeFlock(int fd, const std::string& what, const LockWait& wait, std::string* error) {
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    return true;
  }
  if (errno != EWOULDBLOCK) {
    *error = SystemError("cannot lock " + what);
    return false;
  }
  const std::string holder = LockHolder(fd);
  if (wait.Waiting) {
    wait.Waiting(what + holder);
  }
  if (!wait.Seconds) {
    do {
      locked = flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      *error = SystemError("cannot lock " + what);
    }
    return locked == 0;
  }
  // A bounded wait polls, as flock() itself takes no deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*wait.Seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      *error = SystemError("cannot lock " + what);
      return false;
    }
  }
  *error = "gave up after waiting " + std::to_string(*wait.Seconds) +
           (*wait.Seconds == 1 ? " second" : " seconds") + " for " + what + LockHolder(fd);
  return false;
}

} // namespace

bool VariableDirectory::Lock(std::string* error) {
  if (lockFd_ >= 0) {
    return true;
  }
  int fd = directoryFd_;
  std::string what = "the lock of " + directory_;
  if (!efivarfs_) {
    const std::string path = directory_ + "/" + VariableLockFileName;
    what = "the lock file " + path;
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Another user's lock file locks as well when it can only be read.
    const int createError = errno;
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
      fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      // No lock file, and none can be made: the first failure says why.
      if (fd < 0 && errno == ENOENT) {
        errno = createError;
        *error = SystemError("cannot create the lock file " + path) +
                 (createError == EACCES ? " (the directory is not writable for this user)" : "");
        return false;
      }
    }
    if (fd < 0) {
      *error = SystemError("cannot open the lock file " + path);
      return false;
    }
  }
  if (!TakeFlock(fd, what, LockWaiting(), error)) {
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
  // A live writer holds an flock() of its temporary file: one that can be
  // locked was left by a writer that no longer runs. It is removed while
  // locked, so that a writer that created it just now and waits for its
  // flock() finds it unlinked and makes another.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory_.c_str()), closedir);
  if (!dir) {
    return;
  }
  while (const dirent* entry = readdir(dir.get())) {
    if (!IsTemporaryName(entry->d_name)) {
      continue;
    }
    FileDescriptor fd(
        openat(directoryFd_, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held, named;
    if (fd.Get() >= 0 && fstat(fd.Get(), &held) == 0 && S_ISREG(held.st_mode) &&
        flock(fd.Get(), LOCK_EX | LOCK_NB) == 0 &&
        fstatat(directoryFd_, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
      unlinkat(directoryFd_, entry->d_name, 0);
    }
  }
}

std::string VariableDirectory::FilePath(const std::string& name, const std::string& guid) const {
  return directory_ + "/" + name + "-" + guid;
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
    // The strict comparison drops a file whose name is the bare suffix, which would give an empty
    // variable name. Only names are tested here; the kind of file is left to Read.
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
      names->emplace_back(name.substr(0, name.size() - suffix.size()));
    }
  }
  return true;
}

std::optional<Variable> VariableDirectory::Read(const std::string& name, std::string* error) const {
  return ReadVendor(name, GlobalVariableGuidName, error);
}

std::optional<Variable> VariableDirectory::ReadVendor(const std::string& name,
                                                      const std::string& guid,
                                                      std::string* error) const {
  error->clear();
  std::vector<std::uint8_t> bytes;
  bool absent = false;
  if (!ReadStoredFile(FilePath(name, guid), &bytes, &absent, error)) {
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

bool VariableStore::CountChange(std::string* error) {
  if (++changes_ == failChange_) {
    *error = "injected failure of change " + std::to_string(changes_);
    return false;
  }
  return true;
}

void VariableStore::Step() {
  ++steps_;
  if (stepHook_ != nullptr) {
    stepHook_(steps_);
  }
}

bool VariableDirectory::WriteEfivarfs(const std::string& path,
                                      const std::vector<std::uint8_t>& bytes, bool exclusive,
                                      bool* exists, std::string* error) {
  ImmutableFlagLift lift(path);
  // An exclusive create skips this: the file must not exist yet, and an existing one must keep its
  // flag.
  if (!exclusive && !lift.Lift(error)) {
    return false;
  }
  Step();
  // O_EXCL makes the existence test and the creation one atomic step. O_TRUNC is for emulation,
  // where a shorter value would otherwise leave the old tail behind.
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
  // WriteAll would be wrong here: efivarfs would take a second write() for the rest as a whole new
  // variable.
  const ssize_t n = write(fd.Get(), bytes.data(), bytes.size());
  const int writeError = errno;
  const bool closed = fd.Close();
  if (n != static_cast<ssize_t>(bytes.size()) || !closed) {
    // Close may have changed errno, so the write's own error is put back before the message is
    // built.
    errno = n < 0 ? writeError : errno;
    *error = n < 0 || !closed ? SystemError("cannot write " + path)
                              : "short write to " + path + " (" + std::to_string(n) + " of " +
                                    std::to_string(bytes.size()) + " bytes)";
    if (exclusive) {
      // The exclusive open proved that this call made the file, so removing it cannot destroy an
      // older variable.
      unlink(path.c_str());
    }
    return false;
  }
  return true;
}

bool VariableDirectory::WritePlain(const std::string& path, const std::vector<std::uint8_t>& bytes,
                                   bool exclusive, bool* exists, std::string* error) {
  std::string temporary;
  Step();
  // The temporary file is held (flock) from its creation to its rename, so
  // that another writer's removal of stale temporaries passes it by. One
  // that such a removal unlinked before the flock() was had is replaced.
  std::optional<FileDescriptor> held;
  for (int attempt = 0; !held; ++attempt) {
    temporary = directory_ + "/" + VariableTemporaryPrefix + "XXXXXX";
    held.emplace(mkstemp(temporary.data()));
    struct stat status;
    if (held->Get() < 0 || flock(held->Get(), LOCK_EX) != 0 || fstat(held->Get(), &status) != 0) {
      *error = SystemError("cannot create a temporary file in " + directory_);
      if (held->Get() >= 0) {
        unlink(temporary.c_str());
      }
      return false;
    }
    if (status.st_nlink == 0 && attempt < 100) {
      held.reset();
    }
  }
  FileDescriptor& fd = *held;
  // FAT keeps no mode per file and refuses a change of it (EPERM) unless
  // mounted "quiet"; the file then has the mount's mode.
  bool written = (Step(), fchmod(fd.Get(), 0644) == 0 || errno == EPERM);
  written = written && (Step(), WriteAll(fd.Get(), bytes));
  written = written && (Step(), fsync(fd.Get()) == 0);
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
  // Flushed already, so that closing can report nothing new; it ends the
  // temporary file's flock().
  fd.Close();
  // The new name lasts once the directory is on disk too.
  Step();
  if (fsync(directoryFd_) != 0) {
    *error = SystemError("wrote " + path + " but cannot flush " + directory_);
    return false;
  }
  return true;
}

bool VariableDirectory::ReplaceFile(const std::string& fileName,
                                    const std::vector<std::uint8_t>& bytes, std::string* error) {
  bool exists = false;
  return WritePlain(directory_ + "/" + fileName, bytes, false, &exists, error);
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
  // The injected failure comes before any path is built or file touched, with *exists already
  // false.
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
  // Declared before the unlink() so that a failed removal puts the flag back on the surviving
  // file.
  ImmutableFlagLift lift(path);
  if (efivarfs_ && !lift.Lift(error)) {
    return false;
  }
  Step();
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    *error = SystemError("cannot remove " + path);
    return false;
  }
  // Otherwise the destructor would open the path again and could set the flag on a file that
  // someone else has since created there.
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
