// devpath boot create: an EFI_LOAD_OPTION from a description, device-path
// texts and optional data, written as a variable file or into a directory.
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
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

enum class DataSource { Ucs2Text, AsciiText, Hex, File };

struct DataOption {
  const char* Name;
  DataSource Source;
};

constexpr DataOption DataOptions[] = {
    {"--optional-data", DataSource::Ucs2Text},
    {"--optional-data-ascii", DataSource::AsciiText},
    {"--optional-data-hex", DataSource::Hex},
    {"--optional-data-file", DataSource::File},
};

struct AttributeOption {
  const char* Name;
  std::uint32_t Set;
  std::uint32_t Clear;
};

constexpr AttributeOption AttributeOptions[] = {
    {"--inactive", 0, OptionActive},
    {"--hidden", OptionHidden, 0},
    {"--force-reconnect", OptionForceReconnect, 0},
};

// The options that take a value besides those of the optional data.
constexpr std::string_view ValueOptions[] = {"--description", "--output", "--category", "--number",
                                             "--order"};

struct CreateOptions {
  CommonOptions Common;
  std::optional<std::string> Description;
  std::uint32_t Attributes = OptionActive;
  std::optional<DataSource> Source;
  std::string Data;
  std::optional<std::string> Output;
  std::optional<std::uint16_t> Number;
  std::optional<OrderPlace> Place;
  bool Force = false;
  bool Lenient = false;
  std::vector<std::string> Paths;
  devpath_disk::DiskEntryOptions Disk;
};

constexpr int HelpShown = -1;

// Parses the arguments; returns ExitOk, HelpShown or the usage status.
int ParseCreateArguments(int argc, char** argv, CreateOptions* options) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string usage;
    const bool hasValue = i + 1 < argc;
    // A value is taken as it stands, even when it starts with "--".
    const AttributeOption* attribute = nullptr;
    const DataOption* data = nullptr;
    for (const AttributeOption& option : AttributeOptions) {
      attribute = arg == option.Name ? &option : attribute;
    }
    for (const DataOption& option : DataOptions) {
      data = arg == option.Name ? &option : data;
    }
    if (optionsEnded || arg.empty() || arg.substr(0, 2) != "--") {
      options->Paths.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      ShowUsage();
      return HelpShown;
    } else if (attribute) {
      options->Attributes = (options->Attributes | attribute->Set) & ~attribute->Clear;
    } else if (arg == "--force") {
      options->Force = true;
    } else if (arg == "--lenient") {
      options->Lenient = true;
    } else if (TakeCommonOption(argc, argv, &i, &options->Common, &usage) ||
               devpath_disk::TakeDiskOption(argc, argv, &i, &options->Disk, &usage)) {
      if (!usage.empty()) {
        return UsageError(usage);
      }
    } else if (!hasValue && (data || std::find(std::begin(ValueOptions), std::end(ValueOptions),
                                               arg) != std::end(ValueOptions))) {
      return UsageError(std::string(arg) + " needs a value");
    } else if (data) {
      if (options->Source) {
        return UsageError("give optional data only once");
      }
      options->Source = data->Source;
      options->Data = argv[++i];
    } else if (arg == "--description") {
      options->Description = argv[++i];
    } else if (arg == "--output") {
      options->Output = argv[++i];
    } else if (arg == "--category") {
      const std::string_view value = argv[++i];
      if (value != "boot" && value != "app") {
        return UsageError("--category takes boot or app");
      }
      options->Attributes =
          (options->Attributes & ~OptionCategoryMask) | (value == "app" ? OptionCategoryApp : 0);
    } else if (arg == "--number") {
      std::uint16_t number;
      if (!ParseOptionNumber(argv[++i], &number)) {
        return UsageError("--number takes one to four hexadecimal digits");
      }
      options->Number = number;
    } else if (arg == "--order") {
      const std::string_view value = argv[++i];
      for (const OrderPlaceName& place : OrderPlaceNames) {
        options->Place = value == place.Name ? std::optional(place.Place) : options->Place;
      }
      if (!options->Place) {
        return UsageError("--order takes first, last or none");
      }
    } else {
      return UsageError("unknown option " + std::string(arg));
    }
  }
  const bool toDirectory = options->Common.Directory || options->Common.System;
  if (!options->Description) {
    return UsageError("boot create needs --description TEXT");
  }
  if (options->Paths.empty() && !options->Disk.Disk) {
    return UsageError("boot create needs at least one PATH-TEXT, or --disk DEV");
  }
  if (const std::string usage = devpath_disk::DiskOptionsUsage(options->Disk); !usage.empty()) {
    return UsageError(usage);
  }
  if (options->Common.Directory && options->Common.System) {
    return UsageError("--efivars and --system exclude each other");
  }
  if (toDirectory && options->Output) {
    return UsageError("--output and a variable directory exclude each other");
  }
  if (!toDirectory && (options->Number || options->Place || options->Force)) {
    return UsageError("--number, --order and --force need --efivars DIR or --system");
  }
  return ExitOk;
}

