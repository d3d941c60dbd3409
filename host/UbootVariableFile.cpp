/*
 * Decodes, encodes and edits U-Boot's variable file, always as a whole. Open and Lock fill
 * content_ through Load, and Names, Find and Read answer from that copy, not from the disk. Write,
 * Create and Remove all go through Change, which edits a second copy and gives it to Save; Save
 * makes that copy current only once the file is replaced, so a failed save leaves the old content
 * in memory. Take the lock before changing anything, since Lock loads the file again and a change
 * rewrites every variable from memory. Access by name reaches only the global GUID, but variables
 * of other GUIDs are kept through each rewrite.
 */
#include "host/UbootVariableFile.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "host/Crc32.h"
#include "host/LittleEndian.h"
#include "host/TextCodec.h"

namespace host {

namespace {

// Header fields.
constexpr std::size_t MagicOffset = 8;
constexpr std::size_t LengthOffset = 16;
constexpr std::size_t CrcOffset = 20;
// Entry fields, from the entry's start.
constexpr std::size_t DataLengthOffset = 0;
constexpr std::size_t AttributesOffset = 4;
constexpr std::size_t TimeOffset = 8;
constexpr std::size_t GuidOffset = 16;

// EFI_VARIABLE_NON_VOLATILE, the attribute bit that both the decoder and the encoder insist on.
constexpr std::uint32_t NonVolatile = 1;

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Rounds up to the alignment: 84 becomes 88, and 88 stays 88. The file header's 24 bytes are a
// multiple of 8 too, so padding an entry's size and padding its end offset in the file come to the
// same.
std::size_t Padded(std::size_t size) {
  return (size + UbootVariableEntryAlignment - 1) / UbootVariableEntryAlignment *
         UbootVariableEntryAlignment;
}

// NAME-GUID, as efivarfs would name the variable's file.
std::string VariableText(const UbootVariable& variable) {
  // The name comes from the file's bytes, so it is escaped before it goes into a message.
  return EscapeForMessage(Ucs2ToUtf8(variable.Name)) + "-" + GuidFileText(variable.VendorGuid);
}

// Returns false in every case, so that a decoder can record the damage and give up in one
// statement.
bool Damaged(UbootFileDamage* damage, std::size_t offset, std::string what) {
  damage->Offset = offset;
  damage->What = std::move(what);
  return false;
}

// Reads the entry at offset into *variable and *next (the next entry's
// offset); false with *damage.
bool DecodeEntry(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                 UbootVariable* variable, std::size_t* next, UbootFileDamage* damage) {
  // The caller passes an offset below the file's size; a larger one would make the subtraction in
  // the next check wrap round.
  const std::size_t size = bytes.size();
  if (size - offset < UbootVariableEntryHeaderSize) {
    return Damaged(damage, offset,
                   "an entry starts here, but its 32-byte header runs past the end of the file");
  }
  const std::uint64_t dataLength = ReadLittleEndian(bytes, offset + DataLengthOffset, 4);
  variable->Attributes =
      static_cast<std::uint32_t>(ReadLittleEndian(bytes, offset + AttributesOffset, 4));
  variable->Time = ReadLittleEndian(bytes, offset + TimeOffset, 8);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset + GuidOffset), 16,
              variable->VendorGuid.begin());
  const std::size_t nameStart = offset + UbootVariableEntryHeaderSize;
  std::size_t at = nameStart;
  variable->Name.clear();
  while (true) {
    // Two bytes must be left before each unit is read, so at never passes size. A single odd byte
    // at the end is reported here as well.
    if (size - at < 2) {
      return Damaged(damage, nameStart,
                     "the name of the entry at byte " + std::to_string(offset) +
                         " has no terminating zero before the end of the file");
    }
    const auto unit = static_cast<char16_t>(ReadLittleEndian(bytes, at, 2));
    at += 2;
    if (unit == 0) {
      break;
    }
    variable->Name.push_back(unit);
  }
  if (variable->Name.empty()) {
    return Damaged(damage, nameStart,
                   "the entry at byte " + std::to_string(offset) + " has an empty name");
  }
  // Compared with the bytes left rather than added to at first, so that a huge length cannot
  // overflow the sum.
  if (dataLength > size - at) {
    return Damaged(damage, offset + DataLengthOffset,
                   "the data of " + VariableText(*variable) + " (" + std::to_string(dataLength) +
                       " bytes from byte " + std::to_string(at) +
                       ") runs past the end of the file");
  }
  // For an entry at byte 24 named Boot0001, the header takes 32 bytes and the name with its zero
  // 18, so the data starts at byte 74; 10 bytes of data end at 84, and the next entry starts at
  // 88.
  const std::size_t end = at + static_cast<std::size_t>(dataLength);
  variable->Data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(end));
  // The last entry must be padded too. This also keeps *next within the file, which the caller's
  // loop relies on.
  if (Padded(end) > size) {
    return Damaged(damage, end,
                   "the padding of " + VariableText(*variable) +
                       " to a multiple of 8 bytes runs past the end of the file");
  }
  // The padding is not read: U-Boot writes whatever its buffer held there
  // (the bytes of a variable removed before), and the CRC covers it.
  if ((variable->Attributes & NonVolatile) == 0) {
    return Damaged(damage, offset + AttributesOffset,
                   VariableText(*variable) + " has attributes " + Hex(variable->Attributes) +
                       ", without the non-volatile bit, which no variable in this file lacks");
  }
  *next = Padded(end);
  return true;
}

} // namespace

