// Pieces shared by the devpath boot subcommands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qev/Result.hpp"
#include "tools/devpath/OptionReader.h"
#include "tools/devpath/boot/BootVariables.h"

namespace devpath_boot {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

// Names a set of load options: their variable prefix and order variable.
struct OptionKind {
  const char* Prefix;    // "Boot"
  const char* OrderName; // "BootOrder"
};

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

// ReadArguments' result when --help or -h printed the help.
inline constexpr int HelpShown = -1;

// The index with which ReadArguments hands over an operand.
inline constexpr std::size_t OperandIndex = static_cast<std::size_t>(-1);

// Takes one of the command's own options (its row in the command's table)
// or an operand (OperandIndex), with its value; returns "" or the usage
// error, which names the option.
using TakeArgument = std::function<std::string(std::size_t index, std::string_view value)>;

// Reads a boot command's arguments with devpath's one option reader (each
// option --name, --name VALUE or --name=VALUE; "--" ends the options; "-"
// and a digit is an operand): --help and -h, the common options --efivars
// DIR, --uboot-var-file FILE, --system, --driver and --sysprep into *common, and the options of own
// and the operands through take. Returns ExitOk, HelpShown after printing
// the help, or ExitUsage after saying what is wrong.
int ReadArguments(int argc, char** argv, std::span<const devpath_tool::OptionSpec> own,
                  CommonOptions* common, const TakeArgument& take);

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
// /proc, or for tests the root DEVPATH_BOOT_TEST_SYSTEM_ROOT names.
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
int OpenDirectory(const CommonOptions& options, std::unique_ptr<VariableStore>* store);

// Opens the store a write command changes (--efivars DIR, --uboot-var-file
// FILE, made when absent, or --system; none is a usage error) and takes its
// lock for the rest of the command,
// so that concurrent commands run one after another. For tests, the
// environment variable DEVPATH_BOOT_TEST_FAIL_CHANGE=N makes the N-th change
// fail, and DEVPATH_BOOT_TEST_KILL_AT_STEP=N kills the process with SIGKILL
// at the N-th step of the changes, and DEVPATH_BOOT_TEST_OTHER_WRITER=NAME
// creates the variable NAME at the first step, as a tool that takes no lock
// could; DEVPATH_BOOT_TEST_EFIVARFS_WRITES=1 writes, removes and locks as on
// efivarfs. Returns ExitOk or the status to exit with.
int OpenForChange(const CommonOptions& options, std::unique_ptr<VariableStore>* store);

// "Boot0001" for number 1.
std::string OptionName(const OptionKind& kind, std::uint16_t number);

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

// The order variable of a kind of option. Not set reads as an empty order.
struct Order {
  bool Present = false;
  std::vector<std::uint16_t> Numbers;
  Variable Stored; // as read, so that a rewrite keeps its attributes
};

// The order variable; the error when it cannot be read or decoded.
ReadResult<Order> ReadOrder(const VariableStore& directory, const OptionKind& kind);
std::string OrderText(const std::vector<std::uint16_t>& order);

// One change of one variable: a new value, or its removal. An exclusive
// change creates a variable that must not exist yet.
struct Change {
  std::string Name;
  std::optional<Variable> Value;
  std::string What; // "Boot0003 (new entry)", "BootOrder 0003,0001"
  bool Exclusive = false;
};

// ApplyChanges' result when the first change is exclusive and its variable
// exists: nothing was changed and nothing printed.
inline constexpr int VariableTaken = -2;

// Makes the changes in turn. On a failure stops and says on standard error
// what failed, what was done before it and what was not done. Returns
// ExitOk, ExitFailure or VariableTaken.
int ApplyChanges(VariableStore* directory, const std::vector<Change>& changes);

int RunBootList(int argc, char** argv);
int RunBootCreate(int argc, char** argv);
int RunBootDelete(int argc, char** argv);
int RunBootOrder(int argc, char** argv);
int RunBootNext(int argc, char** argv);
int RunBootTimeout(int argc, char** argv);
int RunBootActivate(int argc, char** argv, bool active);
int RunBootPersist(int argc, char** argv);

} // namespace devpath_boot
