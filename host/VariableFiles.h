// Firmware variables of one GUID kept one file per variable, as Linux's
// efivarfs keeps them (NAME-GUID: a 4-byte little-endian attribute word, then
// the data), in efivarfs itself or in a plain directory: read, written and
// removed so that a reader never sees a partial file and concurrent writers
// that take the directory lock never interleave.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Creates or replaces the regular file at path with the bytes, in place (for
// an output file, not a variable); false and *error ("cannot write X: ...").
bool WriteRegularFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                      std::string* error);

// A directory of variable files of the global GUID. Errors are one line
// naming the file and the fault; nothing throws.
class VariableDirectory {
public:
  VariableDirectory() = default;
  VariableDirectory(const VariableDirectory&) = delete;
  VariableDirectory& operator=(const VariableDirectory&) = delete;
  ~VariableDirectory();

  // Opens the directory; false and *error when it does not exist or is no
  // directory.
  bool Open(const std::string& directory, std::string* error);
  const std::string& Path() const { return directory_; }
  bool IsEfivarfs() const { return efivarfs_; }

  // Takes the exclusive lock of the directory, held until this object is
  // destroyed, waiting while another holder has it. On a plain directory it
  // is an flock() of VariableLockFileName in it (made when absent), and
  // temporary files left by a writer that died (not newer than the lock)
  // are removed; on efivarfs, where no such file can be made, an flock() of
  // the directory itself. Only writers that take it are serialised.
  bool Lock(std::string* error);

  // Names (without the GUID) of the variables of the GUID in the directory;
  // false and *error when it cannot be listed.
  bool Names(std::vector<std::string>* names, std::string* error) const;

  // Names and Read pass over an empty file on efivarfs, which holds no
  // variable (one the firmware refused leaves it behind).
  //
  // std::nullopt with an empty *error when the variable is absent; with a
  // message when it cannot be read, is a symbolic link (never followed), is
  // not a regular file or is shorter than the attribute word.
  std::optional<Variable> Read(const std::string& name, std::string* error) const;

  // Creates or replaces the variable as one whole file. On efivarfs: one
  // write() of the attributes and the data, with an immutable flag cleared
  // first and set again afterwards. Elsewhere: a temporary file in the
  // directory, flushed, renamed over the old one, and the directory flushed,
  // so that a reader (or a crash) sees the old file or the new one.
  bool Write(const std::string& name, const Variable& variable, std::string* error);
  // Write for a variable that must not exist yet: false with *exists set,
  // touching nothing, when it does (whoever made it: the file is created
  // exclusively, O_EXCL on efivarfs, link() of the temporary elsewhere).
  bool Create(const std::string& name, const Variable& variable, bool* exists, std::string* error);
  // Removes the variable (absent already is success).
  bool Remove(const std::string& name, std::string* error);

  // Test hook: the change-th Write, Create or Remove (counted from 1) fails
  // without touching anything. 0 turns it off.
  void FailChange(unsigned change) { failChange_ = change; }
  // Test hook: called before each step of a change (each system call that
  // makes, writes, renames or removes a file), with the step's number
  // counted from 1 over the object's life; a test may end the process there.
  void SetStepHook(void (*hook)(unsigned step)) { stepHook_ = hook; }
  // Test hook: write, remove and lock as on efivarfs in any directory (a
  // file there is truncated as it is opened, as efivarfs replaces the whole
  // variable on a write).
  void UseEfivarfsWrites() { efivarfs_ = emulatedEfivarfs_ = true; }

private:
  std::string FilePath(const std::string& name) const;
  bool IsEfivarfsLeftover(int directoryFd, const char* file) const;
  bool CountChange(std::string* error);
  void Step();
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
  unsigned changes_ = 0;
  unsigned failChange_ = 0;
  unsigned steps_ = 0;
  void (*stepHook_)(unsigned) = nullptr;
};

} // namespace host