std::string GuidFileText(const GuidBytes& guid) {
  char text[37];
  // The first three fields of a GUID are stored little-endian, so their bytes are printed in
  // reverse; the last eight bytes are printed in stored order. The buffer holds 36 characters and
  // the ending zero.
  std::snprintf(text, sizeof text,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid[3],
                guid[2], guid[1], guid[0], guid[5], guid[4], guid[7], guid[6], guid[8], guid[9],
                guid[10], guid[11], guid[12], guid[13], guid[14], guid[15]);
  return text;
}

bool DecodeUbootVariableFile(const std::vector<std::uint8_t>& bytes,
                             UbootVariableFileContent* content, UbootFileDamage* damage) {
  const std::size_t size = bytes.size();
  // This has to come first: ReadLittleEndian does not check bounds, and the size passed to Crc32
  // below would wrap round.
  if (size < UbootVariableFileHeaderSize) {
    return Damaged(damage, 0,
                   "the file has " + std::to_string(size) +
                       " bytes, fewer than the 24-byte header of U-Boot's variable file");
  }
  const std::uint64_t magic = ReadLittleEndian(bytes, MagicOffset, 8);
  if (magic != UbootVariableFileMagic) {
    return Damaged(damage, MagicOffset,
                   "magic " + Hex(magic) + ", not U-Boot's variable file magic " +
                       Hex(UbootVariableFileMagic));
  }
  const std::uint64_t length = ReadLittleEndian(bytes, LengthOffset, 4);
  // Compared before the CRC, so that a file cut short is reported by its length and not as a
  // checksum mismatch.
  if (length != size) {
    return Damaged(damage, LengthOffset,
                   "the header gives a length of " + std::to_string(length) +
                       " bytes, but the file has " + std::to_string(size));
  }
  const std::uint32_t stored = static_cast<std::uint32_t>(ReadLittleEndian(bytes, CrcOffset, 4));
  const std::uint32_t crc =
      Crc32(bytes.data() + UbootVariableFileHeaderSize, size - UbootVariableFileHeaderSize);
  if (crc != stored) {
    return Damaged(damage, CrcOffset,
                   "the CRC-32 of the bytes after the header is " + Hex(crc) +
                       ", the header says " + Hex(stored));
  }
  // Decoded into a local, so that *content stays untouched unless the whole file is good.
  UbootVariableFileContent read;
  // The first eight bytes are not interpreted, only kept so that the encoder can write them back
  // unchanged.
  read.Reserved = ReadLittleEndian(bytes, 0, 8);
  std::vector<std::size_t> offsets;
  // A file of just the header gives no variables. Each entry takes at least its 32-byte header and
  // a name, so the offset always advances and the loop ends.
  for (std::size_t offset = UbootVariableFileHeaderSize; offset < size;) {
    UbootVariable variable;
    std::size_t next = 0;
    if (!DecodeEntry(bytes, offset, &variable, &next, damage)) {
      return false;
    }
    // A variable is identified by name and GUID together, so the same name under another GUID is
    // no duplicate. offsets runs parallel to read.Variables and serves only to say where the first
    // one is.
    for (std::size_t i = 0; i < read.Variables.size(); ++i) {
      if (read.Variables[i].Name == variable.Name &&
          read.Variables[i].VendorGuid == variable.VendorGuid) {
        return Damaged(damage, offset,
                       VariableText(variable) + " is here a second time (first at byte " +
                           std::to_string(offsets[i]) + ")");
      }
    }
    offsets.push_back(offset);
    read.Variables.push_back(std::move(variable));
    offset = next;
  }
  *content = std::move(read);
  return true;
}

