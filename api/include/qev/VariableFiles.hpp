// Firmware variables of the global GUID (8BE4DF61-93CA-11D2-AA0D-00E098032B8C:
// Boot####, BootOrder, Timeout, ...) in a variable store: a directory of
// files, one per variable, as Linux's efivarfs keeps them in
// /sys/firmware/efi/efivars (the file NAME-GUID holds a 4-byte little-endian
// attribute word, then the variable's data), on efivarfs itself or a plain
// directory; or U-Boot's variable file (ubootefi.var on the EFI system
// partition), which holds every non-volatile variable. These are the reads
// and writes devpath boot makes, with the same code.
//
// Every call returns its result or an Error whose Message names the file and
// the fault, and none throws.
#pragma once

#if __cplusplus < 202002L
#error "qev/VariableFiles.hpp needs C++20"
#endif

#include <array>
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

// U-Boot's variable file: a 24-byte header (u64 reserved, u64 magic
// 0x0161566966456255, u32 length of the whole file, u32 CRC-32 of the bytes
// after the header), then per variable: u32 data length, u32 attributes, u64
// time, the 16-byte vendor GUID, the UCS-2 name ended by a zero, the data,
// padding to a multiple of 8 bytes (zeros in a file written here). All
// little-endian.
struct UbootVariable {
  std::string Name; // UTF-8
  // In its stored byte order (EFI_GUID: the first three fields little-endian).
  std::array<std::uint8_t, 16> VendorGuid{};
  std::uint32_t Attributes = DefaultVariableAttributes;
  std::uint64_t Time = 0; // an authenticated variable's write time, else 0
  Bytes Data;

  bool operator==(const UbootVariable&) const = default;
};

struct UbootVariables {
  std::uint64_t Reserved = 0;
  std::vector<UbootVariable> Variables;

  bool operator==(const UbootVariables&) const = default;
};

// The variables of a whole, sound file; anything else is refused
// (DamagedVariableFile, with Byte the offset where it is damaged): a wrong
// magic, length or CRC, an entry past the end, a name without its zero or
// empty, a volatile variable, one twice. The padding after an entry may hold
// anything, as U-Boot's own file does (the CRC covers it); a file written
// here pads with zeros.
Result<UbootVariables> DecodeUbootVariableFile(ByteView bytes) noexcept;
// The file's bytes; refuses an empty name, a volatile variable or a file
// past 4 GiB (VariableRefused). U-Boot does not restore the Secure Boot keys
// (PK and KEK of the global GUID, db and dbx of the image security database
// GUID) from the file: entries of them are written but take no effect.
Result<Bytes> EncodeUbootVariableFile(const UbootVariables& variables) noexcept;

// The name of U-Boot's file on the EFI system partition, and the variable
// (with its vendor GUID as efivarfs spells it) through which a running U-Boot
// offers its whole store in the file's form.
inline constexpr const char* UbootVariableFileName = "ubootefi.var";
inline constexpr const char* UbootVarToFileName = "VarToFile";
inline constexpr const char* UbootVarToFileGuid = "b2ac5fc9-92b7-4acd-aeac-11e818c3130c";

enum class VariableStoreKind {
  Directory, // a plain directory of variable files
  Efivarfs,  // the kernel's efivarfs
  UbootFile, // U-Boot's variable file
};

// An open variable store. A variable is named without its GUID
// ("Boot0001"); a name that is empty or holds "/" or a zero byte is refused
// (InvalidVariableName), so that no call reaches a file outside the
// directory. Const members may run in several threads at once; the others
// need the object to themselves. A moved-from object may only be assigned to
// or destroyed: any other call prints that and aborts.
class VariableStore {
public:
  // Opens a directory; refuses a path that does not exist or is no
  // directory (SystemError), and one holding a zero byte (NulCharacter).
  static Result<VariableStore> Open(std::string_view path) noexcept;
  // Opens U-Boot's variable file, read and checked whole (a damaged file:
  // DamagedVariableFile, with the offset in Byte). An absent file is an
  // error (SystemError) unless createWhenAbsent: then the store starts
  // empty and its first change makes the file. Each change writes the whole
  // file anew, through a temporary file beside it renamed over it, and
  // keeps the variables of other GUIDs as they were. Only non-volatile
  // variables go in it; PK and KEK, which U-Boot does not restore from it,
  // are refused (VariableRefused); writing a variable of no data removes it.
  static Result<VariableStore> OpenUbootFile(std::string_view path,
                                             bool createWhenAbsent = false) noexcept;

  VariableStore(VariableStore&& other) noexcept;
  VariableStore& operator=(VariableStore&& other) noexcept;
  ~VariableStore();

  // The path it was opened with.
  const std::string& Path() const noexcept;
  VariableStoreKind Kind() const noexcept;
  // True when the store is a directory on efivarfs.
  bool IsEfivarfs() const noexcept;

  // Takes the directory's exclusive lock, held until this object is
  // destroyed, waiting while another holder has it: the lock devpath boot
  // takes for every command that writes, so that changes made under it never
  // interleave with the tool's. On a plain directory it is an flock() of
  // .devpath-boot.lock in it (made when absent), and the temporary files
  // left there by a writer that died are removed; on efivarfs an flock() of
  // the directory. U-Boot's file takes the lock of a plain directory in the
  // file's directory and reads the file again under it. Taking it again is
  // success.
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
  friend struct StoreAccess;
  explicit VariableStore(std::unique_ptr<State> state) noexcept;
  State& Live() const noexcept;
  std::unique_ptr<State> state_;
};

// The name the directory store had before stores of other kinds existed.
using VariableDirectory = VariableStore;

} // namespace qev
