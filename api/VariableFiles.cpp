// The variable stores of the host API over host::VariableDirectory and
// host::UbootVariableFile, the code devpath boot reads and writes variables
// with: its single-write rule on efivarfs, the rename in a plain directory or
// of U-Boot's file, and the lock. This file checks names, labels the errors
// and moves the results into API types.
#include "qev/VariableFiles.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "api/Errors.h"
#include "api/VariableStoreAccess.h"
#include "host/TextCodec.h"
#include "host/UbootVariableFile.h"
#include "host/VariableFiles.h"

namespace qev {

namespace {

using internal::CatchOutOfMemory;
using internal::MakeError;

// Copies the data, as the caller keeps its variable.
host::Variable ToHost(const Variable& variable) {
  return host::Variable{variable.Attributes, variable.Data};
}

// Takes the variable by value so that a caller who is done with it can move it in and spare a copy
// of the data.
Variable FromHost(host::Variable variable) {
  return Variable{variable.Attributes, std::move(variable.Data)};
}

// A name that stays one file name in the directory: not empty, no "/" (which
// would reach another directory) and no zero byte (which would cut it short).
std::optional<Error> CheckName(std::string_view name) {
  // The explicit length of 2 is needed: taken as a plain C string, the set would end at its zero
  // byte and hold "/" alone.
  if (!name.empty() && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos) {
    return std::nullopt;
  }
  return MakeError(ErrorCode::InvalidVariableName,
                   name.empty()
                       ? std::string("empty variable name")
                       : "variable name \"" + host::EscapeForMessage(name) + "\" holds " +
                             (name.find('/') != std::string_view::npos ? "\"/\"" : "a zero byte"));
}

// A change of a variable: a name CheckName takes, and no more data than a
// read takes back.
std::optional<Error> CheckChange(std::string_view name, const Variable& variable) {
  // The name is checked first, so a bad name is reported even when the data is too large as well.
  if (std::optional<Error> invalid = CheckName(name)) {
    return invalid;
  }
  // The limit applies to the whole file, which holds the attribute word before the data: 16 MiB
  // less 4 bytes leaves 16,777,212 bytes. Subtracting from the constant instead of adding to the
  // size keeps the sum from overflowing.
  if (variable.Data.size() <= host::VariableFileLimit - host::VariableAttributeSize) {
    return std::nullopt;
  }
  return MakeError(ErrorCode::NotVariableFile,
                   std::string(name) + ": " + std::to_string(variable.Data.size()) +
                       " bytes of data, more than a variable file holds (16 MiB)");
}

Error SystemError(std::string message) {
  return MakeError(ErrorCode::SystemError, std::move(message));
}

// What a failed read of the file at path met, from what is there now.
ErrorCode ReadErrorCode(const std::string& path) {
  struct stat status;
  // lstat does not follow a symbolic link, so a link counts below as something other than a
  // regular file. A path that cannot be looked at at all is left as a system error.
  if (lstat(path.c_str(), &status) != 0) {
    return ErrorCode::SystemError;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  if (!S_ISREG(status.st_mode) || size > host::VariableFileLimit) {
    return ErrorCode::NotVariableFile;
  }
  // A regular file of acceptable size gives no reason of its own for the failure, so the system is
  // named as the cause.
  return size < host::VariableAttributeSize ? ErrorCode::VariableFileTooShort
                                            : ErrorCode::SystemError;
}

[[noreturn]] void AbortMovedFrom() noexcept {
  std::fputs("qev::VariableStore used after it was moved from\n", stderr);
  // std::abort need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

UbootVariable FromHost(const host::UbootVariable& variable) {
  return UbootVariable{host::Ucs2ToUtf8(variable.Name), variable.VendorGuid, variable.Attributes,
                       variable.Time, variable.Data};
}

} // namespace

// What a VariableStore owns, kept behind one pointer. Moving the store hands this object over and
// leaves the old store with null, which Live looks for.
struct VariableStore::State {
  std::unique_ptr<host::VariableStore> Store;
  VariableStoreKind Kind = VariableStoreKind::Directory;
  // Store itself when it is U-Boot's file, else null.
  host::UbootVariableFile* File = nullptr;
  // The file of a variable, as the host directory names it.
  std::string FilePath(std::string_view name) const {
    // The store's path, a slash, the name, a hyphen and the GUID's text. Read uses it to label an
    // error and to look at the file again, which has a meaning only for the directory kinds.
    return Store->Path() + "/" + std::string(name) + "-" + host::GlobalVariableGuidName;
  }
};

// Gives other API code the host store behind the public one. The reference belongs to the store's
// State and must not be used after the store is gone; a moved-from store aborts in Live.
host::VariableStore& StoreAccess::Host(VariableStore& store) noexcept {
  return *store.Live().Store;
}

const host::VariableStore& StoreAccess::Host(const VariableStore& store) noexcept {
  return *store.Live().Store;
}

Result<UbootVariables> DecodeUbootVariableFile(ByteView bytes) noexcept {
  return CatchOutOfMemory([&]() -> Result<UbootVariables> {
    host::UbootVariableFileContent content;
    host::UbootFileDamage damage;
    if (!host::DecodeUbootVariableFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                       &content, &damage)) {
      // The offset goes into the message for a reader and into Byte for a program, and content is
      // not used after a failure.
      Error error =
          MakeError(ErrorCode::DamagedVariableFile,
                    "damaged at byte " + std::to_string(damage.Offset) + ": " + damage.What);
      error.Byte = damage.Offset;
      return error;
    }
    UbootVariables variables;
    // Reserved is carried over here and put back by EncodeUbootVariableFile, so decoding and
    // encoding again does not lose it.
    variables.Reserved = content.Reserved;
    for (const host::UbootVariable& variable : content.Variables) {
      variables.Variables.push_back(FromHost(variable));
    }
    return variables;
  });
}

Result<Bytes> EncodeUbootVariableFile(const UbootVariables& variables) noexcept {
  return CatchOutOfMemory([&]() -> Result<Bytes> {
    host::UbootVariableFileContent content;
    content.Reserved = variables.Reserved;
    for (const UbootVariable& variable : variables.Variables) {
      std::u16string name;
      host::Utf8Problem problem;
      // One name that does not convert refuses the whole file; no variable is skipped.
      if (!host::Utf8ToUcs2(variable.Name, &name, &problem)) {
        return MakeError(ErrorCode::VariableRefused,
                         "variable name: " + host::DescribeUtf8Problem(problem));
      }
      content.Variables.push_back(host::UbootVariable{
          name, variable.VendorGuid, variable.Attributes, variable.Time, variable.Data});
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!host::EncodeUbootVariableFile(content, &bytes, &error)) {
      return MakeError(ErrorCode::VariableRefused, std::move(error));
    }
    return Bytes(bytes.begin(), bytes.end());
  });
}

Result<Bytes> EncodeVariableFile(const Variable& variable) noexcept {
  return CatchOutOfMemory(
      [&]() -> Result<Bytes> { return host::EncodeVariableFile(ToHost(variable)); });
}

Result<Variable> DecodeVariableFile(ByteView bytes) noexcept {
  return CatchOutOfMemory([&]() -> Result<Variable> {
    host::Variable variable;
    // A failure here is reported as a missing attribute word, and bytes.size() gives the length
    // that was handed in. Data of no bytes after the word is not what this message is about.
    if (!host::DecodeVariableFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                  &variable)) {
      return MakeError(ErrorCode::VariableFileTooShort,
                       "variable file of " + std::to_string(bytes.size()) +
                           " bytes, shorter than the 4-byte attribute word");
    }
    return FromHost(std::move(variable));
  });
}

VariableStore::VariableStore(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
// The moves and the destructor are defaulted here, below State, because std::unique_ptr must see
// the complete type to delete it.
VariableStore::VariableStore(VariableStore&& other) noexcept = default;
VariableStore& VariableStore::operator=(VariableStore&& other) noexcept = default;
VariableStore::~VariableStore() = default;

namespace {

std::optional<Error> CheckPath(std::string_view path, const char* what) {
  // A zero byte would end the path early once it is used as a C string, so another file would be
  // opened. The position is counted from 0: in "ab\0c" it is 2.
  if (const std::size_t zero = path.find('\0'); zero != std::string_view::npos) {
    Error error =
        MakeError(ErrorCode::NulCharacter,
                  std::string(what) + " path holds a zero byte at byte " + std::to_string(zero));
    error.Byte = zero;
    return error;
  }
  return std::nullopt;
}

} // namespace

Result<VariableStore> VariableStore::Open(std::string_view path) noexcept {
  return CatchOutOfMemory([&]() -> Result<VariableStore> {
    if (std::optional<Error> invalid = CheckPath(path, "variable directory")) {
      return std::move(*invalid);
    }
    auto directory = std::make_unique<host::VariableDirectory>();
    std::string error;
    if (!directory->Open(std::string(path), &error)) {
      return SystemError(std::move(error));
    }
    auto state = std::make_unique<State>();
    // The kind has to be asked for before the next statement moves directory away and leaves it
    // null.
    state->Kind =
        directory->IsEfivarfs() ? VariableStoreKind::Efivarfs : VariableStoreKind::Directory;
    state->Store = std::move(directory);
    return VariableStore(std::move(state));
  });
}

Result<VariableStore> VariableStore::OpenUbootFile(std::string_view path,
                                                   bool createWhenAbsent) noexcept {
  return CatchOutOfMemory([&]() -> Result<VariableStore> {
    if (std::optional<Error> invalid = CheckPath(path, "U-Boot variable file")) {
      return std::move(*invalid);
    }
    auto file = std::make_unique<host::UbootVariableFile>();
    std::string message;
    if (!file->Open(std::string(path), createWhenAbsent, &message)) {
      // Damage tells a file that was read but is malformed from one the system would not open.
      // Only the first has an offset to give.
      if (!file->Damage()) {
        return SystemError(std::move(message));
      }
      Error error = MakeError(ErrorCode::DamagedVariableFile, std::move(message));
      error.Byte = file->Damage()->Offset;
      return error;
    }
    auto state = std::make_unique<State>();
    state->Kind = VariableStoreKind::UbootFile;
    // The plain pointer is taken before the move below, which would leave file null. It stays
    // valid because the object itself does not move, and Store remains its owner.
    state->File = file.get();
    state->Store = std::move(file);
    return VariableStore(std::move(state));
  });
}

// The one way to the state, so that use after a move ends in a clear abort instead of a null
// dereference. It is const yet gives a State that can be changed, which lets const and non-const
// methods share it.
VariableStore::State& VariableStore::Live() const noexcept {
  if (!state_) {
    AbortMovedFrom();
  }
  return *state_;
}

const std::string& VariableStore::Path() const noexcept {
  return Live().Store->Path();
}

VariableStoreKind VariableStore::Kind() const noexcept {
  return Live().Kind;
}

bool VariableStore::IsEfivarfs() const noexcept {
  return Live().Kind == VariableStoreKind::Efivarfs;
}

Result<void> VariableStore::Lock() noexcept {
  return CatchOutOfMemory([&]() -> Result<void> {
    std::string error;
    if (!Live().Store->Lock(&error)) {
      // Locking U-Boot's file can find damage too, so the error is split as in OpenUbootFile. For
      // the directory kinds File is null and the cause is a system error.
      const host::UbootVariableFile* file = Live().File;
      if (file == nullptr || !file->Damage()) {
        return SystemError(std::move(error));
      }
      Error damaged = MakeError(ErrorCode::DamagedVariableFile, std::move(error));
      damaged.Byte = file->Damage()->Offset;
      return damaged;
    }
    return {};
  });
}

Result<std::vector<std::string>> VariableStore::Names() const noexcept {
  return CatchOutOfMemory([&]() -> Result<std::vector<std::string>> {
    std::vector<std::string> names;
    std::string error;
    if (!Live().Store->Names(&names, &error)) {
      return SystemError(std::move(error));
    }
    // Sorting makes the result independent of the order the store lists in. The comparison is by
    // bytes, so "Boot000A" comes before "BootOrder".
    std::sort(names.begin(), names.end());
    return names;
  });
}

Result<std::optional<Variable>> VariableStore::Read(std::string_view name) const noexcept {
  return CatchOutOfMemory([&]() -> Result<std::optional<Variable>> {
    if (std::optional<Error> invalid = CheckName(name)) {
      return std::move(*invalid);
    }
    std::string error;
    // There are three outcomes: a variable, nothing with an empty error, and nothing with an
    // error. error must therefore start out empty.
    std::optional<host::Variable> variable = Live().Store->Read(std::string(name), &error);
    if (variable) {
      return std::optional<Variable>(FromHost(std::move(*variable)));
    }
    // An absent variable is a success with an empty optional, so callers must test both the result
    // and the optional.
    if (error.empty()) {
      return std::optional<Variable>();
    }
    // In U-Boot's file a variable has no file of its own to look at, so the error is put down to
    // the name and labelled with the store's path.
    if (Live().Kind == VariableStoreKind::UbootFile) {
      return MakeError(ErrorCode::InvalidVariableName, Live().Store->Path() + ": " + error);
    }
    const std::string path = Live().FilePath(name);
    // The path is put in front only when the message does not already name it, so it does not
    // appear twice.
    if (error.find(path) == std::string::npos) {
      error = path + ": " + error;
    }
    return MakeError(ReadErrorCode(path), std::move(error));
  });
}

Result<void> VariableStore::Write(std::string_view name, const Variable& variable) noexcept {
  return CatchOutOfMemory([&]() -> Result<void> {
    if (std::optional<Error> refused = CheckChange(name, variable)) {
      return std::move(*refused);
    }
    // Asked before the write so that a variable the format cannot take is reported as refused; a
    // failure of Write itself comes back as a system error.
    if (Live().Kind == VariableStoreKind::UbootFile) {
      std::string refusal = host::UbootVariableFile::Refusal(std::string(name), ToHost(variable));
      if (!refusal.empty()) {
        return MakeError(ErrorCode::VariableRefused, std::move(refusal));
      }
    }
    std::string error;
    if (!Live().Store->Write(std::string(name), ToHost(variable), &error)) {
      return SystemError(std::move(error));
    }
    return {};
  });
}

Result<void> VariableStore::Create(std::string_view name, const Variable& variable) noexcept {
  return CatchOutOfMemory([&]() -> Result<void> {
    if (std::optional<Error> refused = CheckChange(name, variable)) {
      return std::move(*refused);
    }
    if (Live().Kind == VariableStoreKind::UbootFile) {
      std::string refusal = host::UbootVariableFile::Refusal(std::string(name), ToHost(variable));
      if (!refusal.empty()) {
        return MakeError(ErrorCode::VariableRefused, std::move(refusal));
      }
    }
    // Create sets this to tell a name already taken from other failures. The answer comes from the
    // creating call itself, so no separate look beforehand is needed.
    bool exists = false;
    std::string error;
    if (!Live().Store->Create(std::string(name), ToHost(variable), &exists, &error)) {
      return MakeError(exists ? ErrorCode::VariableExists : ErrorCode::SystemError,
                       std::move(error));
    }
    return {};
  });
}

Result<void> VariableStore::Remove(std::string_view name) noexcept {
  return CatchOutOfMemory([&]() -> Result<void> {
    // There is no data to measure, so the name check alone is enough here, without CheckChange.
    if (std::optional<Error> invalid = CheckName(name)) {
      return std::move(*invalid);
    }
    std::string error;
    if (!Live().Store->Remove(std::string(name), &error)) {
      return SystemError(std::move(error));
    }
    return {};
  });
}

} // namespace qev
