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
#include "tools/devpath/boot/TestHooks.h"

namespace devpath_boot {

namespace {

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

struct Subcommand {
  const char* Name;
  int (*Run)(int argc, char** argv);
  std::vector<tool_options::OptionSpec> (*Options)();
  std::string_view CommonNotUsed = {};
};

int RunActivate(int argc, char** argv) {
  return RunBootActivate(argc, argv, true);
}
int RunDeactivate(int argc, char** argv) {
  return RunBootActivate(argc, argv, false);
}

std::vector<tool_options::OptionSpec> NoOwnOptions() {
  return {};
}

// Each boot command: its name, what runs it, its own options (after the
// common ones) and the common ones it has no use for, which the completion
// does not offer (the reader takes them, and the command refuses or ignores
// them).
constexpr Subcommand Subcommands[] = {
    {"list", RunBootList, BootListOptions, "--wait"},
    {"create", RunBootCreate, BootCreateOptions},
    {"delete", RunBootDelete, NoOwnOptions},
    {"order", RunBootOrder, [] { return BootEditOptions("order"); }},
    {"next", RunBootNext, [] { return BootEditOptions("next"); }},
    {"activate", RunActivate, NoOwnOptions},
    {"deactivate", RunDeactivate, NoOwnOptions},
    {"timeout", RunBootTimeout, [] { return BootEditOptions("timeout"); }},
    {"persist", RunBootPersist, BootPersistOptions, "--driver --sysprep"},
};

} // namespace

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
  if (stat(efi.c_str(), &status) != 0) {
    return "no " + efi +
           ": this machine was not started by UEFI firmware (or not in UEFI "
           "mode), so it has no firmware variables to read or change";
  }
  if (!host::IsEfivarfs(efivars)) {
    return "efivarfs is not mounted on " + efivars +
           "; mount it (as root) with: mount -t efivarfs efivarfs " + efivars;
  }
  return "";
}

} // namespace

std::string PrintableMessage(const std::string& message) {
  return host::EscapeForMessage(message, std::string::npos);
}

CommonOptions::CommonOptions() : Kind(Kinds[0]) {}

bool CommonOptions::IsBoot() const {
  return Kind == Kinds[0];
}

namespace {

enum CommonOption { Help, HelpShort, Efivars, VariableFile, System, Driver, SysPrep, Wait };

constexpr tool_options::OptionSpec CommonOptionSpecs[] = {
    {"--help"},
    {"-h"},
    {.Name = "--efivars",
     .ValueName = "a directory",
     .Value = "DIR",
     .Help = "the variable directory",
     .CompleteDirectories = true},
    {.Name = "--uboot-var-file",
     .ValueName = "a file",
     .Value = "FILE",
     .Help = "U-Boot's variable file instead of a directory: read and\n"
             "checked whole (a damaged file is refused with the byte\n"
             "where it is damaged), each change written as a new file\n"
             "renamed over it; a write command makes it when absent.\n"
             "Only non-volatile variables go in it, and U-Boot does\n"
             "not restore PK, KEK, db or dbx from it",
     .CompleteFiles = true},
    {.Name = "--system", .Help = "/sys/firmware/efi/efivars (changes the machine's entries)"},
    {.Name = "--driver", .Help = "Driver#### and DriverOrder instead of Boot####, BootOrder"},
    {.Name = "--sysprep", .Help = "SysPrep#### and SysPrepOrder"},
    {.Name = "--wait",
     .ValueName = "a number of seconds",
     .Value = "SECONDS",
     .Help = "(commands that write) wait at most this long for another\n"
             "command's lock, then give up (exit 1, nothing written);\n"
             "default: as long as it takes"},
};

// The options some boot commands take besides the common ones, each
// described once for all of them (create's --force is read by its own row).
constexpr tool_options::OptionSpec BootFlags[] = {
    {.Name = "--json", .Help = "(list) one JSON object"},
    {.Name = "--force",
     .Help = "(create) replace an existing entry; (order) allow numbers\n"
             "with no entry; (next) a number with no entry"},
    {.Name = "--clear",
     .Help = "(next) remove BootNext; (order) remove BootOrder;\n"
             "(timeout) remove Timeout"},
    {.Name = "--dedupe", .Help = "(order) drop repeated numbers, keeping the first of each"},
    {.Name = "--esp",
     .ValueName = "a directory",
     .Value = "DIR",
     .Help = "(persist) the mounted EFI system partition; default the\n"
             "FAT mount of the ESP's partition type (as udev recorded\n"
             "it), else the one at /efi, /boot/efi or /boot, else the\n"
             "only one",
     .CompleteDirectories = true},
};

// The columns of the help lines: of the common options and flags, and of
// create's options.
constexpr std::size_t HelpColumn = 18;
constexpr std::size_t CreateHelpColumn = 28;

// The longest --wait: a day.
constexpr unsigned LongestWait = 86400;

// Takes a common option other than the help; returns "" or the usage error.
std::string TakeCommonOption(CommonOption option, std::string_view value, CommonOptions* options) {
  if (option == Efivars) {
    options->Directory = value;
    return value.empty() ? "--efivars needs a directory" : "";
  }
  if (option == VariableFile) {
    options->VariableFile = value;
    return value.empty() ? "--uboot-var-file needs a file" : "";
  }
  if (option == System) {
    options->System = true;
    return "";
  }
  if (option == Wait) {
    unsigned seconds = 0;
    bool digits = !value.empty() && value.size() <= 5;
    for (const char c : value) {
      digits &= c >= '0' && c <= '9';
      seconds = seconds * 10 + static_cast<unsigned>(c - '0');
    }
    options->Wait = seconds;
    return digits && seconds <= LongestWait
               ? ""
               : "--wait takes a number of seconds from 0 to " + std::to_string(LongestWait);
  }
  const OptionKind* kind = Kinds[option == Driver ? 1 : 2];
  const bool other = options->Kind != Kinds[0] && options->Kind != kind;
  options->Kind = kind;
  return other ? "--driver and --sysprep exclude each other" : "";
}

} // namespace

