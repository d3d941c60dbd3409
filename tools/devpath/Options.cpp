/*
 * Holds the command-line options as one constant table and picks out the part that concerns a
 * given command. Each row carries a set of command bits, and a lookup is a single pass that tests
 * one bit against that set. OptionsOf makes the first cut, by who takes an option;
 * OfferedOptionsOf filters that result again, dropping what the command takes only to refuse. Both
 * keep the table's order and return copies, while OptionRows hands out the table itself. Nothing
 * here changes after compilation, so the functions may be called in any order.
 */
#include "tools/devpath/Options.h"

#include <string>

namespace devpath_tool {

namespace {

// The boot commands that read --driver and --sysprep only to say that they
// have no such form.
constexpr CommandSet OneKindOnly = BootNext | BootTimeout | BootPersist;

// A row is the inner braces for the OptionSpec base, then Id, Commands and, where given, Refused;
// a row that leaves Refused out refuses nobody. A name may have several rows when its help differs
// by command: "--node" has one for Parse and one for Format, both with OptionId::Node. Their
// command sets must stay disjoint, or OptionsOf would return the name twice for one command. Rows
// with no Help, such as "-h", are still taken and offered, but devpath_options leaves them out of
// its "sections" output. A ValueName is what marks an option as taking a value there.
constexpr OptionRow Rows[] = {
    // parse
    {{.Name = "--node", .Help = "each TEXT is the text of one node, printed without an end node"},
     OptionId::Node,
     Parse},
    {{.Name = "--strict",
      .Help = "refuse a text whose arguments do not mean what they say (a number\n"
              "too large for its field, an unknown keyword, a malformed GUID or\n"
              "address, an argument too many, ...): one line per problem on\n"
              "standard error and nothing on standard output for that input"},
     OptionId::Strict,
     Parse},
    {{.Name = "--quiet",
      .Help = "without --strict such problems are warnings on standard error and\n"
              "the bytes are still printed; --quiet leaves the warnings out"},
     OptionId::Quiet,
     Parse},

    // format
    {{.Name = "--display-only",
      .Help = "shorter display texts (AcpiEx, Ata, IPv4, IPv6, CDROM, BBS)"},
     OptionId::DisplayOnly,
     Format},
    {{.Name = "--shortcuts", .Help = "short names of well-known messaging vendor nodes"},
     OptionId::Shortcuts,
     Format},
    {{.Name = "--node", .Help = "the input is one node; no end node is needed"},
     OptionId::Node,
     Format},
    {{.Name = "--file",
      .ValueName = "a path",
      .Value = "PATH",
      .Help = "read raw bytes from the regular file PATH instead, or from\n"
              "standard input when PATH is -",
      .CompleteFiles = true},
     OptionId::File,
     Format},
    {{.Name = "--efivar", .Help = "skip the 4-byte attributes prefix of an efivarfs file"},
     OptionId::Efivar,
     Format},
    {{.Name = "--load-option",
      .Help = "decode an EFI_LOAD_OPTION (Boot#### or Driver####), its\n"
              "optional data shown as devpath boot list shows it; a\n"
              "--file named Boot####-<GUID> implies both options"},
     OptionId::LoadOption,
     Format},
    {{.Name = "--help", .Help = "show this text"}, OptionId::Help, Parse | Format},

    // Every boot command: the help (listed in the usage's synopsis, not as
    // an option line), the store and the kind of option.
    {{.Name = "--help"}, OptionId::Help, EveryBootCommand},
    {{.Name = "-h"}, OptionId::Help, EveryCommand},
    {{.Name = "--efivars",
      .ValueName = "a directory",
      .Value = "DIR",
      .Help = "the variable directory",
      .CompleteDirectories = true},
     OptionId::Efivars,
     EveryBootCommand},
    {{.Name = "--uboot-var-file",
      .ValueName = "a file",
      .Value = "FILE",
      .Help = "U-Boot's variable file instead of a directory: read and\n"
              "checked whole (a damaged file is refused with the byte\n"
              "where it is damaged), each change written as a new file\n"
              "renamed over it; a write command makes it when absent.\n"
              "Only non-volatile variables go in it, and U-Boot does\n"
              "not restore PK, KEK, db or dbx from it",
      .CompleteFiles = true},
     OptionId::UbootVarFile,
     EveryBootCommand},
    {{.Name = "--system", .Help = "/sys/firmware/efi/efivars (changes the machine's entries)"},
     OptionId::System,
     EveryBootCommand},
    {{.Name = "--driver", .Help = "Driver#### and DriverOrder instead of Boot####, BootOrder"},
     OptionId::Driver,
     EveryBootCommand,
     OneKindOnly},
    {{.Name = "--sysprep", .Help = "SysPrep#### and SysPrepOrder"},
     OptionId::SysPrep,
     EveryBootCommand,
     OneKindOnly},
    {{.Name = "--wait",
      .ValueName = "a number of seconds",
      .Value = "SECONDS",
      .Help = "(commands that write) wait at most this long for another\n"
              "command's lock, then give up (exit 1, nothing written);\n"
              "default: as long as it takes"},
     OptionId::Wait,
     EveryBootCommand,
     BootList},

    // Flags of some boot commands, each described once for all of them.
    {{.Name = "--json", .Help = "(list) one JSON object"}, OptionId::Json, BootList},
    {{.Name = "--force",
      .Help = "(create) replace an existing entry; (order) allow numbers\n"
              "with no entry; (next) a number with no entry"},
     OptionId::Force,
     BootCreate | BootOrder | BootNext},
    {{.Name = "--clear",
      .Help = "(next) remove BootNext; (order) remove BootOrder;\n"
              "(timeout) remove Timeout"},
     OptionId::Clear,
     BootNext | BootOrder | BootTimeout},
    {{.Name = "--dedupe", .Help = "(order) drop repeated numbers, keeping the first of each"},
     OptionId::Dedupe,
     BootOrder},
    {{.Name = "--esp",
      .ValueName = "a directory",
      .Value = "DIR",
      .Help = "(persist) the mounted EFI system partition; default the\n"
              "FAT mount of the ESP's partition type (as udev recorded\n"
              "it), else the one at /efi, /boot/efi or /boot, else the\n"
              "only one",
      .CompleteDirectories = true},
     OptionId::Esp,
     BootPersist},

    // create's own (listed under "create options:").
    {{.Name = "--description",
      .ValueName = "a text",
      .Value = "TEXT",
      .Help = "the entry's description (required)"},
     OptionId::Description,
     BootCreate},
    {{.Name = "--inactive", .Help = "not active (default: active)"},
     OptionId::Inactive,
     BootCreate},
    {{.Name = "--hidden", .Help = "hidden: not shown in the firmware's boot menu"},
     OptionId::Hidden,
     BootCreate},
    {{.Name = "--force-reconnect", .Help = "the force-reconnect attribute"},
     OptionId::ForceReconnect,
     BootCreate},
    {{.Name = "--category",
      .ValueName = "boot or app",
      .Value = "boot|app",
      .Help = "the category attribute (default boot)",
      .CompleteWords = [] { return std::string("boot app"); }},
     OptionId::Category,
     BootCreate},
    {{.Name = "--optional-data",
      .ValueName = "a text",
      .Value = "TEXT",
      .Help = "UCS-2 text, no terminator (a kernel command line)"},
     OptionId::OptionalData,
     BootCreate},
    {{.Name = "--optional-data-ascii",
      .ValueName = "a text",
      .Value = "TEXT",
      .Help = "ASCII text instead"},
     OptionId::OptionalDataAscii,
     BootCreate},
    {{.Name = "--optional-data-hex",
      .ValueName = "hexadecimal digits",
      .Value = "HEX",
      .Help = "bytes in hexadecimal instead"},
     OptionId::OptionalDataHex,
     BootCreate},
    {{.Name = "--optional-data-file",
      .ValueName = "a file",
      .Value = "FILE",
      .Help = "the bytes of a file (- standard input) instead",
      .CompleteFiles = true},
     OptionId::OptionalDataFile,
     BootCreate},
    {{.Name = "--number",
      .ValueName = "an entry number",
      .Value = "XXXX",
      .Help = "(with a directory) the entry number; default the\n"
              "lowest free one"},
     OptionId::Number,
     BootCreate},
    {{.Name = "--order",
      .ValueName = "first, last or none",
      .Value = "first|last|none",
      .Help = "(with a directory) where it goes in the order;\n"
              "default first",
      .CompleteWords = [] { return std::string("first last none"); }},
     OptionId::Order,
     BootCreate},
    {{.Name = "--output",
      .ValueName = "a file",
      .Value = "FILE",
      .Help = "without a directory: write the variable file\n"
              "(attributes 7, then the option) to FILE; default\n"
              "standard output when it is not a terminal",
      .CompleteFiles = true},
     OptionId::Output,
     BootCreate},
    {{.Name = "--lenient", .Help = "skip the strict check of the path texts"},
     OptionId::Lenient,
     BootCreate},

    // create's first path from a disk.
    {{.Name = "--disk",
      .ValueName = "a device or image file",
      .Value = "DEV",
      .Help = "the first path from a block device or image file\n"
              "(with --part and --loader):",
      .CompleteFiles = true},
     OptionId::Disk,
     BootCreate},
    {{.Name = "--part",
      .ValueName = "a partition number",
      .Value = "N",
      .Help = "partition N's HD() node from its GPT or MBR\n"
              "(logical partitions from 5), then"},
     OptionId::Part,
     BootCreate},
    {{.Name = "--loader",
      .ValueName = "a path",
      .Value = "PATH",
      .Help = "the file PATH on it, written with \\\n"
              "('\\EFI\\BOOT\\BOOTX64.EFI')"},
     OptionId::Loader,
     BootCreate},
    {{.Name = "--sector-size",
      .ValueName = "a number of bytes",
      .Value = "BYTES",
      .Help = "instead of the device's (512 for an image file)",
      .CompleteWords = [] { return std::string("512 4096"); }},
     OptionId::SectorSize,
     BootCreate},
    {{.Name = "--full-path",
      .Help = "the hardware path from sysfs first (PciRoot, Pci,\n"
              "NVMe, Sata, Scsi, USB); refused where sysfs cannot\n"
              "describe a level"},
     OptionId::FullPath,
     BootCreate},
    {{.Name = "--allow-short",
      .Help = "with --full-path: the short HD() form, with a\n"
              "warning, where the hardware path cannot be built"},
     OptionId::AllowShort,
     BootCreate},
    {{.Name = "--sysfs",
      .ValueName = "a directory",
      .Value = "ROOT",
      .Help = "the sysfs tree to read (default /sys)",
      .CompleteDirectories = true},
     OptionId::Sysfs,
     BootCreate},
};

} // namespace

// Gives a view of the table without copying it. The array has static storage, so the span stays
// valid for the whole run, and a caller may keep it.
std::span<const OptionRow> OptionRows() {
  // The span takes its length from the array's type, so a row added to the table needs no count
  // changed here.
  return Rows;
}

// Expects a single command, not a set: the parameter is the enum, and a combination such as Parse
// | Format is a plain integer that does not convert to it without a cast. For Parse the pass finds
// five rows: --node, --strict, --quiet, --help and -h. The second --node row, the one for Format,
// is passed over, so the caller gets the help that fits its command.
std::vector<OptionRow> OptionsOf(Command command) {
  std::vector<OptionRow> rows;
  for (const OptionRow& row : Rows) {
    // Command values are distinct powers of two, so a nonzero result means that the row's set
    // holds this command. For BootList, bit 4, the --json row gives 4 & 4 = 4 and is kept, while
    // --dedupe, which names only BootOrder (32), gives 32 & 4 = 0.
    if ((row.Commands & command) != 0) {
      rows.push_back(row);
    }
  }
  // Not empty for any command now in the enum, since the "-h" row names EveryCommand. A new
  // command bit must be added to that set, or to rows of its own, before anything is found for it.
  return rows;
}

// Starts from OptionsOf, so a Refused bit has an effect only where Commands holds the same bit. A
// refused option therefore has to stay in Commands as well. The completion generator relies on the
// difference between the two lists: it offers the names from this one, but collects the options
// that take a value from OptionsOf, so that the value after a refused --wait is not counted as an
// operand.
std::vector<OptionRow> OfferedOptionsOf(Command command) {
  std::vector<OptionRow> rows;
  // The vector returned here is a temporary that the range-based for keeps alive until the loop
  // ends. The row reference is good only within the loop, which is why rows are copied out.
  for (const OptionRow& row : OptionsOf(command)) {
    // With BootList (4), --wait has Refused = 4, so 4 & 4 is nonzero and the row is dropped,
    // leaving eight of the nine rows that list takes. With BootDelete (16) the same row gives 4 &
    // 16 = 0 and stays. BootNext loses two rows, --driver and --sysprep, through OneKindOnly.
    if ((row.Refused & command) == 0) {
      rows.push_back(row);
    }
  }
  return rows;
}

} // namespace devpath_tool
