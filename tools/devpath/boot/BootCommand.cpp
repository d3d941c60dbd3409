// devpath boot: lists, creates and changes the firmware's load options
// (Boot####, Driver####, SysPrep####) and their order variables.
#include "tools/devpath/boot/BootCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "api/VariableStoreAccess.h"
#include "host/TextCodec.h"
#include "tools/common/OptionDocs.h"
#include "tools/devpath/Commands.h"
#include "tools/devpath/HostApi.h"
#include "tools/devpath/Options.h"
#include "tools/devpath/boot/TestHooks.h"

namespace devpath_boot {

namespace {

// The order matters: index 0 is the default kind, and TakeCommonOption and ApiKind pick driver and
// sysprep as 1 and 2. Kinds are compared by address throughout, so an OptionKind has to be one of
// these objects and not a copy.
constexpr const OptionKind* Kinds[] = {&host::BootOptions, &host::DriverOptions,
                                       &host::SysPrepOptions};

constexpr const char* BootUsage =
    "usage: devpath boot list [--efivars DIR | --uboot-var-file FILE] [--json]\n"
    "                         [--driver | --sysprep]\n"
    "       devpath boot create --description TEXT [OPTIONS] PATH-TEXT...\n"
    "       devpath boot create --description TEXT --disk DEV --part N --loader PATH\n"
    "                           [--full-path] [OPTIONS]\n"
    "       devpath boot delete XXXX\n"
    "       devpath boot order XXXX,YYYY,... [--force] | --dedupe | --clear\n"
    "       devpath boot next XXXX | --clear\n"
    "       devpath boot timeout SECONDS | --clear\n"
    "       devpath boot activate XXXX\n"
    "       devpath boot deactivate XXXX\n"
    "       devpath boot persist [--esp DIR | --uboot-var-file FILE]\n"
    "\n"
    "Reads and changes the load options in a directory of firmware variables,\n"
    "one file per variable as efivarfs keeps them (Boot0001-8be4df61-93ca-11d2-\n"
    "aa0d-00e098032b8c: a 4-byte attribute word, then the data). list reads\n"
    "/sys/firmware/efi/efivars unless --efivars DIR is given; every command that\n"
    "changes variables needs --efivars DIR, or --system for that directory.\n"
    "Every command works the same on U-Boot's variable file (ubootefi.var on\n"
    "the EFI system partition) with --uboot-var-file FILE instead.\n"
    "\n"
    "An entry number XXXX is one to four hexadecimal digits, or the name list\n"
    "prints (Boot0001). An option's value is the next argument or follows '='\n"
    "(--efivars=DIR).\n"
    "\n";

// After the option lines of the common and the create options.
constexpr const char* BootUsageEnd =
    "Each PATH-TEXT is a whole device-path text (File(\\PATH) is accepted for a\n"
    "file-path node); they are stored one after another.\n"
    "\n"
    "A command that writes locks the directory for its whole run, so that\n"
    "commands started at once run one after another (flock of .devpath-boot.lock\n"
    "in a plain directory, of the directory itself on efivarfs; other tools do\n"
    "not take it). delete takes the number out of the order (and BootNext)\n"
    "before it removes the entry; a failure part-way says what was done.\n"
    "A command that finds the lock taken says once what it waits for.\n"
    "With --uboot-var-file the lock is that of the file's directory.\n"
    "\n"
    "persist writes the EFI system partition's ubootefi.var from U-Boot's\n"
    "VarToFile variable (read from --efivars DIR or the machine's), after\n"
    "checking its magic and CRC, so that changes made from Linux last past the\n"
    "next start; when the firmware has no VarToFile it says so and writes\n"
    "nothing (nothing is needed). --uboot-var-file FILE writes FILE instead.\n"
    "\n"
    "Examples:\n"
    "  devpath boot list --efivars ./vars\n"
    "  devpath boot create --efivars ./vars --description 'Arch Linux' \\\n"
    "      --optional-data 'root=/dev/nvme0n1p2 rw initrd=\\initramfs-linux.img' \\\n"
    "      'HD(1,GPT,0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38,0x800,0x100000)/\\vmlinuz-linux'\n"
    "\n"
    "Exit status: 0 success, 1 an input, a variable or a write failed, 2 usage\n"
    "error.\n";

} // namespace

// The result is put in front of absolute paths, so it must not end in a slash: an empty root gives
// /sys/firmware/efi/efivars, and a root /tmp/r gives /tmp/r/sys/firmware/efi/efivars.
std::string SystemRoot() {
  return SystemRootForTests();
}

namespace {

// Why the machine's variable directory cannot be used, or "" when it can.
std::string SystemVariablesProblem() {
  const std::string root = SystemRoot();
  const std::string efi = root + "/sys/firmware/efi";
  const std::string efivars = root + SystemVariableDirectory;
  struct stat status;
  // This test comes first because mounting efivarfs cannot help a machine that was not started by
  // UEFI firmware; in the other order such a machine would get the mount advice.
  if (stat(efi.c_str(), &status) != 0) {
    return "no " + efi +
           ": this machine was not started by UEFI firmware (or not in UEFI "
           "mode), so it has no firmware variables to read or change";
  }
  // The directory can exist with nothing mounted on it, so its mere presence is not enough.
  if (!host::IsEfivarfs(efivars)) {
    return "efivarfs is not mounted on " + efivars +
           "; mount it (as root) with: mount -t efivarfs efivarfs " + efivars;
  }
  return "";
}

} // namespace

// UsageError, Failure and Report escape what they print through this, so callers hand them raw
// messages and need not escape first.
std::string PrintableMessage(const std::string& message) {
  return host::EscapeForMessage(message, std::string::npos);
}

// Kind points to the Boot options from the start, so code that reads it needs no null test.
CommonOptions::CommonOptions() : Kind(Kinds[0]) {}

bool CommonOptions::IsBoot() const {
  return Kind == Kinds[0];
}

namespace {

// The columns of the help lines: of the common options and flags, and of
// create's options.
constexpr std::size_t HelpColumn = 18;
constexpr std::size_t CreateHelpColumn = 28;

// The longest --wait: a day.
constexpr unsigned LongestWait = 86400;

// Takes a common option other than the help; returns "" or the usage error.
std::string TakeCommonOption(devpath_tool::OptionId option, std::string_view value,
                             CommonOptions* options) {
  // The value is stored even when it is empty and refused, so the options are fit for use only
  // after the reader has returned ExitOk.
  if (option == devpath_tool::OptionId::Efivars) {
    options->Directory = value;
    return value.empty() ? "--efivars needs a directory" : "";
  }
  if (option == devpath_tool::OptionId::UbootVarFile) {
    options->VariableFile = value;
    return value.empty() ? "--uboot-var-file needs a file" : "";
  }
  if (option == devpath_tool::OptionId::System) {
    options->System = true;
    return "";
  }
  if (option == devpath_tool::OptionId::Wait) {
    unsigned seconds = 0;
    // Five digits are enough for 86400. The loop still runs over a longer or non-numeric value,
    // but the arithmetic is unsigned and merely wraps, and digits is already false or becomes so.
    // Thus 86400 passes, 86401 fails the range test, and 100000 and 000060 fail on length.
    bool digits = !value.empty() && value.size() <= 5;
    for (const char c : value) {
      digits &= c >= '0' && c <= '9';
      seconds = seconds * 10 + static_cast<unsigned>(c - '0');
    }
    // A wait of 0 also sets the optional, which keeps --wait 0 distinct from no --wait at all;
    // OpenDirectory refuses the first and accepts the second.
    options->Wait = seconds;
    return digits && seconds <= LongestWait
               ? ""
               : "--wait takes a number of seconds from 0 to " + std::to_string(LongestWait);
  }
  // Only Driver and SysPrep are left by now. An option that reaches this line without a branch of
  // its own above would be taken as --sysprep.
  const OptionKind* kind = Kinds[option == devpath_tool::OptionId::Driver ? 1 : 2];
  // Giving the same kind twice is accepted; only a change from one of the two to the other is an
  // error.
  const bool other = options->Kind != Kinds[0] && options->Kind != kind;
  options->Kind = kind;
  return other ? "--driver and --sysprep exclude each other" : "";
}

// Whether the option is one of the store and the kind, which every boot
// command reads alike.
bool IsCommonOption(devpath_tool::OptionId option) {
  using devpath_tool::OptionId;
  // This list and the branches of TakeCommonOption must change together, because whatever is named
  // here goes there and never reaches the subcommand's own take.
  constexpr OptionId Common[] = {OptionId::Efivars, OptionId::UbootVarFile, OptionId::System,
                                 OptionId::Driver,  OptionId::SysPrep,      OptionId::Wait};
  return std::find(std::begin(Common), std::end(Common), option) != std::end(Common);
}

} // namespace

int ReadArguments(int argc, char** argv, devpath_tool::Command command, CommonOptions* common,
                  const TakeArgument& take) {
  const devpath_tool::CommandLine line{command, BootUsageText, UsageError, true};
  return devpath_tool::ReadCommandLine(
      argc, argv, line, [&](std::optional<devpath_tool::OptionId> option, std::string_view value) {
        // Operands arrive without an option and so go to take, together with the options that
        // belong to the subcommand alone.
        return option && IsCommonOption(*option) ? TakeCommonOption(*option, value, common)
                                                 : take(option, value);
      });
}

std::string BootUsageText() {
  // The options of more than one boot command, then those of create alone.
  std::vector<devpath_tool::OptionRow> shared, create;
  // One pass sorts the rows into the two help sections and keeps the table's order within each.
  for (const devpath_tool::OptionRow& row : devpath_tool::OptionRows()) {
    // The mask drops the bits of commands outside boot first, so a row that create shares only
    // with such a command still counts as create's own. A row whose masked value is zero belongs
    // to no boot command and is left out of the help.
    if ((row.Commands & devpath_tool::EveryBootCommand) == devpath_tool::BootCreate) {
      create.push_back(row);
    } else if ((row.Commands & devpath_tool::EveryBootCommand) != 0) {
      shared.push_back(row);
    }
  }
  return BootUsage + tool_options::OptionHelp(shared, HelpColumn) + "\ncreate options:\n" +
         tool_options::OptionHelp(create, CreateHelpColumn) + BootUsageEnd;
}

int ShowUsage() {
  std::cout << BootUsageText();
  return ExitOk;
}

int UsageError(const std::string& message) {
  return devpath_tool::CommandUsageError("boot", PrintableMessage(message));
}

int Failure(const std::string& message) {
  std::cerr << "devpath: " << PrintableMessage(message) << "\n";
  return ExitFailure;
}

namespace {

// Opens the store the options name; a U-Boot file that does not exist yet
// is an empty store when forChange.
int OpenStore(const CommonOptions& options, bool forChange,
              std::optional<qev::VariableStore>* store) {
  // The machine's directory is examined only when no store was named, so --efivars and
  // --uboot-var-file also work on a machine without UEFI firmware.
  if (!options.Directory && !options.VariableFile) {
    const std::string problem = SystemVariablesProblem();
    if (!problem.empty()) {
      return Failure(problem);
    }
  }
  // A variable file is chosen before a directory if both are set; StoreOptionsUsage is what rules
  // that pair out, and OpenForChange calls it before coming here.
  qev::Result<qev::VariableStore> opened = devpath_tool::StopOnOutOfMemory(
      options.VariableFile
          ? qev::VariableStore::OpenUbootFile(*options.VariableFile, forChange)
          : qev::VariableStore::Open(options.Directory ? *options.Directory
                                                       : SystemRoot() + SystemVariableDirectory));
  if (!opened) {
    return Failure(opened.Error().Message);
  }
  // The caller's optional is filled only on success; after a failure it is as it was, and the
  // error has already been printed.
  store->emplace(std::move(opened).Value());
  return ExitOk;
}

} // namespace

int OpenVariableDirectory(const CommonOptions& options, VariableDirectory* directory) {
  // VariableFile is not looked at here, since this reads a directory only. That fits persist,
  // where --uboot-var-file names the file to write and the variables still come from --efivars or
  // the machine.
  if (!options.Directory) {
    const std::string problem = SystemVariablesProblem();
    if (!problem.empty()) {
      return Failure(problem);
    }
  }
  std::string error;
  if (!directory->Open(options.Directory ? *options.Directory
                                         : SystemRoot() + SystemVariableDirectory,
                       &error)) {
    return Failure(error);
  }
  return ExitOk;
}

std::string StoreOptionsUsage(const CommonOptions& options) {
  // System counts as a choice of store although it carries no path, so --efivars DIR with --system
  // makes 2 and is refused.
  const int given =
      (options.Directory ? 1 : 0) + (options.VariableFile ? 1 : 0) + (options.System ? 1 : 0);
  return given > 1 ? "--efivars, --uboot-var-file and --system exclude each other" : "";
}

int OpenDirectory(const CommonOptions& options, std::optional<qev::VariableStore>* store) {
  // This tests whether --wait was given, not its value, so --wait 0 is refused too.
  if (options.Wait) {
    return UsageError("--wait is for the commands that change variables; list takes no lock");
  }
  // Passing false means that a U-Boot file that does not exist is an error here, while
  // OpenForChange starts from an empty store.
  return OpenStore(options, false, store);
}

// The callback captures nothing, so it stays usable after this function has returned and the
// options are gone.
host::LockWait CommandLockWait(const CommonOptions& options) {
  // Waiting is said once, so that a command that seems to hang says why.
  return {options.Wait, [](const std::string& what) {
            std::cerr << "devpath: waiting for " + PrintableMessage(what) + "\n";
          }};
}

// The steps go from harmless to lasting: the usage checks touch no store, then the store is
// opened, and the lock is taken last. Each step that fails prints its own message, so the caller
// only passes the status on.
int OpenForChange(const CommonOptions& options, std::optional<qev::VariableStore>* store) {
  if (const std::string usage = StoreOptionsUsage(options); !usage.empty()) {
    return UsageError(usage);
  }
  // OpenStore would fall back to the machine's own variables here, so a command that changes them
  // has to be told to with --system.
  if (!options.Directory && !options.VariableFile && !options.System) {
    return UsageError("give --efivars DIR or --uboot-var-file FILE, or --system to change the "
                      "machine's variables");
  }
  const int opened = OpenStore(options, true, store);
  if (opened != ExitOk) {
    return opened;
  }
  // This points to the host store behind the optional's value, so the hooks and the wait set
  // through it act on the store that is locked below.
  VariableStore* directory = &qev::StoreAccess::Host(**store);
  ApplyChangeHooks(*directory);
  // The wait has to be set before Lock, which is the call that may have to wait.
  directory->SetLockWait(CommandLockWait(options));
  // Nothing here releases the lock on success, so the caller keeps the store until its last write;
  // changes read and written under one lock cannot mix with those of another devpath command.
  const qev::Result<void> locked = (*store)->Lock();
  if (!locked) {
    // The addition holds because no variable is written before the lock is taken.
    return Failure(locked.Error().Message + "; nothing written");
  }
  return ExitOk;
}

// This turns the host's bool and out parameters into one result, so that a caller cannot use
// numbers gathered before a failure. The error keeps the variable's bytes beside the message.
ReadResult<std::vector<std::uint16_t>> OptionNumbers(const VariableStore& directory,
                                                     const OptionKind& kind) {
  std::vector<std::uint16_t> numbers;
  host::BootReadError error;
  if (!host::OptionNumbers(directory, kind, &numbers, &error)) {
    return ReadError{error.Message, error.Data};
  }
  return numbers;
}

// The order is returned only when the host read it whole; a failure yields the error and drops
// what was filled in.
ReadResult<Order> ReadOrder(const VariableStore& directory, const OptionKind& kind) {
  Order order;
  host::BootReadError error;
  if (!host::ReadOrder(directory, kind, &order, &error)) {
    return ReadError{error.Message, error.Data};
  }
  return order;
}

const VariableStore& HostStore(const qev::VariableStore& store) {
  return qev::StoreAccess::Host(store);
}

// The match is by address, and whatever is neither Kinds[1] nor Kinds[2] becomes Boot, so pass the
// kind object itself, as CommonOptions holds it.
qev::LoadOptionKind ApiKind(const OptionKind& kind) {
  return &kind == Kinds[1]   ? qev::LoadOptionKind::Driver
         : &kind == Kinds[2] ? qev::LoadOptionKind::SysPrep
                             : qev::LoadOptionKind::Boot;
}

int Report(const qev::BootResult<qev::BootEntryChanges>& result) {
  // Both outcomes carry warnings, and these are printed before the outcome is known to be good or
  // bad, so a failure does not lose them.
  const std::vector<std::string>& warnings =
      result ? result.Value().Warnings : result.Error().Warnings;
  for (const std::string& warning : warnings) {
    std::cerr << "devpath: warning: " << PrintableMessage(warning) << "\n";
  }
  if (!result) {
    const qev::BootEntryError& error = result.Error();
    // Running out of memory leaves as an exception instead of a status, so it is not reported as a
    // fault of the boot entry.
    if (error.Code == qev::ErrorCode::OutOfMemory) {
      throw std::bad_alloc();
    }
    // With no change left undone there is no part-way state to describe, and the message alone is
    // enough.
    if (error.NotDone.empty()) {
      return Failure(error.Message);
    }
    // The first change not done is the one that failed. It heads the report with the reason and is
    // listed again below among the changes not done. If a delete wrote the order but could not
    // remove the entry, the lines are "cannot remove", "done: wrote" and "not done: remove".
    const qev::VariableChange& failed = error.NotDone.front();
    std::cerr << "devpath: cannot " << (failed.Removed ? "remove " : "write ")
              << PrintableMessage(failed.What + ": " + error.Message) << "\n";
    // After a failure the finished changes go to standard error with the rest of the report, so
    // standard output lists changes only when the whole operation succeeded.
    for (const qev::VariableChange& change : error.Done) {
      std::cerr << "devpath: done: " << (change.Removed ? "removed " : "wrote ")
                << PrintableMessage(change.What) << "\n";
    }
    for (const qev::VariableChange& change : error.NotDone) {
      std::cerr << "devpath: not done: " << (change.Removed ? "remove " : "write ")
                << PrintableMessage(change.What) << "\n";
    }
    // The failure has been printed already, so the status is returned directly; going through
    // Failure would add another line.
    return ExitFailure;
  }
  for (const qev::VariableChange& change : result.Value().Done) {
    std::cout << (change.Removed ? "removed " : "wrote ") << PrintableMessage(change.What) << "\n";
  }
  for (const std::string& note : result.Value().Notes) {
    std::cout << PrintableMessage(note) << "\n";
  }
  return ExitOk;
}

} // namespace devpath_boot
