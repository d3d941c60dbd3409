// devpath boot create: an EFI_LOAD_OPTION from a description, device-path
// texts and optional data, written as a variable file or into a directory.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/TextCodec.h"
#include "qev/DevicePath.hpp"
#include "tools/devpath/HostApi.h"
#include "tools/devpath/InputFiles.h"
#include "tools/devpath/boot/BootCommand.h"
#include "tools/devpath/boot/LoadOptionData.h"
#include "tools/devpath/disk/DiskEntry.h"

namespace devpath_boot {

namespace {

enum class OrderPlace { First, Last, None };

struct OrderPlaceName {
  const char* Name;
  OrderPlace Place;
};

constexpr OrderPlaceName OrderPlaceNames[] = {
    {"first", OrderPlace::First},
    {"last", OrderPlace::Last},
    {"none", OrderPlace::None},
};

struct CreateOptions {
  CommonOptions Common;
  std::optional<std::string> Description;
  std::uint32_t Attributes = OptionActive;
  bool HasOptionalData = false;
  std::vector<std::uint8_t> OptionalData;
  std::optional<std::string> OptionalDataFile;
  std::optional<std::string> Output;
  std::optional<std::string> NumberText; // --number, read once the kind is known
  std::optional<std::uint16_t> Number;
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
  const std::string usage = StartOptionalData(options);
  for (size_t i = 0; usage.empty() && i < value.size(); ++i) {
    if (static_cast<unsigned char>(value[i]) >= 0x80) {
      return "--optional-data-ascii: not an ASCII character at byte " + std::to_string(i + 1);
    }
  }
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

std::string TakeDataFile(CreateOptions* options, std::string_view value) {
  options->OptionalDataFile = value;
  return StartOptionalData(options);
}

std::string TakeOutput(CreateOptions* options, std::string_view value) {
  options->Output = value;
  return "";
}

std::string TakeCategory(CreateOptions* options, std::string_view value) {
  if (value != "boot" && value != "app") {
    return "--category takes boot or app";
  }
  options->Attributes =
      (options->Attributes & ~OptionCategoryMask) | (value == "app" ? OptionCategoryApp : 0);
  return "";
}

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

// The options of create besides the common ones and those of a disk: how
// the option reader reads each, and what takes its value.
struct CreateOption {
  devpath_tool::OptionSpec Spec;
  std::string (*Take)(CreateOptions* options, std::string_view value);
};

constexpr CreateOption CreateOptionTable[] = {
    {{"--description", "a text"}, TakeDescription},
    {{"--inactive"}, TakeAttribute<0, OptionActive>},
    {{"--hidden"}, TakeAttribute<OptionHidden, 0>},
    {{"--force-reconnect"}, TakeAttribute<OptionForceReconnect, 0>},
    {{"--category", "boot or app"}, TakeCategory},
    {{"--optional-data", "a text"}, TakeUcs2Data},
    {{"--optional-data-ascii", "a text"}, TakeAsciiData},
    {{"--optional-data-hex", "hexadecimal digits"}, TakeHexData},
    {{"--optional-data-file", "a file"}, TakeDataFile},
    {{"--number", "an entry number"}, TakeNumber},
    {{"--order", "first, last or none"}, TakeOrder},
    {{"--force"}, TakeForce},
    {{"--output", "a file"}, TakeOutput},
    {{"--lenient"}, TakeLenient},
};

// Parses the arguments; returns ExitOk, HelpShown or the usage status.
int ParseCreateArguments(int argc, char** argv, CreateOptions* options) {
  const std::span<const devpath_tool::OptionSpec> diskOptions = devpath_disk::DiskOptions();
  std::vector<devpath_tool::OptionSpec> table;
  for (const CreateOption& row : CreateOptionTable) {
    table.push_back(row.Spec);
  }
  table.insert(table.end(), diskOptions.begin(), diskOptions.end());
  const int read = ReadArguments(argc, argv, table, &options->Common,
                                 [&](std::size_t index, std::string_view value) -> std::string {
                                   constexpr std::size_t createCount = std::size(CreateOptionTable);
                                   if (index == OperandIndex) {
                                     options->Paths.emplace_back(value);
                                     return "";
                                   }
                                   return index < createCount
                                              ? CreateOptionTable[index].Take(options, value)
                                              : devpath_disk::TakeDiskOption(index - createCount,
                                                                             value, &options->Disk);
                                 });
  if (read != ExitOk) {
    return read;
  }
  const bool toDirectory =
      options->Common.Directory || options->Common.VariableFile || options->Common.System;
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
  if (const std::string usage = devpath_disk::DiskOptionsUsage(options->Disk); !usage.empty()) {
    return UsageError(usage);
  }
  if (const std::string usage = StoreOptionsUsage(options->Common); !usage.empty()) {
    return UsageError(usage);
  }
  if (toDirectory && options->Output) {
    return UsageError("--output and a variable store exclude each other");
  }
  if (!toDirectory && (options->Number || options->Place || options->Force)) {
    return UsageError(
        "--number, --order and --force need --efivars DIR, --uboot-var-file FILE or --system");
  }
  if (!toDirectory && options->Common.Wait) {
    return UsageError("--wait needs a variable store to lock; --output writes no store");
  }
  return ExitOk;
}

// The option's bytes from the arguments; false after saying what is wrong.
bool BuildOption(const CreateOptions& options, std::vector<std::uint8_t>* option) {
  qev::LoadOption fields;
  fields.Attributes = options.Attributes;
  fields.Description = *options.Description;
  std::string error;
  for (size_t i = 0; i < options.Paths.size(); ++i) {
    const std::string label =
        options.Paths.size() == 1 ? "path text: " : "path text " + std::to_string(i + 1) + ": ";
    qev::Result<qev::Bytes> path = ParsePathText(options.Paths[i]);
    if (!path) {
      return Failure(label + path.Error().Message), false;
    }
    const std::vector<qev::TextProblem> problems =
        options.Lenient ? std::vector<qev::TextProblem>{} : StrictPathProblems(options.Paths[i]);
    const bool refused = std::any_of(problems.begin(), problems.end(),
                                     [](const qev::TextProblem& each) { return !each.Warning; });
    for (const qev::TextProblem& each : problems) {
      if (each.Warning && !refused) {
        std::cerr << "devpath: warning: " << PrintableMessage(label + each.Message) << "\n";
      }
    }
    if (refused) {
      for (const qev::TextProblem& each : problems) {
        Failure((each.Warning ? "warning: " : "") + label + each.Message);
      }
      return Failure("nothing written: the path text does not mean what it says "
                     "(--lenient writes it as the parser reads it)"),
             false;
    }
    fields.FilePaths.push_back(std::move(path).Value());
  }
  fields.OptionalData = options.OptionalData;
  if (options.OptionalDataFile &&
      !devpath_tool::ReadInputFile(*options.OptionalDataFile, &fields.OptionalData, &error,
                                   "--optional-data-file")) {
    return Failure(error), false;
  }
  qev::Result<qev::Bytes> encoded = devpath_tool::StopOnOutOfMemory(qev::EncodeLoadOption(fields));
  if (!encoded) {
    return Failure(encoded.Error().Message), false;
  }
  *option = std::move(encoded).Value();
  return true;
}

int WriteVariableFile(const CreateOptions& options, const std::vector<std::uint8_t>& option) {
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

// The lowest number with no entry that the order does not name either.
std::optional<std::uint16_t> LowestFreeNumber(const std::vector<std::uint16_t>& present,
                                              const std::vector<std::uint16_t>& order) {
  for (unsigned number = 0; number <= 0xFFFF; ++number) {
    const auto candidate = static_cast<std::uint16_t>(number);
    if (std::find(present.begin(), present.end(), candidate) == present.end() &&
        std::find(order.begin(), order.end(), candidate) == order.end()) {
      return candidate;
    }
  }
  return std::nullopt;
}

// The new entry (created exclusively unless it replaces one), then the
// order naming it.
std::vector<Change> EntryChanges(const CreateOptions& options, std::uint16_t number, bool replace,
                                 const Order& old) {
  const std::vector<std::uint16_t>& order = old.Numbers;
  const OptionKind& kind = *options.Common.Kind;
  const std::string name = OptionName(kind, number);
  std::vector<Change> changes;
  Variable entry;
  entry.Data = options.Option;
  changes.push_back(
      {name, entry,
       name + (replace ? " (replaced, \"" : " (new entry, \"") + *options.Description + "\")",
       !replace});
  std::vector<std::uint16_t> newOrder = order;
  const OrderPlace place = options.Place.value_or(OrderPlace::First);
  if (place != OrderPlace::None) {
    newOrder.erase(std::remove(newOrder.begin(), newOrder.end(), number), newOrder.end());
    newOrder.insert(place == OrderPlace::First ? newOrder.begin() : newOrder.end(), number);
  }
  if (newOrder != order || (place != OrderPlace::None && !old.Present)) {
    Variable orderVariable = old.Stored;
    orderVariable.Data = EncodeNumberList(newOrder);
    changes.push_back(
        {kind.OrderName, orderVariable, std::string(kind.OrderName) + " " + OrderText(newOrder)});
  }
  return changes;
}

int WriteIntoDirectory(const CreateOptions& options) {
  std::unique_ptr<VariableStore> directory;
  const int opened = OpenForChange(options.Common, &directory);
  if (opened != ExitOk) {
    return opened;
  }
  const OptionKind& kind = *options.Common.Kind;
  const ReadResult<Order> order = ReadOrder(*directory, kind);
  if (!order) {
    return Failure(order.Error().Message + "; nothing written");
  }
  const ReadResult<std::vector<std::uint16_t>> numbers = OptionNumbers(*directory, kind);
  if (!numbers) {
    return Failure(numbers.Error().Message + "; nothing written");
  }
  const std::vector<std::uint16_t>& present = numbers.Value();
  // A number another tool takes meanwhile (efivarfs has no lock they would
  // all take) shows as the exclusive create failing; the next free one is
  // tried.
  std::vector<std::uint16_t> taken = present;
  while (true) {
    const std::optional<std::uint16_t> number =
        options.Number ? options.Number : LowestFreeNumber(taken, order.Value().Numbers);
    if (!number) {
      return Failure(std::string("no free ") + kind.Prefix + " number; nothing written");
    }
    const std::string name = OptionName(kind, *number);
    const bool exists = std::find(present.begin(), present.end(), *number) != present.end();
    if (exists && !options.Force) {
      return Failure(name + " exists (--force replaces it); nothing written");
    }
    const int status =
        ApplyChanges(directory.get(), EntryChanges(options, *number, exists, order.Value()));
    if (status != VariableTaken) {
      return status;
    }
    if (options.Number) {
      return Failure(name + " exists (--force replaces it); nothing written");
    }
    taken.push_back(*number);
  }
}

} // namespace

int RunBootCreate(int argc, char** argv) {
  CreateOptions options;
  const int parsed = ParseCreateArguments(argc, argv, &options);
  if (parsed != ExitOk) {
    return parsed == HelpShown ? ExitOk : parsed;
  }
  if (options.Disk.Disk) {
    // The disk's path comes first, then any PATH-TEXT given with it.
    std::string text;
    std::vector<std::string> notes;
    std::string error;
    const bool built = devpath_disk::DiskPathText(options.Disk, &text, &notes, &error);
    for (const std::string& note : notes) {
      std::cerr << "devpath: " << PrintableMessage(note) << "\n";
    }
    if (!built) {
      return Failure(error + "; nothing written");
    }
    options.Paths.insert(options.Paths.begin(), text);
  }
  if (!BuildOption(options, &options.Option)) {
    return ExitFailure;
  }
  return options.Common.Directory || options.Common.VariableFile || options.Common.System
             ? WriteIntoDirectory(options)
             : WriteVariableFile(options, options.Option);
}

} // namespace devpath_boot
