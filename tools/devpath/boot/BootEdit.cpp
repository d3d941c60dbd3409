// devpath boot delete, order, next, activate and deactivate: small changes
// of the variables in a directory, each checked before anything is written.
#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devpath/boot/BootCommand.h"
#include "tools/devpath/boot/LoadOptionData.h"

namespace devpath_boot {

namespace {

struct EditOptions {
  CommonOptions Common;
  bool Force = false;
  bool Clear = false;
  bool Dedupe = false;
  std::vector<std::string> Arguments;
};

// The flags of the commands that change a variable, each of which takes
// some of them.
struct EditFlag {
  std::string_view Name;
  bool EditOptions::*Field;
};

constexpr EditFlag EditFlags[] = {
    {"--force", &EditOptions::Force},
    {"--clear", &EditOptions::Clear},
    {"--dedupe", &EditOptions::Dedupe},
};

// Parses the arguments of a command that takes the flags in allowed
// ("--force", "--clear"); returns ExitOk, HelpShown or the usage status.
int ParseEditArguments(int argc, char** argv, const std::vector<std::string_view>& allowed,
                       EditOptions* options) {
  std::vector<devpath_tool::OptionSpec> flags;
  for (const std::string_view name : allowed) {
    flags.push_back({name});
  }
  return ReadArguments(argc, argv, flags, &options->Common,
                       [&](std::size_t index, std::string_view value) -> std::string {
                         if (index == OperandIndex) {
                           options->Arguments.emplace_back(value);
                           return "";
                         }
                         for (const EditFlag& flag : EditFlags) {
                           if (flag.Name == allowed[index]) {
                             options->*flag.Field = true;
                           }
                         }
                         return "";
                       });
}

// The usage error for a text that is no entry number of the kind.
std::string NotAnEntryNumber(const OptionKind& kind, const std::string& text) {
  return std::string("not an entry number (one to four hexadecimal digits, or ") + kind.Prefix +
         "0001): " + text;
}

// The one number argument; returns ExitOk or the usage status.
int TakeNumber(const EditOptions& options, const char* command, std::uint16_t* number) {
  if (options.Arguments.size() != 1) {
    return UsageError(std::string("boot ") + command + " takes one entry number");
  }
  if (!ParseEntryNumber(options.Arguments[0], options.Common.Kind->Prefix, number)) {
    return UsageError(NotAnEntryNumber(*options.Common.Kind, options.Arguments[0]));
  }
  return ExitOk;
}

bool Contains(const std::vector<std::uint16_t>& numbers, std::uint16_t number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// Parses arguments, checks the number and the command's own rules (check
// returns "" or the usage error) and only then opens the directory: the
// start of every command on one entry. Returns ExitOk or the status to exit
// with.
int StartEntryCommand(int argc, char** argv, const std::vector<std::string_view>& allowed,
                      EditOptions* options, std::uint16_t* number,
                      std::unique_ptr<VariableStore>* directory,
                      std::string (*check)(const EditOptions& options) = nullptr) {
  const int parsed = ParseEditArguments(argc, argv, allowed, options);
  if (parsed != ExitOk) {
    return parsed;
  }
  if (const std::string usage = check != nullptr ? check(*options) : ""; !usage.empty()) {
    return UsageError(usage);
  }
  if (!(options->Clear && options->Arguments.empty())) {
    const int taken = TakeNumber(*options, argv[0], number);
    if (taken != ExitOk) {
      return taken;
    }
  }
  return OpenForChange(options->Common, directory);
}

int Finish(int status) {
  return status == HelpShown ? ExitOk : status;
}

} // namespace

int RunBootDelete(int argc, char** argv) {
  EditOptions options;
  std::uint16_t number = 0;
  std::unique_ptr<VariableStore> directory;
  const int started = StartEntryCommand(argc, argv, {}, &options, &number, &directory);
  if (started != ExitOk) {
    return Finish(started);
  }
  const OptionKind& kind = *options.Common.Kind;
  const ReadResult<Order> read = ReadOrder(*directory, kind);
  if (!read) {
    return Failure(read.Error().Message + "; nothing removed");
  }
  const std::string name = OptionName(kind, number);
  const ReadResult<std::vector<std::uint16_t>> numbers = OptionNumbers(*directory, kind);
  if (!numbers) {
    return Failure(numbers.Error().Message + "; nothing removed");
  }
  const std::vector<std::uint16_t>& present = numbers.Value();
  std::vector<std::uint16_t> order = read.Value().Numbers;
  if (!Contains(present, number) && !Contains(order, number)) {
    return Failure("no " + name + " and " + kind.OrderName + " does not name it; nothing removed");
  }
  // Nothing names the entry any more before it goes: a crash in between
  // leaves at worst an entry that list shows and nothing boots.
  std::vector<Change> changes;
  if (Contains(order, number)) {
    order.erase(std::remove(order.begin(), order.end(), number), order.end());
    Variable orderVariable = read.Value().Stored;
    orderVariable.Data = EncodeNumberList(order);
    changes.push_back(
        {kind.OrderName, orderVariable, std::string(kind.OrderName) + " " + OrderText(order)});
  }
  if (options.Common.IsBoot()) {
    std::string error;
    const std::optional<Variable> next = directory->Read("BootNext", &error);
    if (!error.empty()) {
      std::cerr << "devpath: warning: BootNext: " << PrintableMessage(error) << "; left as it is\n";
    }
    if (next && next->Data == EncodeNumberList({number})) {
      changes.push_back({"BootNext", std::nullopt, "BootNext"});
    }
  }
  if (Contains(present, number)) {
    changes.push_back({name, std::nullopt, name});
  }
  return ApplyChanges(directory.get(), changes);
}

namespace {

// Removes the variable, or says it is not set.
int ClearVariable(VariableStore* directory, const std::string& name) {
  std::string error;
  if (!directory->Read(name, &error) && error.empty()) {
    std::cout << name << " is not set\n";
    return ExitOk;
  }
  return ApplyChanges(directory, {{name, std::nullopt, name}});
}

// The numbers of a list such as 0001,0000 (or Boot0001,Boot0000); false for
// anything else.
bool ParseOrderList(const std::string& list, const OptionKind& kind,
                    std::vector<std::uint16_t>* order) {
  for (size_t start = 0; start <= list.size();) {
    const size_t comma = std::min(list.find(',', start), list.size());
    std::uint16_t number;
    if (!ParseEntryNumber(std::string_view(list).substr(start, comma - start), kind.Prefix,
                          &number)) {
      return false;
    }
    order->push_back(number);
    start = comma + 1;
  }
  return true;
}

// boot order --dedupe: the order with the first of each number kept.
int DedupeOrder(VariableStore* directory, const OptionKind& kind) {
  const ReadResult<Order> order = ReadOrder(*directory, kind);
  if (!order) {
    return Failure(order.Error().Message + "; nothing written");
  }
  std::vector<std::uint16_t> kept;
  for (const std::uint16_t number : order.Value().Numbers) {
    if (!Contains(kept, number)) {
      kept.push_back(number);
    }
  }
  if (kept == order.Value().Numbers) {
    std::cout << kind.OrderName
              << (order.Value().Present ? " names no number twice\n" : " is not set\n");
    return ExitOk;
  }
  Variable orderVariable = order.Value().Stored;
  orderVariable.Data = EncodeNumberList(kept);
  return ApplyChanges(directory, {{kind.OrderName, orderVariable,
                                   std::string(kind.OrderName) + " " + OrderText(kept)}});
}

} // namespace

int RunBootOrder(int argc, char** argv) {
  EditOptions options;
  const int parsed = ParseEditArguments(argc, argv, {"--force", "--clear", "--dedupe"}, &options);
  if (parsed != ExitOk) {
    return Finish(parsed);
  }
  const bool edit = options.Clear || options.Dedupe;
  if (options.Clear && options.Dedupe) {
    return UsageError("--clear and --dedupe exclude each other");
  }
  if (edit && (options.Force || !options.Arguments.empty())) {
    return UsageError(std::string("boot order ") + (options.Clear ? "--clear" : "--dedupe") +
                      " takes no list and no --force");
  }
  std::vector<std::uint16_t> order;
  if (!edit && options.Arguments.size() != 1) {
    return UsageError("boot order takes one list of numbers, such as 0001,0000");
  }
  if (!edit && !ParseOrderList(options.Arguments[0], *options.Common.Kind, &order)) {
    return UsageError("not a list of entry numbers such as 0001,0000: " + options.Arguments[0]);
  }
  for (size_t i = 0; i < order.size(); ++i) {
    if (std::find(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(i), order[i]) !=
        order.begin() + static_cast<std::ptrdiff_t>(i)) {
      return Failure(OptionNumberText(order[i]) + " is in the list twice; nothing written");
    }
  }
  std::unique_ptr<VariableStore> directory;
  const int opened = OpenForChange(options.Common, &directory);
  if (opened != ExitOk) {
    return opened;
  }
  const OptionKind& kind = *options.Common.Kind;
  if (options.Clear) {
    return ClearVariable(directory.get(), kind.OrderName);
  }
  if (options.Dedupe) {
    return DedupeOrder(directory.get(), kind);
  }
  const ReadResult<std::vector<std::uint16_t>> present = OptionNumbers(*directory, kind);
  if (!present) {
    return Failure(present.Error().Message + "; nothing written");
  }
  for (const std::uint16_t number : order) {
    if (!options.Force && !Contains(present.Value(), number)) {
      return Failure("no " + OptionName(kind, number) +
                     " (--force puts it in the order anyway); nothing written");
    }
  }
  Variable orderVariable;
  std::string error;
  if (const std::optional<Variable> old = directory->Read(kind.OrderName, &error)) {
    orderVariable.Attributes = old->Attributes;
  } else if (!error.empty()) {
    return Failure(std::string(kind.OrderName) + ": " + error + "; nothing written");
  }
  orderVariable.Data = EncodeNumberList(order);
  return ApplyChanges(directory.get(), {{kind.OrderName, orderVariable,
                                         std::string(kind.OrderName) + " " + OrderText(order)}});
}

int RunBootTimeout(int argc, char** argv) {
  EditOptions options;
  const int parsed = ParseEditArguments(argc, argv, {"--clear"}, &options);
  if (parsed != ExitOk) {
    return Finish(parsed);
  }
  if (!options.Common.IsBoot()) {
    return UsageError("boot timeout sets Timeout, which has no --driver or --sysprep form");
  }
  if (options.Clear != options.Arguments.empty()) {
    return UsageError("boot timeout takes a number of seconds, or --clear");
  }
  unsigned seconds = 0;
  if (!options.Clear) {
    const std::string& text = options.Arguments[0];
    bool digits = !text.empty() && text.size() <= 5;
    for (const char c : text) {
      digits &= c >= '0' && c <= '9';
      seconds = seconds * 10 + static_cast<unsigned>(c - '0');
    }
    if (!digits || seconds > 0xFFFF) {
      return UsageError("not a number of seconds from 0 to 65535: " + text);
    }
  }
  std::unique_ptr<VariableStore> directory;
  const int opened = OpenForChange(options.Common, &directory);
  if (opened != ExitOk) {
    return opened;
  }
  if (options.Clear) {
    return ClearVariable(directory.get(), "Timeout");
  }
  Variable timeout;
  timeout.Data = EncodeNumberList({static_cast<std::uint16_t>(seconds)});
  return ApplyChanges(directory.get(),
                      {{"Timeout", timeout, "Timeout " + std::to_string(seconds)}});
}

int RunBootNext(int argc, char** argv) {
  EditOptions options;
  std::uint16_t number = 0;
  std::unique_ptr<VariableStore> directory;
  const int started = StartEntryCommand(
      argc, argv, {"--force", "--clear"}, &options, &number, &directory,
      [](const EditOptions& given) -> std::string {
        if (!given.Common.IsBoot()) {
          return "boot next sets BootNext, for Boot#### entries only";
        }
        return given.Clear && !given.Arguments.empty() ? "boot next --clear takes no number" : "";
      });
  if (started != ExitOk) {
    return Finish(started);
  }
  if (options.Clear) {
    return ClearVariable(directory.get(), "BootNext");
  }
  const ReadResult<std::vector<std::uint16_t>> present =
      OptionNumbers(*directory, *options.Common.Kind);
  if (!present) {
    return Failure(present.Error().Message + "; nothing written");
  }
  if (!options.Force && !Contains(present.Value(), number)) {
    return Failure("no " + OptionName(*options.Common.Kind, number) +
                   " (--force sets BootNext anyway); nothing written");
  }
  Variable next;
  next.Data = EncodeNumberList({number});
  return ApplyChanges(directory.get(),
                      {{"BootNext", next, "BootNext " + OptionNumberText(number)}});
}

int RunBootActivate(int argc, char** argv, bool active) {
  EditOptions options;
  std::uint16_t number = 0;
  std::unique_ptr<VariableStore> directory;
  const int started = StartEntryCommand(argc, argv, {}, &options, &number, &directory);
  if (started != ExitOk) {
    return Finish(started);
  }
  const std::string name = OptionName(*options.Common.Kind, number);
  std::string error;
  std::optional<Variable> entry = directory->Read(name, &error);
  if (!entry) {
    return Failure(name + ": " + (error.empty() ? "no such entry" : error));
  }
  // The active bit is in the first byte of the little-endian Attributes.
  constexpr UINT16 attributes = LoadOptionLayout::Attributes.Offset;
  if (entry->Data.size() < LoadOptionLayout::Attributes.End()) {
    return Failure(name + ": " + std::to_string(entry->Data.size()) +
                   " bytes, too short for the attributes of a load option");
  }
  const bool wasActive = (entry->Data[attributes] & OptionActive) != 0;
  if (wasActive == active) {
    std::cout << name << " is already " << (active ? "active" : "inactive") << "\n";
    return ExitOk;
  }
  entry->Data[attributes] = static_cast<std::uint8_t>(entry->Data[attributes] ^ OptionActive);
  return ApplyChanges(directory.get(),
                      {{name, entry, name + (active ? " (active)" : " (inactive)")}});
}

} // namespace devpath_boot