bool OptionalData(const CreateOptions& options, std::vector<std::uint8_t>* data,
                  std::string* error) {
  data->clear();
  if (!options.Source) {
    return true;
  }
  switch (*options.Source) {
  case DataSource::Ucs2Text: {
    std::u16string text;
    host::Utf8Problem problem;
    if (!host::Utf8ToUcs2(options.Data, &text, &problem)) {
      *error = "--optional-data: " + host::DescribeUtf8Problem(problem);
      return false;
    }
    for (const char16_t c : text) {
      data->push_back(static_cast<std::uint8_t>(c & 0xFF));
      data->push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return true;
  }
  case DataSource::AsciiText:
    for (size_t i = 0; i < options.Data.size(); ++i) {
      if (static_cast<unsigned char>(options.Data[i]) >= 0x80) {
        *error = "--optional-data-ascii: not an ASCII character at byte " + std::to_string(i + 1);
        return false;
      }
    }
    data->assign(options.Data.begin(), options.Data.end());
    return true;
  case DataSource::Hex:
    if (!host::HexToBytes(options.Data, data, error)) {
      *error = "--optional-data-hex: " + *error;
      return false;
    }
    return true;
  case DataSource::File:
    return devpath_tool::ReadRegularFile(options.Data, data, error);
  }
  return true;
}

// The option's bytes from the arguments; false after saying what is wrong.
bool BuildOption(const CreateOptions& options, std::vector<std::uint8_t>* option) {
  qev::LoadOption fields;
  fields.Attributes = options.Attributes;
  fields.Description = *options.Description;
  // Checked here too, so that the message names the option.
  std::u16string description;
  host::Utf8Problem problem;
  std::string error;
  if (!host::Utf8ToUcs2(*options.Description, &description, &problem)) {
    return Failure("--description: " + host::DescribeUtf8Problem(problem)), false;
  }
  for (size_t i = 0; i < options.Paths.size(); ++i) {
    const std::string label =
        options.Paths.size() == 1 ? "path text: " : "path text " + std::to_string(i + 1) + ": ";
    std::vector<std::uint8_t> path;
    if (!ParsePathText(options.Paths[i], &path, &error)) {
      return Failure(label + error), false;
    }
    const std::vector<std::string> problems =
        options.Lenient ? std::vector<std::string>{} : StrictPathProblems(options.Paths[i]);
    if (!problems.empty()) {
      for (const std::string& line : problems) {
        Failure(label + line);
      }
      return Failure("nothing written: the path text does not mean what it says "
                     "(--lenient writes it as the parser reads it)"),
             false;
    }
    fields.FilePaths.push_back(std::move(path));
  }
  if (!OptionalData(options, &fields.OptionalData, &error)) {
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
  const std::vector<std::uint8_t> bytes = VariableFileBytes({DefaultVariableAttributes, option});
  if (!options.Output) {
    std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
    std::cout.flush();
    return std::cout ? ExitOk : Failure("cannot write standard output");
  }
  std::string error;
  return WriteRegularFile(*options.Output, bytes, &error) ? ExitOk : Failure(error);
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

int WriteIntoDirectory(const CreateOptions& options, const std::vector<std::uint8_t>& option) {
  VariableDirectory directory;
  const int opened = OpenForChange(options.Common, &directory);
  if (opened != ExitOk) {
    return opened;
  }
  const OptionKind& kind = *options.Common.Kind;
  std::vector<std::uint16_t> order;
  Variable orderVariable;
  bool orderPresent;
  std::string error;
  if (!ReadOrder(directory, kind, &order, &orderVariable, &orderPresent, &error)) {
    return Failure(error + "; nothing written");
  }
  std::vector<std::uint16_t> present;
  if (!OptionNumbers(directory, kind, &present, &error)) {
    return Failure(error + "; nothing written");
  }
  const std::optional<std::uint16_t> number =
      options.Number ? options.Number : LowestFreeNumber(present, order);
  if (!number) {
    return Failure(std::string("no free ") + kind.Prefix + " number; nothing written");
  }
  const std::string name = OptionName(kind, *number);
  const bool exists = std::find(present.begin(), present.end(), *number) != present.end();
  if (exists && !options.Force) {
    return Failure(name + " exists (--force replaces it); nothing written");
  }
  std::vector<Change> changes;
  Variable entry;
  entry.Data = option;
  changes.push_back(
      {name, entry,
       name + (exists ? " (replaced, \"" : " (new entry, \"") + *options.Description + "\")"});
  std::vector<std::uint16_t> newOrder = order;
  const OrderPlace place = options.Place.value_or(OrderPlace::First);
  if (place != OrderPlace::None) {
    newOrder.erase(std::remove(newOrder.begin(), newOrder.end(), *number), newOrder.end());
    newOrder.insert(place == OrderPlace::First ? newOrder.begin() : newOrder.end(), *number);
  }
  if (newOrder != order || (place != OrderPlace::None && !orderPresent)) {
    orderVariable.Data = EncodeNumberList(newOrder);
    changes.push_back(
        {kind.OrderName, orderVariable, std::string(kind.OrderName) + " " + OrderText(newOrder)});
  }
  return ApplyChanges(&directory, changes);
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
  std::vector<std::uint8_t> option;
  if (!BuildOption(options, &option)) {
    return ExitFailure;
  }
  return options.Common.Directory || options.Common.System ? WriteIntoDirectory(options, option)
                                                           : WriteVariableFile(options, option);
}

} // namespace devpath_boot
