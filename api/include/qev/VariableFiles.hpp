// Firmware variables of the global GUID (8BE4DF61-93CA-11D2-AA0D-00E098032B8C:
// Boot####, BootOrder, Timeout, ...) kept one file per variable, as Linux's
// efivarfs keeps them in /sys/firmware/efi/efivars: the file NAME-GUID holds
// a 4-byte little-endian attribute word, then the variable's data. These are
// the reads and writes devpath boot makes, for efivarfs itself or a plain
// directory of such files.
//
// Every call returns its result or an Error whose Message names the file and
// the fault, and none throws.
#pragma once

#if __cplusplus < 202002L
#error "qev/VariableFiles.hpp needs C++20"
#endif

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qev/DevicePath.hpp"

namespace qev {

// Variable attribute bits.
inline constexpr std::uint32_t VariableNonVolatile = 0x00000001;
inline constexpr std::uint32_t VariableBootServiceAccess = 0x00000002;
inline constexpr std::uint32_t VariableRuntimeAccess = 0x00000004;
// What load options and their order variables are stored with.
inline constexpr std::uint32_t DefaultVariableAttributes =
    VariableNonVolatile | VariableBootServiceAccess | VariableRuntimeAccess;

struct Variable {
  std::uint32_t Attributes = DefaultVariableAttributes;
  Bytes Data;

  bool operator==(const Variable&) const = default;
};

// The file form of a variable: the attribute word, then the data.
Result<Bytes> EncodeVariableFile(const Variable& variable) noexcept;
// A variable file's bytes to the variable; refuses fewer than 4 bytes
// (VariableFileTooShort).
Result<Variable> DecodeVariableFile(ByteView bytes) noexcept;

// An open directory of variable files. A variable is named without its GUID
// ("Boot0001"); a name that is empty or holds "/" or a zero byte is refused
// (InvalidVariableName), so that no call reaches a file outside the
// directory. Const members may run in several threads at once; the others
// need the object to themselves. A moved-from object may only be assigned to
// or destroyed: any other call prints that and aborts.
class VariableDirectory {
public:
  // Opens a directory; refuses a path that does not exist or is no
  // directory (SystemError), and one holding a zero byte (NulCharacter).
  static Result<VariableDirectory> Open(std::string_view path) noexcept;

  VariableDirectory(VariableDirectory&& other) noexcept;
  VariableDirectory& operator=(VariableDirectory&& other) noexcept;
  ~VariableDirectory();

  // The path it was opened with.
  const std::string& Path() const noexcept;
  // True when the directory is on efivarfs.
  bool IsEfivarfs() const noexcept;

  // Takes the directory's exclusive lock, held until this object is
  // destroyed, waiting while another holder has it: the lock devpath boot
  // takes for every command that writes, so that changes made under it never
  // interleave with the tool's. On a plain directory it is an flock() of
  // .devpath-boot.lock in it (made when absent), and the temporary files
  // left there by a writer that died are removed; on efivarfs an flock() of
  // the directory. Taking it again is success.
  //
  // Write and Create need not take it: their temporary file is held (an
  // flock() of its own) from its creation to its rename, and the removal
  // above passes by every temporary file that is held, so that writes made
  // without the lock while devpath boot runs never lose their file.
  Result<void> Lock() noexcept;

  // The names of the variables in the directory, sorted.
  Result<std::vector<std::string>> Names() const noexcept;

  // The variable, or std::nullopt when it is absent. A symbolic link is
  // refused, never followed, as is any other file than a regular one and a
  // file of more than 16 MiB (NotVariableFile), and a file shorter than the
  // attribute word (VariableFileTooShort).
  Result<std::optional<Variable>> Read(std::string_view name) const noexcept;

  // Creates or replaces the variable as one whole file, so that a reader,
  // or a crash, sees the old file or the new one and never a part. On
  // efivarfs: a single write() of the attribute word and the data (efivarfs
  // takes a variable from one write), its immutable flag cleared first and
  // set again after. In a plain directory: a temporary file beside it,
  // flushed, renamed over the old one, and the directory flushed. Data that
  // makes a file of more than 16 MiB, which Read refuses, is not written
  // (NotVariableFile).
  Result<void> Write(std::string_view name, const Variable& variable) noexcept;

  // Write for a variable that must not exist yet: VariableExists, touching
  // nothing, when it does, whoever made it meanwhile.
  Result<void> Create(std::string_view name, const Variable& variable) noexcept;

  // Removes the variable; one that is absent already is success.
  Result<void> Remove(std::string_view name) noexcept;

private:
  struct State;
  explicit VariableDirectory(std::unique_ptr<State> state) noexcept;
  State& Live() const noexcept;
  std::unique_ptr<State> state_;
};

} // namespace qev
