// Firmware variables of one GUID kept one file per variable, as Linux's
// efivarfs keeps them (NAME-GUID: a 4-byte little-endian attribute word, then
// the data), in efivarfs itself or in a plain directory: read, written and
// removed so that a reader never sees a partial file and concurrent writers
// that take the directory lock never interleave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The global-variable GUID as efivarfs spells it in file names.
inline constexpr const char* GlobalVariableGuidName = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
// Non-volatile, boot-service and runtime access.
inline constexpr std::uint32_t DefaultVariableAttributes = 7;
inline constexpr std::size_t VariableAttributeSize = 4;
// The most a variable file may hold; no firmware variable comes near it.
inline constexpr std::size_t VariableFileLimit = 16 * 1024 * 1024;
// The lock file of a plain directory, and the prefix of the temporary files
// a write makes beside the variable it replaces.
inline constexpr const char* VariableLockFileName = ".devpath-boot.lock";
inline constexpr const char* VariableTemporaryPrefix = ".devpath-boot-";

struct Variable {
  std::uint32_t Attributes = DefaultVariableAttributes;
  std::vector<std::uint8_t> Data;
};

// The file form: the attribute word (little-endian), then the data.
std::vector<std::uint8_t> EncodeVariableFile(const Variable& variable);
// The variable of a file's bytes; false for fewer than 4 bytes.
bool DecodeVariableFile(const std::vector<std::uint8_t>& bytes, Variable* variable);

// True when path is a directory on efivarfs (by its file-system magic).
bool IsEfivarfs(const std::string& path);

// Creates or replaces the file at path with the bytes (an output file, not a
// variable): a regular file through a temporary file beside it, renamed over
// it once flushed, so that a failure (a full disk) leaves the old file as it
// was and no temporary; a device or FIFO in place. False and *error
// ("cannot write X: ...").
bool WriteRegularFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error);

// How a store's Lock waits while another holder has the lock.
struct LockWait {
  // The most it waits, in seconds; none: as long as it takes.
  std::optional<unsigned> Seconds;
  // Called once, before it waits, with what it waits for ("the lock file
  // DIR/.devpath-boot.lock, which process 1234 (devpath) holds").
  std::function<void(const std::string& what)> Waiting;
};

// Where the boot commands keep variables of the global GUID: a directory of
// variable files (below) or U-Boot's variable file (host/UbootVariableFile.h).
// Errors are one line naming the file and the fault; nothing throws.
class VariableStore {
public:
  VariableStore() = default;
  VariableStore(const VariableStore&) = delete;
  VariableStore& operator=(const VariableStore&) = delete;
  virtual ~VariableStore() = default;

  // The directory or file it was opened with.
  virtual const std::string& Path() const = 0;
  virtual bool IsEfivarfs() const { return false; }

  // Takes the store's exclusive lock, held until this object is destroyed,
  // waiting while another holder has it as SetLockWait says (by default as
  // long as it takes, silently); false and *error when it gave up, touching
  // nothing. Only writers that take it are serialised. A store that caches
  // what it read reads it again here.
  virtual bool Lock(std::string* error) = 0;
  void SetLockWait(LockWait wait) { lockWait_ = std::move(wait); }

  // Names (without the GUID) of the variables of the global GUID; false and
  // *error when they cannot be listed.
  virtual bool Names(std::vector<std::string>* names, std::string* error) const = 0;

  // std::nullopt with an empty *error when the variable is absent; with a
  // message when it cannot be read.
  virtual std::optional<Variable> Read(const std::string& name, std::string* error) const = 0;

  // Creates or replaces the variable, so that a reader (or a crash) sees the
  // old store or the new one and never a part.
  virtual bool Write(const std::string& name, const Variable& variable, std::string* error) = 0;
  // Write for a variable that must not exist yet: false with *exists set,
  // touching nothing, when it does (whoever made it).
  virtual bool Create(const std::string& name, const Variable& variable, bool* exists,
                      std::string* error) = 0;
  // Removes the variable (absent already is success).
  virtual bool Remove(const std::string& name, std::string* error) = 0;

