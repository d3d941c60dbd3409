// devpath boot create: an EFI_LOAD_OPTION from a description, device-path
// texts and optional data, written as a variable file or into a directory.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/TextCodec.h"
#include "host/disk/DiskPath.h"
#include "qev/BootEntries.hpp"
#include "qev/DevicePath.hpp"
#include "tools/devpath/HostApi.h"
#include "tools/devpath/InputFiles.h"
#include "tools/devpath/boot/BootCommand.h"
#include "tools/devpath/boot/LoadOptionData.h"
#include "tools/devpath/disk/DiskEntry.h"

namespace devpath_boot {

namespace {

using qev::OrderPlace;

struct OrderPlaceName {
  const char* Name;
  OrderPlace Place;
};

constexpr OrderPlaceName OrderPlaceNames[] = {
    {"first", OrderPlace::First},
    {"last", OrderPlace::Last},
    {"none", OrderPlace::None},
};

// Filled by the Take* functions while the arguments are read, checked as a whole by
// ParseCreateArguments, then read by BuildOption and by one of the two writers. The std::optional
// members keep "not given" apart from an empty value, which the usage checks depend on.
struct CreateOptions {
  CommonOptions Common;
  std::optional<std::string> Description;
  // Entries start out active, so --inactive clears the bit and no option is needed to set it.
  std::uint32_t Attributes = OptionActive;
  // A flag of its own, not a test for empty OptionalData: an empty value, or a file that is not
  // read until BuildOption, also counts as given.
  bool HasOptionalData = false;
  std::vector<std::uint8_t> OptionalData;
  std::optional<std::string> OptionalDataFile;
  std::optional<std::string> Output;
  std::optional<std::string> NumberText; // --number, read once the kind is known
  std::optional<std::uint16_t> Number;
  // Stays empty without --order, so that ParseCreateArguments can refuse --order where there is no
  // store. WriteIntoDirectory puts First in its place.
  std::optional<OrderPlace> Place;
  bool Force = false;
  bool Lenient = false;
  std::vector<std::string> Paths;
  devpath_disk::DiskEntryOptions Disk;
  std::vector<std::uint8_t> Option; // the load option built from the above
};

// Each Take* reads one option's value into *options: "" when it is good, else
// the usage error, which names the option.

// The value in UCS-2 (qev::EncodeUcs2Text) into *data: "" or the usage
// error, which names the option.
std::string TakeUcs2(const char* option, std::string_view value, qev::Bytes* data) {
  qev::Result<qev::Bytes> encoded = devpath_tool::StopOnOutOfMemory(qev::EncodeUcs2Text(value));
  if (!encoded) {
    return std::string(option) + ": " + encoded.Error().Message;
  }
  *data = std::move(encoded).Value();
  return "";
}

// Optional data may be given once, by any one of its options.
std::string StartOptionalData(CreateOptions* options) {
  if (options->HasOptionalData) {
    return "give optional data only once";
  }
  options->HasOptionalData = true;
  return "";
}

// The encoded text is dropped: encoding here only checks that the description fits UCS-2, so that
// a bad one is a usage error that names the option. BuildOption hands the library the original
// text.
std::string TakeDescription(CreateOptions* options, std::string_view value) {
  qev::Bytes text;
  options->Description = value;
  // A firmware menu shows an entry by its description alone.
  return value.empty() ? "--description is empty: a boot menu would show nothing for the entry"
                       : TakeUcs2("--description", value, &text);
}

std::string TakeUcs2Data(CreateOptions* options, std::string_view value) {
  const std::string usage = StartOptionalData(options);
  return usage.empty() ? TakeUcs2("--optional-data", value, &options->OptionalData) : usage;
}

std::string TakeAsciiData(CreateOptions* options, std::string_view value) {
  // When data was already given, the message in usage also keeps the loop below from running, so
  // the first error is the one returned.
  const std::string usage = StartOptionalData(options);
  for (size_t i = 0; usage.empty() && i < value.size(); ++i) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass the comparison without
    // the cast. The position counts from 1: in "ab" followed by 0xC3, the message says byte 3.
    if (static_cast<unsigned char>(value[i]) >= 0x80) {
      return "--optional-data-ascii: not an ASCII character at byte " + std::to_string(i + 1);
    }
  }
  // One byte for each character, with no terminator added; TakeUcs2Data is the form that encodes
  // the text.
  options->OptionalData.assign(value.begin(), value.end());
  return usage;
}

std::string TakeHexData(CreateOptions* options, std::string_view value) {
  std::string usage = StartOptionalData(options);
  std::string error;
  if (usage.empty() && !host::HexToBytes(value, &options->OptionalData, &error)) {
    usage = "--optional-data-hex: " + error;
  }
  return usage;
}

// Only the name is kept here. BuildOption reads the file once all arguments have passed their
// checks, so a usage error never depends on the file.
std::string TakeDataFile(CreateOptions* options, std::string_view value) {
  options->OptionalDataFile = value;
  return StartOptionalData(options);
}

std::string TakeOutput(CreateOptions* options, std::string_view value) {
  options->Output = value;
  return "";
}

// The category is a field of several bits, not a flag: the whole field is cleared before the new
// value goes in, so the last --category wins and the other attributes stay. "boot" is the field's
// zero value.
std::string TakeCategory(CreateOptions* options, std::string_view value) {
  if (value != "boot" && value != "app") {
    return "--category takes boot or app";
  }
  options->Attributes =
      (options->Attributes & ~OptionCategoryMask) | (value == "app" ? OptionCategoryApp : 0);
  return "";
}

// The text cannot be parsed yet: the prefix it may carry belongs to the kind of entry, and the
// option that picks the kind may come later on the command line.
std::string TakeNumber(CreateOptions* options, std::string_view value) {
  options->NumberText = value;
  return "";
}

std::string TakeOrder(CreateOptions* options, std::string_view value) {
  for (const OrderPlaceName& place : OrderPlaceNames) {
    options->Place = value == place.Name ? std::optional(place.Place) : options->Place;
  }
  return options->Place ? "" : "--order takes first, last or none";
}

// Serves the options that take no value: each table row names the bits to set and the bits to
// clear. Clear is applied last, so a bit named in both would end up cleared.
template <std::uint32_t Set, std::uint32_t Clear>
std::string TakeAttribute(CreateOptions* options, std::string_view) {
  options->Attributes = (options->Attributes | Set) & ~Clear;
  return "";
}

std::string TakeForce(CreateOptions* options, std::string_view) {
  options->Force = true;
  return "";
}

std::string TakeLenient(CreateOptions* options, std::string_view) {
  options->Lenient = true;
  return "";
}

// What takes the value of each of create's own options besides those of a
// disk (the option table describes them).
struct CreateOption {
  devpath_tool::OptionId Id;
  std::string (*Take)(CreateOptions* options, std::string_view value);
};

constexpr CreateOption CreateOptionTable[] = {
    {devpath_tool::OptionId::Description, TakeDescription},
    {devpath_tool::OptionId::Inactive, TakeAttribute<0, OptionActive>},
    {devpath_tool::OptionId::Hidden, TakeAttribute<OptionHidden, 0>},
    {devpath_tool::OptionId::ForceReconnect, TakeAttribute<OptionForceReconnect, 0>},
    {devpath_tool::OptionId::Category, TakeCategory},
    {devpath_tool::OptionId::OptionalData, TakeUcs2Data},
    {devpath_tool::OptionId::OptionalDataAscii, TakeAsciiData},
    {devpath_tool::OptionId::OptionalDataHex, TakeHexData},
    {devpath_tool::OptionId::OptionalDataFile, TakeDataFile},
    {devpath_tool::OptionId::Number, TakeNumber},
    {devpath_tool::OptionId::Order, TakeOrder},
    {devpath_tool::OptionId::Force, TakeForce},
    {devpath_tool::OptionId::Output, TakeOutput},
    {devpath_tool::OptionId::Lenient, TakeLenient},
};

// Takes one of create's options: its own, else one of a disk.
std::string TakeCreateOption(devpath_tool::OptionId option, std::string_view value,
                             CreateOptions* options) {
  // A linear search that stops at the first row with the id, so a second row for the same id would
  // have no effect.
  for (const CreateOption& row : CreateOptionTable) {
    if (row.Id == option) {
      return row.Take(options, value);
    }
  }
  // An id with no row above ends up here, so a new option of create needs its row in
  // CreateOptionTable or it is treated as a disk option.
  return devpath_disk::TakeDiskOption(option, value, &options->Disk);
}

// Parses the arguments; returns ExitOk, HelpShown or the usage status.
int ParseCreateArguments(int argc, char** argv, CreateOptions* options) {
  // The lambda runs once for each argument and answers with "" or a usage error. An argument
  // without an option id is a device-path text, and the texts keep their order from the command
  // line.
  const int read = ReadArguments(
      argc, argv, devpath_tool::BootCreate, &options->Common,
      [&](std::optional<devpath_tool::OptionId> option, std::string_view value) -> std::string {
        if (!option) {
          options->Paths.emplace_back(value);
          return "";
        }
        return TakeCreateOption(*option, value, options);
      });
  if (read != ExitOk) {
    return read;
  }
  // The same three options decide in RunBootCreate which writer runs; the two tests must stay
  // alike, or options would be checked for one target and used for the other.
  const bool toDirectory =
      options->Common.Directory || options->Common.VariableFile || options->Common.System;
  // Common.Kind is settled only now that all arguments have been read, which is why the number
  // waited as text.
  if (std::uint16_t number; options->NumberText) {
    if (!ParseEntryNumber(*options->NumberText, options->Common.Kind->Prefix, &number)) {
      return UsageError(std::string("--number takes one to four hexadecimal digits (or ") +
                        options->Common.Kind->Prefix + "0001)");
    }
    options->Number = number;
  }
  if (!options->Description) {
    return UsageError("boot create needs --description TEXT");
  }
  if (options->Paths.empty() && !options->Disk.Disk) {
    return UsageError("boot create needs at least one PATH-TEXT, or --disk DEV");
  }
  // BuildOption dereferences the disk's partition and loader without a test, so the disk options
  // have to be checked as a group before it runs.
  if (const std::string usage = devpath_disk::DiskOptionsUsage(options->Disk); !usage.empty()) {
    return UsageError(usage);
  }
  if (const std::string usage = StoreOptionsUsage(options->Common); !usage.empty()) {
    return UsageError(usage);
  }
  if (toDirectory && options->Output) {
    return UsageError("--output and a variable store exclude each other");
  }
  // These three say where an entry goes among others in a store. A single variable file has no
  // order and no other entries, so they are refused there instead of being ignored.
  if (!toDirectory && (options->Number || options->Place || options->Force)) {
    return UsageError(
        "--number, --order and --force need --efivars DIR, --uboot-var-file FILE or --system");
  }
  if (!toDirectory && options->Common.Wait) {
    return UsageError("--wait needs a variable store to lock; --output writes no store");
  }
  return ExitOk;
}

// The option's bytes from the arguments, built by the library; false after
// saying what is wrong.
bool BuildOption(const CreateOptions& options, std::vector<std::uint8_t>* option) {
  qev::NewBootEntry entry;
  entry.Description = *options.Description;
  entry.Attributes = options.Attributes;
  entry.PathTexts = options.Paths;
  entry.OptionalData = options.OptionalData;
  entry.Lenient = options.Lenient;
  std::string error;
  // The file's bytes go straight into the entry. They replace nothing, since StartOptionalData
  // lets only one source of optional data through.
  if (options.OptionalDataFile &&
      !devpath_tool::ReadInputFile(*options.OptionalDataFile, &entry.OptionalData, &error,
                                   "--optional-data-file")) {
    // The comma operator reports the error and drops the status Failure returns; the caller picks
    // the exit status from false.
    return Failure(error), false;
  }
  if (options.Disk.Disk) {
    qev::DiskEntryPath disk;
    disk.Disk = {*options.Disk.Disk, *options.Disk.Part, options.Disk.SectorSize};
    disk.Loader = *options.Disk.Loader;
    disk.FullPath = options.Disk.FullPath;
    disk.AllowShort = options.Disk.AllowShort;
    disk.Sysfs = options.Disk.Sysfs.value_or(devpath_disk::DefaultSysfsRoot);
    entry.Disk = std::move(disk);
  }
  const qev::Result<qev::BuiltLoadOption, qev::LoadOptionError> built = qev::BuildLoadOption(entry);
  // Lines are printed in both outcomes: notes about an option that was built, or details that come
  // before the final error message.
  const std::vector<std::string>& lines = built ? built.Value().Notes : built.Error().Lines;
  for (const std::string& line : lines) {
    std::cerr << "devpath: " << PrintableMessage(line) << "\n";
  }
  if (!built) {
    // Lack of memory is thrown on instead of being reported as a fault of the arguments.
    if (built.Error().Code == qev::ErrorCode::OutOfMemory) {
      throw std::bad_alloc();
    }
    return Failure(built.Error().Message), false;
  }
  *option = built.Value().Option;
  return true;
}

int WriteVariableFile(const CreateOptions& options, const std::vector<std::uint8_t>& option) {
  // The output is binary and would garble a terminal. With --output, standard output is not
  // written to and the test is skipped.
  if (!options.Output && isatty(STDOUT_FILENO)) {
    return UsageError("standard output is a terminal: give --output FILE or --efivars DIR");
  }
  const std::vector<std::uint8_t> bytes =
      host::EncodeVariableFile({DefaultVariableAttributes, option});
  if (!options.Output) {
    std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    // A failed write is said (or, for a reader that has gone, not) as the
    // tool ends, as for every command's output.
    return std::cout ? ExitOk : ExitFailure;
  }
  std::string error;
  return host::WriteRegularFile(*options.Output, bytes, &error) ? ExitOk : Failure(error);
}

int WriteIntoDirectory(const CreateOptions& options) {
  std::optional<qev::VariableStore> store;
  const int opened = OpenForChange(options.Common, &store);
  if (opened != ExitOk) {
    return opened;
  }
  // This is the library's CreateOptions; unqualified, the name means the struct of the same name
  // in this file.
  qev::CreateOptions where;
  where.Kind = ApiKind(*options.Common.Kind);
  where.Number = options.Number;
  where.Place = options.Place.value_or(qev::OrderPlace::First);
  where.Replace = options.Force;
  return Report(qev::CreateBootEntry(*store, options.Option, *options.Description, where));
}

} // namespace

int RunBootCreate(int argc, char** argv) {
  CreateOptions options;
  const int parsed = ParseCreateArguments(argc, argv, &options);
  if (parsed != ExitOk) {
    return parsed == HelpShown ? ExitOk : parsed;
  }
  // The option is built before any store is opened, so a path text that does not parse leaves the
  // store untouched. Writing into a member of the same object is fine because BuildOption does not
  // read Option and assigns it last.
  if (!BuildOption(options, &options.Option)) {
    return ExitFailure;
  }
  return options.Common.Directory || options.Common.VariableFile || options.Common.System
             ? WriteIntoDirectory(options)
             : WriteVariableFile(options, options.Option);
}

} // namespace devpath_boot