int ReadArguments(int argc, char** argv, std::span<const tool_options::OptionSpec> own,
                  CommonOptions* common, const TakeArgument& take) {
  constexpr std::size_t commonCount = std::size(CommonOptionSpecs);
  std::vector<tool_options::OptionSpec> table(std::begin(CommonOptionSpecs),
                                              std::end(CommonOptionSpecs));
  table.insert(table.end(), own.begin(), own.end());
  tool_options::OptionReader arguments(argc, argv, table);
  arguments.ReadNegativeNumbersAsOperands();
  for (tool_options::OptionReader::Kind kind;
       (kind = arguments.Next()) != tool_options::OptionReader::End;) {
    if (kind == tool_options::OptionReader::Bad) {
      return UsageError(arguments.Error());
    }
    const std::size_t index =
        kind == tool_options::OptionReader::Operand ? OperandIndex : arguments.Index();
    if (index == Help || index == HelpShort) {
      ShowUsage();
      return HelpShown;
    }
    const std::string usage =
        index < commonCount
            ? TakeCommonOption(static_cast<CommonOption>(index), arguments.Value(), common)
            : take(index == OperandIndex ? index : index - commonCount, arguments.Value());
    if (!usage.empty()) {
      return UsageError(usage);
    }
  }
  return ExitOk;
}

const tool_options::OptionSpec& BootFlag(std::string_view name) {
  for (const tool_options::OptionSpec& row : BootFlags) {
    if (row.Name == name) {
      return row;
    }
  }
  // Only this file's callers name a flag, each one of the table's.
  std::abort();
}

std::string BootUsageText() {
  return BootUsage + tool_options::OptionHelp(CommonOptionSpecs, HelpColumn) +
         tool_options::OptionHelp(BootFlags, HelpColumn) + "\ncreate options:\n" +
         tool_options::OptionHelp(BootCreateOptions(), CreateHelpColumn) + BootUsageEnd;
}

std::vector<BootCommandOptions> BootCommandTables() {
  std::vector<BootCommandOptions> tables;
  for (const Subcommand& subcommand : Subcommands) {
    BootCommandOptions table{subcommand.Name, {}};
    for (const tool_options::OptionSpec& row : CommonOptionSpecs) {
      const std::string_view unused = subcommand.CommonNotUsed;
      const std::size_t at = unused.find(row.Name);
      const bool listed = at != std::string_view::npos && (at + row.Name.size() == unused.size() ||
                                                           unused[at + row.Name.size()] == ' ');
      if (!listed) {
        table.Options.push_back(row);
      }
    }
    const std::vector<tool_options::OptionSpec> own = subcommand.Options();
    table.Options.insert(table.Options.end(), own.begin(), own.end());
    tables.push_back(std::move(table));
  }
  return tables;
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
  if (!options.Directory && !options.VariableFile) {
    const std::string problem = SystemVariablesProblem();
    if (!problem.empty()) {
      return Failure(problem);
    }
  }
  qev::Result<qev::VariableStore> opened = devpath_tool::StopOnOutOfMemory(
      options.VariableFile
          ? qev::VariableStore::OpenUbootFile(*options.VariableFile, forChange)
          : qev::VariableStore::Open(options.Directory ? *options.Directory
                                                       : SystemRoot() + SystemVariableDirectory));
  if (!opened) {
    return Failure(opened.Error().Message);
  }
  store->emplace(std::move(opened).Value());
  return ExitOk;
}

} // namespace

