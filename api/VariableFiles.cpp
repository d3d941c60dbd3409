// The variable files of the host API over host::VariableDirectory, the code
// devpath boot reads and writes variables with: its single-write rule on
// efivarfs, the rename in a plain directory and the directory lock. This
// file checks names, labels the errors and moves the results into API types.
#include "qev/VariableFiles.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "api/Errors.h"
#include "host/TextCodec.h"
#include "host/VariableFiles.h"

namespace qev {

namespace {

using internal::CatchOutOfMemory;
using internal::MakeError;

// Copies the data, because the caller's variable is const and keeps its own bytes.
host::Variable ToHost(const Variable& variable) {
  return host::Variable{variable.Attributes, variable.Data};
}

// Takes its argument by value so that a caller can move a finished read in; the data then changes
// owner without its bytes being copied.
Variable FromHost(host::Variable variable) {
  return Variable{variable.Attributes, std::move(variable.Data)};
}

// A name that stays one file name in the directory: not empty, no "/" (which
// would reach another directory) and no zero byte (which would cut it short).
std::optional<Error> CheckName(std::string_view name) {
  // The explicit length 2 matters: a view built from the bare literal would end at its zero byte,
  // and the search would then look for "/" alone.
  if (!name.empty() && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos) {
    return std::nullopt;
  }
  // A name holding both kinds of character is reported for its "/". The name is escaped because it
  // may hold a zero byte or other characters that would spoil a one-line message.
  return MakeError(ErrorCode::InvalidVariableName,
                   name.empty()
                       ? std::string("empty variable name")
                       : "variable name \"" + host::EscapeForMessage(name) + "\" holds " +
                             (name.find('/') != std::string_view::npos ? "\"/\"" : "a zero byte"));
}

// A change of a variable: a name CheckName takes, and no more data than a
// read takes back.
std::optional<Error> CheckChange(std::string_view name, const Variable& variable) {
  if (std::optional<Error> invalid = CheckName(name)) {
    return invalid;
  }
  // The limit counts the whole file, so the attribute word comes off it first. With 16 MiB and a
  // 4-byte word, 16,777,212 bytes of data pass and one more is refused. Subtracting from the
  // constant, not adding to the size, also keeps the comparison from overflowing.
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
  // lstat does not follow a symbolic link, so a link shows up as itself and fails the regular-file
  // test below. If nothing can be examined at the path, the failure is left as a system error.
  if (lstat(path.c_str(), &status) != 0) {
    return ErrorCode::SystemError;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  // Type is tested before shortness, so a directory or link is never called too short, whatever
  // size it reports.
  if (!S_ISREG(status.st_mode) || size > host::VariableFileLimit) {
    return ErrorCode::NotVariableFile;
  }
  // A regular file of 3 bytes is too short; one of 4 bytes up to the limit has an acceptable form,
  // so its read must have failed for another reason.
  return size < host::VariableAttributeSize ? ErrorCode::VariableFileTooShort
                                            : ErrorCode::SystemError;
}

[[noreturn]] void AbortMovedFrom() noexcept {
  std::fputs("qev::VariableDirectory used after it was moved from\n", stderr);
  std::fflush(stderr);
  std::abort();
}

} // namespace

// Defined here so that the public header needs no host types. The moves and the destructor are
// defaulted further down for the same reason: deleting a State needs its complete type.
struct VariableDirectory::State {
  host::VariableDirectory Directory;
  // The file of a variable, as the host directory names it.
  std::string FilePath(std::string_view name) const {
    // For a directory opened as "/d", Boot0001 gives "/d/Boot0001-" and then the GUID. The name
    // must have passed CheckName.
    return Directory.Path() + "/" + std::string(name) + "-" + host::GlobalVariableGuidName;
  }
};

Result<Bytes> EncodeVariableFile(const Variable& variable) noexcept {
  // The work runs inside the lambda because an exception that left this noexcept function would
  // terminate the program.
  return CatchOutOfMemory(
      [&]() -> Result<Bytes> { return host::EncodeVariableFile(ToHost(variable)); });
}

Result<Variable> DecodeVariableFile(ByteView bytes) noexcept {
  return CatchOutOfMemory([&]() -> Result<Variable> {
    host::Variable variable;
    if (!host::DecodeVariableFile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                  &variable)) {
      return MakeError(ErrorCode::VariableFileTooShort,
                       "variable file of " + std::to_string(bytes.size()) +
                           " bytes, shorter than the 4-byte attribute word");
    }
    return FromHost(std::move(variable));
  });
}

VariableDirectory::VariableDirectory(std::unique_ptr<State> state) noexcept
    : state_(std::move(state)) {}
VariableDirectory::VariableDirectory(VariableDirectory&& other) noexcept = default;
VariableDirectory& VariableDirectory::operator=(VariableDirectory&& other) noexcept = default;
VariableDirectory::~VariableDirectory() = default;

Result<VariableDirectory> VariableDirectory::Open(std::string_view path) noexcept {
  return CatchOutOfMemory([&]() -> Result<VariableDirectory> {
    // A std::string would keep the zero byte, but a system call reads a path only up to it and
    // could open another directory. For "ab", a zero byte and "c", the error's Byte is 2.
    if (const std::size_t zero = path.find('\0'); zero != std::string_view::npos) {
      Error error =
          MakeError(ErrorCode::NulCharacter,
                    "variable directory path holds a zero byte at byte " + std::to_string(zero));
      error.Byte = zero;
      return error;
    }
    auto state = std::make_unique<State>();
    std::string error;
    if (!state->Directory.Open(std::string(path), &error)) {
      return SystemError(std::move(error));
    }
    return VariableDirectory(std::move(state));
  });
}

// The unique_ptr does not pass constness on, so const members also get a State they could change.
// They may run in several threads at once, so keep what they call on it to reading.
VariableDirectory::State& VariableDirectory::Live() const noexcept {
  if (!state_) {
    AbortMovedFrom();
  }
  return *state_;
}

const std::string& VariableDirectory::Path() const noexcept {
  return Live().Directory.Path();
}

bool VariableDirectory::IsEfivarfs() const noexcept {
  return Live().Directory.IsEfivarfs();
}

Result<void> VariableDirectory::Lock() noexcept {
  return CatchOutOfMemory([&]() -> Result<void> {
    std::string error;
    if (!Live().Directory.Lock(&error)) {
      return SystemError(std::move(error));
    }
    return {};
  });
}

Result<std::vector<std::string>> VariableDirectory::Names() const noexcept {
  return CatchOutOfMemory([&]() -> Result<std::vector<std::string>> {
    std::vector<std::string> names;
    std::string error;
    if (!Live().Directory.Names(&names, &error)) {
      return SystemError(std::move(error));
    }
    // Sorts by character value, so digits come before letters: Boot000A precedes BootOrder.
    std::sort(names.begin(), names.end());
    return names;
  });
}

Result<std::optional<Variable>> VariableDirectory::Read(std::string_view name) const noexcept {
  return CatchOutOfMemory([&]() -> Result<std::optional<Variable>> {
    if (std::optional<Error> invalid = CheckName(name)) {
      return std::move(*invalid);
    }
    std::string error;
    std::optional<host::Variable> variable = Live().Directory.Read(std::string(name), &error);
    if (variable) {
      // The optional is spelled out because Result converts from its exact value type; going from
      // Variable to optional to Result would take two implicit conversions, which the language
      // does not allow.
      return std::optional<Variable>(FromHost(std::move(*variable)));
    }
    // No variable and no message means the variable is absent, which is a successful result. The
    // error string must therefore start empty, and only a message marks a failure.
    if (error.empty()) {
      return std::optional<Variable>();
    }
    const std::string path = Live().FilePath(name);
    // Puts the file's path in front only when the message lacks it, so the path is not repeated.
    if (error.find(path) == std::string::npos) {
      error = path + ": " + error;
    }
    return MakeError(ReadErrorCode(path), std::move(error));
  });
}

Result<void> VariableDirectory::Write(std::string_view name, const Variable& variable) noexcept {
  return CatchOutOfMemory([&]() -> Result<void> {
    // Checked before the directory is touched, so a refused name or oversized data leaves the
    // existing variable as it was.
    if (std::optional<Error> refused = CheckChange(name, variable)) {
      return std::move(*refused);
    }
    std::string error;
    if (!Live().Directory.Write(std::string(name), ToHost(variable), &error)) {
      return SystemError(std::move(error));
    }
    return {};
  });
}

Result<void> VariableDirectory::Create(std::string_view name, const Variable& variable) noexcept {
  return CatchOutOfMemory([&]() -> Result<void> {
    if (std::optional<Error> refused = CheckChange(name, variable)) {
      return std::move(*refused);
    }
    // Starts false, so a failure counts as VariableExists only when the host call reports that;
    // any other failure becomes SystemError.
    bool exists = false;
    std::string error;
    if (!Live().Directory.Create(std::string(name), ToHost(variable), &exists, &error)) {
      return MakeError(exists ? ErrorCode::VariableExists : ErrorCode::SystemError,
                       std::move(error));
    }
    return {};
  });
}

Result<void> VariableDirectory::Remove(std::string_view name) noexcept {
  return CatchOutOfMemory([&]() -> Result<void> {
    // There is no data to measure here, so the name check alone applies; it keeps the removal
    // inside this directory.
    if (std::optional<Error> invalid = CheckName(name)) {
      return std::move(*invalid);
    }
    std::string error;
    if (!Live().Directory.Remove(std::string(name), &error)) {
      return SystemError(std::move(error));
    }
    return {};
  });
}

} // namespace qev
