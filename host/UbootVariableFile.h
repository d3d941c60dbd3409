// U-Boot's variable file (ubootefi.var on the EFI system partition), which
// U-Boot reads its non-volatile UEFI variables from at start. Little-endian:
// a 24-byte header (u64 reserved, u64 magic, u32 length of the whole file
// with the header, u32 CRC-32 of the bytes after the header), then one entry
// per variable (u32 data length, u32 attributes, u64 time, the 16-byte vendor
// GUID, the UCS-2 name with its terminating zero, the data), each entry
// padded with zeros to a multiple of 8 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/VariableFiles.h"

namespace host {

inline constexpr std::uint64_t UbootVariableFileMagic = 0x0161566966456255;
inline constexpr std::size_t UbootVariableFileHeaderSize = 24;
// The fixed part of an entry, before its name.
inline constexpr std::size_t UbootVariableEntryHeaderSize = 32;
inline constexpr std::size_t UbootVariableEntryAlignment = 8;
// The file's name in the root of the EFI system partition.
inline constexpr const char* UbootVariableFileName = "ubootefi.var";
// The variable U-Boot offers at run time with its whole store in the file's
// form, after efivarfs's 4-byte attribute word.
inline constexpr const char* UbootVarToFileName = "VarToFile";
inline constexpr const char* UbootVarToFileGuidName = "b2ac5fc9-92b7-4acd-aeac-11e818c3130c";

// A vendor GUID in its stored byte order (EFI_GUID: Data1 to Data3
// little-endian, then Data4).
using GuidBytes = std::array<std::uint8_t, 16>;
// 8BE4DF61-93CA-11D2-AA0D-00E098032B8C, of Boot####, BootOrder, PK, KEK, ...
inline constexpr GuidBytes GlobalVariableGuid = {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11,
                                                 0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};
// D719B2CB-3D3A-4596-A3BC-DAD00E67656F, of db, dbx, dbt and dbr.
inline constexpr GuidBytes ImageSecurityDatabaseGuid = {
    0xCB, 0xB2, 0x19, 0xD7, 0x3A, 0x3D, 0x96, 0x45, 0xA3, 0xBC, 0xDA, 0xD0, 0x0E, 0x67, 0x65, 0x6F};

// The GUID as efivarfs spells it in file names (lower case, 8-4-4-4-12).
std::string GuidFileText(const GuidBytes& guid);

struct UbootVariable {
  std::u16string Name;
  GuidBytes VendorGuid{};
  std::uint32_t Attributes = DefaultVariableAttributes;
  // The time of an authenticated variable's last write; 0 for the others.
  std::uint64_t Time = 0;
  std::vector<std::uint8_t> Data;

  bool operator==(const UbootVariable&) const = default;
};

struct UbootVariableFileContent {
  std::uint64_t Reserved = 0; // kept as read
  std::vector<UbootVariable> Variables;

  bool operator==(const UbootVariableFileContent&) const = default;
};

// Where a file is damaged: the offset of the first byte at fault and what is
// wrong there.
struct UbootFileDamage {
  std::size_t Offset = 0;
  std::string What;
};

// The file's variables. False with *damage for anything but a whole, sound
// file: too short for the header, another magic, a length other than the
// file's, a CRC that does not match, an entry that runs past the end, a name
// without its terminating zero or empty, a variable that is not
// non-volatile, or the same name and GUID twice. The padding after an entry
// may hold anything (U-Boot leaves old bytes there); the CRC covers it.
// Nothing is taken from a damaged file.
bool DecodeUbootVariableFile(const std::vector<std::uint8_t>& bytes,
                             UbootVariableFileContent* content, UbootFileDamage* damage);

// The file's bytes. False with *error for a variable the file cannot hold
// as U-Boot reads it: an empty name or one holding a zero, a variable that
// is not non-volatile, or a file past 4 GiB.
bool EncodeUbootVariableFile(const UbootVariableFileContent& content,
                             std::vector<std::uint8_t>* bytes, std::string* error);

// True for the Secure Boot key variables (PK and KEK of the global GUID;
// db, dbx, dbt and dbr of the image security database GUID), which U-Boot
// does not restore from its variable file.
bool IsSecureBootVariable(std::u16string_view name, const GuidBytes& guid);

// U-Boot's variable file as a store of the boot commands: its variables of
// the global GUID are read and changed, every other entry is kept as it is.
// Each change writes the whole file anew: a temporary file beside it,
// flushed, renamed over it, the directory flushed (no hard link, which FAT
// does not have), so that a reader or a crash sees the old file or the new
// one. The lock is the one of a plain variable directory, taken in the
// file's directory (VariableLockFileName there), which also removes the
// temporary files a killed writer left.
class UbootVariableFile final : public VariableStore {
public:
  UbootVariableFile() = default;

  // Reads and checks the file. A damaged file is refused with the byte
  // where it is damaged; an absent one is an error too unless mayBeAbsent,
  // when the store starts empty and the first change creates the file
  // (its directory must exist).
  bool Open(const std::string& path, bool mayBeAbsent, std::string* error);
  const std::string& Path() const override { return path_; }
  // False while the file does not exist yet.
  bool Exists() const { return exists_; }
  const UbootVariableFileContent& Content() const { return content_; }
  // Where the file was damaged when Open or Lock refused it for that.
  const std::optional<UbootFileDamage>& Damage() const { return damage_; }

  // The directory's lock; the file is read again under it.
  bool Lock(std::string* error) override;
  bool Names(std::vector<std::string>* names, std::string* error) const override;
  std::optional<Variable> Read(const std::string& name, std::string* error) const override;
  // Refuses a variable that is not non-volatile, and PK and KEK, which
  // U-Boot would not restore from the file. A variable of no data is
  // removed, as SetVariable removes it.
  bool Write(const std::string& name, const Variable& variable, std::string* error) override;
  bool Create(const std::string& name, const Variable& variable, bool* exists,
              std::string* error) override;
  bool Remove(const std::string& name, std::string* error) override;

  // "" when the file can hold the variable of the global GUID, else why not.
  static std::string Refusal(const std::string& name, const Variable& variable);

private:
  bool Load(bool mayBeAbsent, std::string* error);
  std::optional<std::size_t> Find(const std::u16string& name) const;
  bool Save(UbootVariableFileContent next, std::string* error);
  bool Change(const std::string& name, const Variable* variable, bool exclusive, bool* exists,
              std::string* error);

  std::string path_;
  std::string fileName_;
  VariableDirectory parent_;
  UbootVariableFileContent content_;
  std::optional<UbootFileDamage> damage_;
  bool exists_ = false;
  bool mayBeAbsent_ = false;
};

} // namespace host