int OpenVariableDirectory(const CommonOptions& options, VariableDirectory* directory) {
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
  const int given =
      (options.Directory ? 1 : 0) + (options.VariableFile ? 1 : 0) + (options.System ? 1 : 0);
  return given > 1 ? "--efivars, --uboot-var-file and --system exclude each other" : "";
}

int OpenDirectory(const CommonOptions& options, std::optional<qev::VariableStore>* store) {
  if (options.Wait) {
    return UsageError("--wait is for the commands that change variables; list takes no lock");
  }
  return OpenStore(options, false, store);
}

host::LockWait CommandLockWait(const CommonOptions& options) {
  // Waiting is said once, so that a command that seems to hang says why.
  return {options.Wait, [](const std::string& what) {
            std::cerr << "devpath: waiting for " + PrintableMessage(what) + "\n";
          }};
}

int OpenForChange(const CommonOptions& options, std::optional<qev::VariableStore>* store) {
  if (const std::string usage = StoreOptionsUsage(options); !usage.empty()) {
    return UsageError(usage);
  }
  if (!options.Directory && !options.VariableFile && !options.System) {
    return UsageError("give --efivars DIR or --uboot-var-file FILE, or --system to change the "
                      "machine's variables");
  }
  const int opened = OpenStore(options, true, store);
  if (opened != ExitOk) {
    return opened;
  }
  VariableStore* directory = &qev::StoreAccess::Host(**store);
  ApplyChangeHooks(*directory);
  directory->SetLockWait(CommandLockWait(options));
  const qev::Result<void> locked = (*store)->Lock();
  if (!locked) {
    return Failure(locked.Error().Message + "; nothing written");
  }
  return ExitOk;
}

ReadResult<std::vector<std::uint16_t>> OptionNumbers(const VariableStore& directory,
                                                     const OptionKind& kind) {
  std::vector<std::uint16_t> numbers;
  host::BootReadError error;
  if (!host::OptionNumbers(directory, kind, &numbers, &error)) {
    return ReadError{error.Message, error.Data};
  }
  return numbers;
}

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

qev::LoadOptionKind ApiKind(const OptionKind& kind) {
  return &kind == Kinds[1]   ? qev::LoadOptionKind::Driver
         : &kind == Kinds[2] ? qev::LoadOptionKind::SysPrep
                             : qev::LoadOptionKind::Boot;
}

int Report(const qev::BootResult<qev::BootEntryChanges>& result) {
  const std::vector<std::string>& warnings =
      result ? result.Value().Warnings : result.Error().Warnings;
  for (const std::string& warning : warnings) {
    std::cerr << "devpath: warning: " << PrintableMessage(warning) << "\n";
  }
  if (!result) {
    const qev::BootEntryError& error = result.Error();
    if (error.Code == qev::ErrorCode::OutOfMemory) {
      throw std::bad_alloc();
    }
    if (error.NotDone.empty()) {
      return Failure(error.Message);
    }
    const qev::VariableChange& failed = error.NotDone.front();
    std::cerr << "devpath: cannot " << (failed.Removed ? "remove " : "write ")
              << PrintableMessage(failed.What + ": " + error.Message) << "\n";
    for (const qev::VariableChange& change : error.Done) {
      std::cerr << "devpath: done: " << (change.Removed ? "removed " : "wrote ")
                << PrintableMessage(change.What) << "\n";
    }
    for (const qev::VariableChange& change : error.NotDone) {
      std::cerr << "devpath: not done: " << (change.Removed ? "remove " : "write ")
                << PrintableMessage(change.What) << "\n";
    }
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

int RunBootCommand(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << devpath_boot::BootUsageText();
    return devpath_boot::ExitUsage;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    std::cout << devpath_boot::BootUsageText();
    return devpath_boot::ExitOk;
  }
  for (const devpath_boot::Subcommand& subcommand : devpath_boot::Subcommands) {
    if (name == subcommand.Name) {
      return subcommand.Run(argc - 1, argv + 1);
    }
  }
  std::vector<std::string_view> names;
  for (const devpath_boot::Subcommand& subcommand : devpath_boot::Subcommands) {
    names.push_back(subcommand.Name);
  }
  return devpath_boot::UsageError("unknown boot command " + std::string(name) +
                                  tool_options::DidYouMean(name, names));
}
