// devpath boot: lists, creates and changes the firmware's load options
// (Boot####, Driver####, SysPrep####) and their order variables.
#include "tools/devpath/boot/BootCommand.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "api/VariableStoreAccess.h"
#include "host/TextCodec.h"
#include "tools/devpath/Commands.h"
#include "tools/devpath/HostApi.h"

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
    "\n"
    "  --efivars DIR   the variable directory\n"
    "  --uboot-var-file FILE\n"
    "                  U-Boot's variable file instead of a directory: read and\n"
    "                  checked whole (a damaged file is refused with the byte\n"
    "                  where it is damaged), each change written as a new file\n"
    "                  renamed over it; a write command makes it when absent.\n"
    "                  Only non-volatile variables go in it, and U-Boot does\n"
    "                  not restore PK, KEK, db or dbx from it\n"
    "  --system        /sys/firmware/efi/efivars (changes the machine's entries)\n"
    "  --driver        Driver#### and DriverOrder instead of Boot####, BootOrder\n"
    "  --sysprep       SysPrep#### and SysPrepOrder\n"
    "  --json          (list) one JSON object\n"
    "  --force         (create) replace an existing entry; (order) allow numbers\n"
    "                  with no entry; (next) a number with no entry\n"
    "  --clear         (next) remove BootNext; (order) remove BootOrder;\n"
    "                  (timeout) remove Timeout\n"
    "  --dedupe        (order) drop repeated numbers, keeping the first of each\n"
    "  --wait SECONDS  (commands that write) wait at most this long for another\n"
    "                  command's lock, then give up (exit 1, nothing written);\n"
    "                  default: as long as it takes\n"
    "  --esp DIR       (persist) the mounted EFI system partition; default the\n"
    "                  FAT mount of the ESP's partition type (as udev recorded\n"
    "                  it), else the one at /efi, /boot/efi or /boot, else the\n"
    "                  only one\n"
    "\n"
    "create options:\n"
    "  --description TEXT        the entry's description (required)\n"
    "  --inactive                not active (default: active)\n"
    "  --hidden, --force-reconnect, --category boot|app\n"
    "  --optional-data TEXT      UCS-2 text, no terminator (a kernel command line)\n"
    "  --optional-data-ascii TEXT, --optional-data-hex HEX, --optional-data-file FILE\n"
    "  --number XXXX             (with a directory) the entry number; default the\n"
    "                            lowest free one\n"
    "  --order first|last|none   (with a directory) where it goes in the order;\n"
    "                            default first\n"
    "  --output FILE             without a directory: write the variable file\n"
    "                            (attributes 7, then the option) to FILE; default\n"
    "                            standard output when it is not a terminal\n"
    "  --lenient                 skip the strict check of the path texts\n"
    "  --disk DEV --part N --loader PATH\n"
    "                            the first path from a block device or image file:\n"
    "                            partition N's HD() node from its GPT or MBR\n"
    "                            (logical partitions from 5), then the file PATH\n"
    "                            on it, written with \\ ('\\EFI\\BOOT\\BOOTX64.EFI')\n"
    "  --sector-size BYTES       instead of the device's (512 for an image file)\n"
    "  --full-path               the hardware path from sysfs first (PciRoot, Pci,\n"
    "                            NVMe, Sata, Scsi, USB); refused where sysfs cannot\n"
    "                            describe a level\n"
    "  --sysfs ROOT              the sysfs tree to read (default /sys)\n"
    "  --allow-short             with --full-path: the short HD() form, with a\n"
    "                            warning, where the hardware path cannot be built\n"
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
};

int RunActivate(int argc, char** argv) {
  return RunBootActivate(argc, argv, true);
}
int RunDeactivate(int argc, char** argv) {
  return RunBootActivate(argc, argv, false);
}

constexpr Subcommand Subcommands[] = {
    {"list", RunBootList},         {"create", RunBootCreate},   {"delete", RunBootDelete},
    {"order", RunBootOrder},       {"next", RunBootNext},       {"activate", RunActivate},
    {"deactivate", RunDeactivate}, {"timeout", RunBootTimeout}, {"persist", RunBootPersist},
};

// Test hooks run at the steps of a change: the step at which the process
// ends, as a crash or a SIGKILL would, and the variable file another tool
// (one that takes no lock) creates at the first step.
unsigned KillAtStep = 0;

std::string& OtherWriterFile() {
  static std::string file;
  return file;
}

void TestStepHook(unsigned step) {
  if (step == 1 && !OtherWriterFile().empty()) {
    static constexpr char bytes[] = {7, 0, 0, 0, 'o', 't', 'h', 'e', 'r'};
    const int fd = open(OtherWriterFile().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 && write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
      close(fd);
    }
  }
  if (step == KillAtStep) {
    raise(SIGKILL);
  }
}

} // namespace

std::string SystemRoot() {
  const char* root = std::getenv("DEVPATH_BOOT_TEST_SYSTEM_ROOT");
  return root != nullptr ? root : "";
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

constexpr devpath_tool::OptionSpec CommonOptionSpecs[] = {
    {"--help"},
    {"-h"},
    {"--efivars", "a directory"},
    {"--uboot-var-file", "a file"},
    {"--system"},
    {"--driver"},
    {"--sysprep"},
    {"--wait", "a number of seconds"},
};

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

int ReadArguments(int argc, char** argv, std::span<const devpath_tool::OptionSpec> own,
                  CommonOptions* common, const TakeArgument& take) {
  constexpr std::size_t commonCount = std::size(CommonOptionSpecs);
  std::vector<devpath_tool::OptionSpec> table(std::begin(CommonOptionSpecs),
                                              std::end(CommonOptionSpecs));
  table.insert(table.end(), own.begin(), own.end());
  devpath_tool::OptionReader arguments(argc, argv, table);
  arguments.ReadNegativeNumbersAsOperands();
  for (devpath_tool::OptionReader::Kind kind;
       (kind = arguments.Next()) != devpath_tool::OptionReader::End;) {
    if (kind == devpath_tool::OptionReader::Bad) {
      return UsageError(arguments.Error());
    }
    const std::size_t index =
        kind == devpath_tool::OptionReader::Operand ? OperandIndex : arguments.Index();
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

int ShowUsage() {
  std::cout << BootUsage;
  return ExitOk;
}

int UsageError(const std::string& message) {
  std::cerr << "devpath: " << PrintableMessage(message) << " (see devpath boot --help)\n";
  return ExitUsage;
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
  if (const char* fail = std::getenv("DEVPATH_BOOT_TEST_FAIL_CHANGE")) {
    directory->FailChange(static_cast<unsigned>(std::strtoul(fail, nullptr, 10)));
  }
  if (const char* kill = std::getenv("DEVPATH_BOOT_TEST_KILL_AT_STEP")) {
    KillAtStep = static_cast<unsigned>(std::strtoul(kill, nullptr, 10));
  }
  if (const char* other = std::getenv("DEVPATH_BOOT_TEST_OTHER_WRITER")) {
    OtherWriterFile() = directory->Path() + "/" + other + "-" + GlobalVariableGuidName;
  }
  directory->SetStepHook(TestStepHook);
  if (std::getenv("DEVPATH_BOOT_TEST_EFIVARFS_WRITES") != nullptr) {
    directory->UseEfivarfsWrites();
  }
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
    std::cerr << devpath_boot::BootUsage;
    return devpath_boot::ExitUsage;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    std::cout << devpath_boot::BootUsage;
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
                                  devpath_tool::DidYouMean(name, names));
}
