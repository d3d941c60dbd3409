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
#include <string_view>
#include <utility>
#include <vector>

#include "host/TextCodec.h"
#include "tools/devpath/Commands.h"

namespace devpath_boot {

namespace {

constexpr OptionKind Kinds[] = {
    {"Boot", "BootOrder"},
    {"Driver", "DriverOrder"},
    {"SysPrep", "SysPrepOrder"},
};

constexpr const char* BootUsage =
    "usage: devpath boot list [--efivars DIR] [--json] [--driver | --sysprep]\n"
    "       devpath boot create --description TEXT [OPTIONS] PATH-TEXT...\n"
    "       devpath boot create --description TEXT --disk DEV --part N --loader PATH\n"
    "                           [--full-path] [OPTIONS]\n"
    "       devpath boot delete XXXX\n"
    "       devpath boot order XXXX,YYYY,... [--force] | --dedupe | --clear\n"
    "       devpath boot next XXXX | --clear\n"
    "       devpath boot timeout SECONDS | --clear\n"
    "       devpath boot activate XXXX\n"
    "       devpath boot deactivate XXXX\n"
    "\n"
    "Reads and changes the load options in a directory of firmware variables,\n"
    "one file per variable as efivarfs keeps them (Boot0001-8be4df61-93ca-11d2-\n"
    "aa0d-00e098032b8c: a 4-byte attribute word, then the data). list reads\n"
    "/sys/firmware/efi/efivars unless --efivars DIR is given; every command that\n"
    "changes variables needs --efivars DIR, or --system for that directory.\n"
    "\n"
    "An option's value is the next argument or follows '=' (--efivars=DIR).\n"
    "\n"
    "  --efivars DIR   the variable directory\n"
    "  --system        /sys/firmware/efi/efivars (changes the machine's entries)\n"
    "  --driver        Driver#### and DriverOrder instead of Boot####, BootOrder\n"
    "  --sysprep       SysPrep#### and SysPrepOrder\n"
    "  --json          (list) one JSON object\n"
    "  --force         (create) replace an existing entry; (order) allow numbers\n"
    "                  with no entry; (next) a number with no entry\n"
    "  --clear         (next) remove BootNext; (order) remove BootOrder;\n"
    "                  (timeout) remove Timeout\n"
    "  --dedupe        (order) drop repeated numbers, keeping the first of each\n"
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
    {"deactivate", RunDeactivate}, {"timeout", RunBootTimeout},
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

// Where the machine's variables are: /sys, or for tests another root.
std::string SystemRoot() {
  const char* root = std::getenv("DEVPATH_BOOT_TEST_SYSTEM_ROOT");
  return root != nullptr ? root : "";
}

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

CommonOptions::CommonOptions() : Kind(&Kinds[0]) {}

bool CommonOptions::IsBoot() const {
  return Kind == &Kinds[0];
}

namespace {

enum CommonOption { Help, HelpShort, Efivars, System, Driver, SysPrep };

constexpr devpath_tool::OptionSpec CommonOptionSpecs[] = {
    {"--help"}, {"-h"}, {"--efivars", "a directory"}, {"--system"}, {"--driver"}, {"--sysprep"},
};

// Takes a common option other than the help; returns "" or the usage error.
std::string TakeCommonOption(CommonOption option, std::string_view value, CommonOptions* options) {
  if (option == Efivars) {
    options->Directory = value;
    return value.empty() ? "--efivars needs a directory" : "";
  }
  if (option == System) {
    options->System = true;
    return "";
  }
  const OptionKind* kind = &Kinds[option == Driver ? 1 : 2];
  const bool other = options->Kind != &Kinds[0] && options->Kind != kind;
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

int OpenDirectory(const CommonOptions& options, VariableDirectory* directory) {
  std::string error;
  if (options.Directory) {
    return directory->Open(*options.Directory, &error) ? ExitOk : Failure(error);
  }
  const std::string problem = SystemVariablesProblem();
  if (!problem.empty()) {
    return Failure(problem);
  }
  return directory->Open(SystemRoot() + SystemVariableDirectory, &error) ? ExitOk : Failure(error);
}

int OpenForChange(const CommonOptions& options, VariableDirectory* directory) {
  if (options.Directory && options.System) {
    return UsageError("--efivars and --system exclude each other");
  }
  if (!options.Directory && !options.System) {
    return UsageError("give --efivars DIR, or --system to change the machine's variables");
  }
  const int opened = OpenDirectory(options, directory);
  if (opened != ExitOk) {
    return opened;
  }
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
  std::string error;
  if (!directory->Lock(&error)) {
    return Failure(error + "; nothing written");
  }
  return ExitOk;
}

std::string OptionName(const OptionKind& kind, std::uint16_t number) {
  return kind.Prefix + OptionNumberText(number);
}

ReadResult<std::vector<std::uint16_t>> OptionNumbers(const VariableDirectory& directory,
                                                     const OptionKind& kind) {
  std::vector<std::string> names;
  std::string error;
  if (!directory.Names(&names, &error)) {
    return ReadError{error, {}};
  }
  std::vector<std::uint16_t> numbers;
  for (const std::string& name : names) {
    std::uint16_t number;
    if (ParseOptionName(name, kind.Prefix, &number)) {
      numbers.push_back(number);
    }
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

ReadResult<Order> ReadOrder(const VariableDirectory& directory, const OptionKind& kind) {
  std::string error;
  std::optional<Variable> read = directory.Read(kind.OrderName, &error);
  if (!error.empty()) {
    return ReadError{std::string(kind.OrderName) + ": " + error, {}};
  }
  Order order;
  if (!read) {
    return order;
  }
  if (!DecodeNumberList(read->Data, &order.Numbers)) {
    return ReadError{std::string(kind.OrderName) + ": " + std::to_string(read->Data.size()) +
                         " bytes, not a whole number of 2-byte entries",
                     read->Data};
  }
  order.Present = true;
  order.Stored = std::move(*read);
  return order;
}

std::string OrderText(const std::vector<std::uint16_t>& order) {
  std::string text;
  for (const std::uint16_t number : order) {
    text += (text.empty() ? "" : ",") + OptionNumberText(number);
  }
  return text.empty() ? "(empty)" : text;
}

int ApplyChanges(VariableDirectory* directory, const std::vector<Change>& requested) {
  // No variable holds no data: the firmware deletes one written without data
  // (efivarfs passes such a write on as a delete), so an order left with no
  // number is removed, as it is on the firmware, in a folder as well.
  std::vector<Change> changes = requested;
  for (Change& change : changes) {
    if (change.Value && change.Value->Data.empty()) {
      change.Value.reset();
    }
  }
  for (size_t i = 0; i < changes.size(); ++i) {
    const Change& change = changes[i];
    std::string error;
    bool exists = false;
    const bool done = !change.Value ? directory->Remove(change.Name, &error)
                      : change.Exclusive
                          ? directory->Create(change.Name, *change.Value, &exists, &error)
                          : directory->Write(change.Name, *change.Value, &error);
    if (done) {
      continue;
    }
    if (exists && i == 0) {
      return VariableTaken;
    }
    std::cerr << "devpath: cannot " << (change.Value ? "write " : "remove ")
              << PrintableMessage(change.What + ": " + error) << "\n";
    for (size_t j = 0; j < i; ++j) {
      std::cerr << "devpath: done: " << (changes[j].Value ? "wrote " : "removed ")
                << PrintableMessage(changes[j].What) << "\n";
    }
    for (size_t j = i; j < changes.size(); ++j) {
      std::cerr << "devpath: not done: " << (changes[j].Value ? "write " : "remove ")
                << PrintableMessage(changes[j].What) << "\n";
    }
    return ExitFailure;
  }
  for (const Change& change : changes) {
    std::cout << (change.Value ? "wrote " : "removed ") << PrintableMessage(change.What) << "\n";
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
  return devpath_boot::UsageError("unknown boot command " + std::string(name));
}
