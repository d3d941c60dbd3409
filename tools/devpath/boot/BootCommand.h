// Pieces shared by the devpath boot subcommands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/BootEntries.h"
#include "host/BootVariables.h"
#include "host/VariableFiles.h"
#include "qev/BootEntries.hpp"
#include "qev/Result.hpp"
#include "qev/VariableFiles.hpp"
#include "tools/common/OptionReader.h"
#include "tools/devpath/Commands.h"
#include "tools/devpath/Options.h"

namespace devpath_boot {

using host::DefaultVariableAttributes;
using host::GlobalVariableGuidName;
using host::OptionKind;
using host::OptionName;
using host::OptionNumberText;
using host::Order;
using host::OrderText;
using host::ParseEntryNumber;
using host::Variable;
using host::VariableDirectory;
using host::VariableStore;

inline constexpr const char* SystemVariableDirectory = "/sys/firmware/efi/efivars";

using devpath_tool::ExitFailure;
using devpath_tool::ExitOk;
using devpath_tool::ExitUsage;

// Options every subcommand takes: the store and the kind of option.
struct CommonOptions {
  std::optional<std::string> Directory;
  std::optional<std::string> VariableFile; // --uboot-var-file
  const OptionKind* Kind;
  bool System = false;
  // --wait: the most seconds a write command waits for another's lock.
  std::optional<unsigned> Wait;
  CommonOptions();
  bool IsBoot() const;
};

using devpath_tool::HelpShown;
using devpath_tool::TakeArgument;

// Reads the arguments of the boot command COMMAND with the one option
// reader, over the rows of devpath's option table that command takes (each
// option --name, --name VALUE or --name=VALUE; "--" ends the options; "-"
// and a digit is an operand): --help and -h, the options of the store and
// the kind (--efivars DIR, --uboot-var-file FILE, --system, --driver,
// --sysprep, --wait) into *common, and its own options and the operands
// through take (ReadCommandLine's). Returns ExitOk, HelpShown after
// printing the help, or ExitUsage after saying what is wrong.
int ReadArguments(int argc, char** argv, devpath_tool::Command command, CommonOptions* common,
                  const TakeArgument& take);

// The message with control characters and characters that reorder or hide
// text (from arguments, file names, descriptions) escaped, by the rule of
// host::EscapeForMessage, so that it cannot move the cursor, break the line
// or show other text than it holds.
std::string PrintableMessage(const std::string& message);

// Prints the help text to standard output; returns ExitOk.
int ShowUsage();
int UsageError(const std::string& message);
int Failure(const std::string& message);

// Where the machine's variables are: "" for the machine's own /sys and
// /proc, or in the test build the root its tests name (boot/TestHooks.h).
std::string SystemRoot();

// Opens --efivars DIR, else the machine's variable directory (saying why
// when there is none, as OpenDirectory). Returns ExitOk or the status.
int OpenVariableDirectory(const CommonOptions& options, VariableDirectory* directory);

// "" or the usage error when more than one of --efivars, --uboot-var-file
// and --system is given.
std::string StoreOptionsUsage(const CommonOptions& options);

// Opens --efivars DIR or --uboot-var-file FILE (which must exist and be
// sound), else the machine's variable directory; when the machine has none,
// says why (no UEFI boot, or efivarfs not mounted, with the mount command).
// Returns ExitOk or the status to exit with.
int OpenDirectory(const CommonOptions& options, std::optional<qev::VariableStore>* store);

// How a write command waits for another's lock: --wait's bound, and one
// line on standard error as it starts to wait.
host::LockWait CommandLockWait(const CommonOptions& options);

// Opens the store a write command changes (--efivars DIR, --uboot-var-file
// FILE, made when absent, or --system; none is a usage error) and takes its
// lock for the rest of the command, so that concurrent commands run one
// after another; in the test build the test hooks of boot/TestHooks.h act on
// it. Returns ExitOk or the status to exit with.
int OpenForChange(const CommonOptions& options, std::optional<qev::VariableStore>* store);

// What a boot command could not read: one line without "devpath: ", and the
// bytes of a variable that was read but does not decode (else empty).
struct ReadError {
  std::string Message;
  std::vector<std::uint8_t> Data;
};

template <typename T>
using ReadResult = qev::Result<T, ReadError>;

// Numbers of the options of that kind in the directory, ascending; the
// error when the directory cannot be listed.
ReadResult<std::vector<std::uint16_t>> OptionNumbers(const VariableStore& directory,
                                                     const OptionKind& kind);

// The order variable; the error when it cannot be read or decoded.
ReadResult<Order> ReadOrder(const VariableStore& directory, const OptionKind& kind);

// The host store behind the API's store, which list reads.
const VariableStore& HostStore(const qev::VariableStore& store);

// The API's kind of the options.
qev::LoadOptionKind ApiKind(const OptionKind& kind);

// Says what a boot operation did: each change made ("wrote ...", "removed
// ...") and each note on standard output, its warnings on standard error; a
// refusal as one line; a failure part-way as the failure, what was done and
// what was not. Returns ExitOk or ExitFailure.
int Report(const qev::BootResult<qev::BootEntryChanges>& result);

// The usage text of every boot command, its option lines written from the
// rows.
std::string BootUsageText();

int RunBootList(int argc, char** argv);
int RunBootCreate(int argc, char** argv);
int RunBootDelete(int argc, char** argv);
int RunBootOrder(int argc, char** argv);
int RunBootNext(int argc, char** argv);
int RunBootTimeout(int argc, char** argv);
int RunBootActivate(int argc, char** argv, bool active);
int RunBootPersist(int argc, char** argv);

} // namespace devpath_boot