  // Test hook: the change-th Write, Create or Remove (counted from 1) fails
  // without touching anything. 0 turns it off.
  void FailChange(unsigned change) { failChange_ = change; }
  // Test hook: called before each step of a change (each system call that
  // makes, writes, renames or removes a file), with the step's number
  // counted from 1 over the object's life; a test may end the process there.
  void SetStepHook(void (*hook)(unsigned step)) { stepHook_ = hook; }
  // Test hook: write, remove and lock as on efivarfs in any directory (a
  // file there is truncated as it is opened, as efivarfs replaces the whole
  // variable on a write). Stores other than a directory ignore it.
  virtual void UseEfivarfsWrites() {}

protected:
  void (*StepHook() const)(unsigned) { return stepHook_; }
  const LockWait& LockWaiting() const { return lockWait_; }
  // Counts a change; false and *error when FailChange names it.
  bool CountChange(std::string* error);
  // Counts a step and calls the step hook.
  void Step();

private:
  LockWait lockWait_;
  unsigned changes_ = 0;
  unsigned failChange_ = 0;
  unsigned steps_ = 0;
  void (*stepHook_)(unsigned) = nullptr;
};

// Reads the regular file at path whole: never through a symbolic link,
// never waiting on a FIFO, at most VariableFileLimit bytes. False with
// *absent set when there is no file, else with *error.
bool ReadStoredFile(const std::string& path, std::vector<std::uint8_t>* bytes, bool* absent,
                    std::string* error);

// A directory of variable files of the global GUID.
class VariableDirectory final : public VariableStore {
public:
  VariableDirectory() = default;
  ~VariableDirectory() override;

  // Opens the directory; false and *error when it does not exist or is no
  // directory.
  bool Open(const std::string& directory, std::string* error);
  const std::string& Path() const override { return directory_; }
  bool IsEfivarfs() const override { return efivarfs_; }

  // On a plain directory the lock is an flock() of VariableLockFileName in
  // it (made when absent), and temporary files left by a writer that died
  // are removed; on efivarfs, where no such file can be made, an flock() of
  // the directory itself. A writer holds an flock() of its own temporary
  // file from its creation to its rename, whether or not it took the
  // directory's lock (as the API's writes do not), and only a temporary
  // file that nobody holds is removed: a live writer's never is.
  bool Lock(std::string* error) override;

  bool Names(std::vector<std::string>* names, std::string* error) const override;

  // Also a message when the file is a symbolic link (never followed), is
  // not a regular file or is shorter than the attribute word.
  std::optional<Variable> Read(const std::string& name, std::string* error) const override;
  // The variable NAME-GUID of another vendor GUID (guid as efivarfs spells
  // it, lower case), read as Read reads one of the global GUID.
  std::optional<Variable> ReadVendor(const std::string& name, const std::string& guid,
                                     std::string* error) const;

  // One whole file. On efivarfs: one write() of the attributes and the
  // data, with an immutable flag cleared first and set again afterwards.
  // Elsewhere: a temporary file in the directory, flushed, renamed over the
  // old one, and the directory flushed.
  bool Write(const std::string& name, const Variable& variable, std::string* error) override;
  // The file is created exclusively: O_EXCL on efivarfs, link() of the
  // temporary elsewhere.
  bool Create(const std::string& name, const Variable& variable, bool* exists,
              std::string* error) override;
  bool Remove(const std::string& name, std::string* error) override;

  void UseEfivarfsWrites() override { efivarfs_ = emulatedEfivarfs_ = true; }

  // Replaces the file fileName of a plain directory with the bytes as Write
  // replaces a variable file (a temporary beside it, renamed over it; no
  // hard link, so that it works on FAT), counting its steps.
  bool ReplaceFile(const std::string& fileName, const std::vector<std::uint8_t>& bytes,
                   std::string* error);

private:
  std::string FilePath(const std::string& name,
                       const std::string& guid = GlobalVariableGuidName) const;
  bool WritePlain(const std::string& path, const std::vector<std::uint8_t>& bytes, bool exclusive,
                  bool* exists, std::string* error);
  bool WriteEfivarfs(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     bool exclusive, bool* exists, std::string* error);
  void RemoveStaleTemporaries();

  std::string directory_;
  bool efivarfs_ = false;
  bool emulatedEfivarfs_ = false;
  int directoryFd_ = -1;
  int lockFd_ = -1;
};

} // namespace host