bool EncodeUbootVariableFile(const UbootVariableFileContent& content,
                             std::vector<std::uint8_t>* bytes, std::string* error) {
  // The first pass checks every variable and adds up the size; the second writes without further
  // checks, so both must count the same bytes for an entry.
  std::size_t size = UbootVariableFileHeaderSize;
  for (const UbootVariable& variable : content.Variables) {
    // The name is stored up to its first zero, so a zero inside it would make the rest of the name
    // read as data.
    if (variable.Name.empty() || variable.Name.find(u'\0') != std::u16string::npos) {
      *error = "a variable of U-Boot's file needs a name without a zero character";
      return false;
    }
    if ((variable.Attributes & NonVolatile) == 0) {
      *error = VariableText(variable) + " has attributes " + Hex(variable.Attributes) +
               ", without the non-volatile bit: U-Boot's variable file holds only "
               "non-volatile variables";
      return false;
    }
    // The added 1 is the name's ending zero, and each character takes two bytes.
    size += Padded(UbootVariableEntryHeaderSize + 2 * (variable.Name.size() + 1) +
                   variable.Data.size());
  }
  // This bound also ensures that each variable's data length fits its own four-byte field.
  if (size > 0xFFFFFFFF) {
    *error = "the variables would make a file of " + std::to_string(size) +
             " bytes, more than the 32-bit length U-Boot's variable file has";
    return false;
  }
  // Filled with zeros, so that the names' ending zeros and the padding need no writing of their
  // own.
  std::vector<std::uint8_t> out(size, 0);
  WriteLittleEndian(&out, 0, 8, content.Reserved);
  WriteLittleEndian(&out, MagicOffset, 8, UbootVariableFileMagic);
  WriteLittleEndian(&out, LengthOffset, 4, size);
  std::size_t offset = UbootVariableFileHeaderSize;
  for (const UbootVariable& variable : content.Variables) {
    WriteLittleEndian(&out, offset + DataLengthOffset, 4, variable.Data.size());
    WriteLittleEndian(&out, offset + AttributesOffset, 4, variable.Attributes);
    WriteLittleEndian(&out, offset + TimeOffset, 8, variable.Time);
    std::copy(variable.VendorGuid.begin(), variable.VendorGuid.end(),
              out.begin() + static_cast<std::ptrdiff_t>(offset + GuidOffset));
    std::size_t at = offset + UbootVariableEntryHeaderSize;
    for (const char16_t unit : variable.Name) {
      WriteLittleEndian(&out, at, 2, unit);
      at += 2;
    }
    at += 2;
    std::copy(variable.Data.begin(), variable.Data.end(),
              out.begin() + static_cast<std::ptrdiff_t>(at));
    offset = Padded(at + variable.Data.size());
  }
  // Written last, since it covers all the entries placed above.
  WriteLittleEndian(
      &out, CrcOffset, 4,
      Crc32(out.data() + UbootVariableFileHeaderSize, size - UbootVariableFileHeaderSize));
  *bytes = std::move(out);
  return true;
}

// Each name counts only under its own GUID: db under the global GUID is not one of these. Refusal
// asks with the global GUID, so only PK and KEK can match there.
bool IsSecureBootVariable(std::u16string_view name, const GuidBytes& guid) {
  if (guid == GlobalVariableGuid) {
    return name == u"PK" || name == u"KEK";
  }
  return guid == ImageSecurityDatabaseGuid &&
         (name == u"db" || name == u"dbx" || name == u"dbt" || name == u"dbr");
}

bool UbootVariableFile::Open(const std::string& path, bool mayBeAbsent, std::string* error) {
  path_ = path;
  const std::size_t slash = path.rfind('/');
  fileName_ = slash == std::string::npos ? path : path.substr(slash + 1);
  // The directory is opened separately from the name: "a/b" gives "a", "/b" gives "/", and a bare
  // "b" gives ".".
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (fileName_.empty() || fileName_ == "." || fileName_ == "..") {
    *error = "U-Boot variable file " + path + " names no file";
    return false;
  }
  // Kept for Lock, whose reload must treat a missing file as Open did.
  mayBeAbsent_ = mayBeAbsent;
  return parent_.Open(directory, error) && Load(mayBeAbsent, error);
}

bool UbootVariableFile::Load(bool mayBeAbsent, std::string* error) {
  damage_.reset();
  std::vector<std::uint8_t> bytes;
  bool absent = false;
  if (!ReadStoredFile(path_, &bytes, &absent, error)) {
    // A false return covers both a missing file and a failed read; only the first may count as an
    // empty store.
    if (!absent) {
      return false;
    }
    if (!mayBeAbsent) {
      *error = "no U-Boot variable file " + path_;
      return false;
    }
    content_ = {};
    exists_ = false;
    return true;
  }
  UbootFileDamage damage;
  if (!DecodeUbootVariableFile(bytes, &content_, &damage)) {
    // The decoder leaves its output alone on failure, so without this a failed reload would keep
    // showing the variables of the earlier load.
    content_ = {};
    damage_ = damage;
    *error = path_ + " is damaged at byte " + std::to_string(damage.Offset) + ": " + damage.What +
             "; nothing read from it";
    return false;
  }
  exists_ = true;
  return true;
}

bool UbootVariableFile::Lock(std::string* error) {
  // The parent directory object holds the lock, so the waiting setting has to be passed on before
  // it is asked for.
  parent_.SetLockWait(LockWaiting());
  // Loaded again under the lock, because another process may have replaced the file since Open.
  return parent_.Lock(error) && Load(mayBeAbsent_, error);
}

bool UbootVariableFile::Names(std::vector<std::string>* names, std::string*) const {
  names->clear();
  for (const UbootVariable& variable : content_.Variables) {
    // Callers get bare names without a GUID, so a variable of another GUID would be mistaken for a
    // global one.
    if (variable.VendorGuid == GlobalVariableGuid) {
      names->push_back(Ucs2ToUtf8(variable.Name));
    }
  }
  return true;
}

std::optional<std::size_t> UbootVariableFile::Find(const std::u16string& name) const {
  for (std::size_t i = 0; i < content_.Variables.size(); ++i) {
    if (content_.Variables[i].VendorGuid == GlobalVariableGuid &&
        content_.Variables[i].Name == name) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<Variable> UbootVariableFile::Read(const std::string& name, std::string* error) const {
  // Cleared so that the two empty results can be told apart: no error text means the variable is
  // not set, a text means the name could not be converted.
  error->clear();
  std::u16string wide;
  Utf8Problem problem;
  if (!Utf8ToUcs2(name, &wide, &problem)) {
    *error = "variable name: " + DescribeUtf8Problem(problem);
    return std::nullopt;
  }
  const std::optional<std::size_t> at = Find(wide);
  if (!at) {
    return std::nullopt;
  }
  const UbootVariable& variable = content_.Variables[*at];
  return Variable{variable.Attributes, variable.Data};
}

bool UbootVariableFile::Save(UbootVariableFileContent next, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!EncodeUbootVariableFile(next, &bytes, error)) {
    return false;
  }
  // Passed on at each save, so that the replacement runs with the hook set at that moment.
  parent_.SetStepHook(StepHook());
  if (!parent_.ReplaceFile(fileName_, bytes, error)) {
    return false;
  }
  // Only now does the file hold the new content; after an earlier return, content_ still matches
  // what was loaded or last saved.
  content_ = std::move(next);
  exists_ = true;
  return true;
}

bool UbootVariableFile::Change(const std::string& name, const Variable* variable, bool exclusive,
                               bool* exists, std::string* error) {
  // Comes before every other check, so a change that is then refused, or that turns out to need no
  // write, has gone through it too.
  if (!CountChange(error)) {
    return false;
  }
  std::u16string wide;
  Utf8Problem problem;
  if (!Utf8ToUcs2(name, &wide, &problem)) {
    *error = "variable name: " + DescribeUtf8Problem(problem);
    return false;
  }
  // A null variable means removal and has no attributes to check. A write of no data is checked
  // like any other, although it ends as a removal below.
  if (variable != nullptr) {
    *error = Refusal(name, *variable);
    if (!error->empty()) {
      return false;
    }
  }
  const std::optional<std::size_t> at = Find(wide);
  // The one place that sets *exists, so Create's caller can tell a name already taken from any
  // other failure.
  if (exclusive && at) {
    *exists = true;
    *error = name + " exists in " + path_;
    return false;
  }
  UbootVariableFileContent next = content_;
  if (variable == nullptr || variable->Data.empty()) {
    // Removing a variable that is not there succeeds without rewriting the file.
    if (!at) {
      return true;
    }
    next.Variables.erase(next.Variables.begin() + static_cast<std::ptrdiff_t>(*at));
  } else if (at) {
    // Changed in place, so the variable keeps its position in the file; its stored time is reset
    // to 0, as for a new one.
    next.Variables[*at].Attributes = variable->Attributes;
    next.Variables[*at].Time = 0;
    next.Variables[*at].Data = variable->Data;
  } else {
    next.Variables.push_back(
        UbootVariable{wide, GlobalVariableGuid, variable->Attributes, 0, variable->Data});
  }
  return Save(std::move(next), error);
}

std::string UbootVariableFile::Refusal(const std::string& name, const Variable& variable) {
  std::u16string wide;
  Utf8Problem problem;
  // A name that is not valid UTF-8 falls through here; Change has reported it before asking.
  if (Utf8ToUcs2(name, &wide, &problem) && IsSecureBootVariable(wide, GlobalVariableGuid)) {
    return "U-Boot does not restore " + name + " from its variable file, so " + name +
           " is not written there";
  }
  if ((variable.Attributes & NonVolatile) == 0) {
    return name + " with attributes " + Hex(variable.Attributes) +
           ": U-Boot's variable file holds only non-volatile variables";
  }
  // The empty text means the variable may be written; Change tests for exactly that.
  return "";
}

bool UbootVariableFile::Write(const std::string& name, const Variable& variable,
                              std::string* error) {
  bool exists = false;
  return Change(name, &variable, false, &exists, error);
}

bool UbootVariableFile::Create(const std::string& name, const Variable& variable, bool* exists,
                               std::string* error) {
  *exists = false;
  return Change(name, &variable, true, exists, error);
}

bool UbootVariableFile::Remove(const std::string& name, std::string* error) {
  // Needed only for the call: Change sets it for exclusive changes alone.
  bool exists = false;
  return Change(name, nullptr, false, &exists, error);
}

} // namespace host
