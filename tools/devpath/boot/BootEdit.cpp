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

namespace devpath_boot {

namespace {

// What the command line of one editing command asked for. Fields for flags a command does not
// accept stay false, and Arguments holds the operands in the order given, still unparsed.
struct EditOptions {
  CommonOptions Common;
  bool Force = false;
  bool Clear = false;
  bool Dedupe = false;
  std::vector<std::string> Arguments;
};

// The flags of the commands that change a variable, each of which takes
// some of them (the option table says which).
struct EditFlag {
  devpath_tool::OptionId Id;
  bool EditOptions::*Field;
};

constexpr EditFlag EditFlags[] = {
    {devpath_tool::OptionId::Force, &EditOptions::Force},
    {devpath_tool::OptionId::Clear, &EditOptions::Clear},
    {devpath_tool::OptionId::Dedupe, &EditOptions::Dedupe},
};

// Parses the arguments of the edit command COMMAND; returns ExitOk,
// HelpShown or the usage status.
int ParseEditArguments(int argc, char** argv, devpath_tool::Command command, EditOptions* options) {
  return ReadArguments(
      argc, argv, command, &options->Common,
      [&](std::optional<devpath_tool::OptionId> option, std::string_view value) -> std::string {
        if (!option) {
          options->Arguments.emplace_back(value);
          return "";
        }
        for (const EditFlag& flag : EditFlags) {
          if (flag.Id == *option) {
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

// Parses arguments, checks the number and the command's own rules (check
// returns "" or the usage error) and only then opens the directory: the
// start of every command on one entry. Returns ExitOk or the status to exit
// with.
int StartEntryCommand(int argc, char** argv, devpath_tool::Command command, EditOptions* options,
                      std::uint16_t* number, std::optional<qev::VariableStore>* directory,
                      std::string (*check)(const EditOptions& options) = nullptr) {
  const int parsed = ParseEditArguments(argc, argv, command, options);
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

// HelpShown is an internal signal to stop early, not an exit status. A user who asked for help
// gets success, and other values pass through unchanged.
int Finish(int status) {
  return status == HelpShown ? ExitOk : status;
}

// Runs a command on one entry that takes its number and nothing more: the
// start of every such command, then the change, whose outcome it reports.
template <typename Change>
int RunOnEntry(int argc, char** argv, devpath_tool::Command command, const Change& change) {
  EditOptions options;
  std::uint16_t number = 0;
  std::optional<qev::VariableStore> directory;
  const int started = StartEntryCommand(argc, argv, command, &options, &number, &directory);
  if (started != ExitOk) {
    return Finish(started);
  }
  return Report(change(*directory, number, ApiKind(*options.Common.Kind)));
}

} // namespace

int RunBootDelete(int argc, char** argv) {
  return RunOnEntry(argc, argv, devpath_tool::BootDelete,
                    [](qev::VariableStore& store, std::uint16_t number, qev::LoadOptionKind kind) {
                      return qev::DeleteBootEntry(store, number, kind);
                    });
}

namespace {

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

} // namespace

int RunBootOrder(int argc, char** argv) {
  EditOptions options;
  const int parsed = ParseEditArguments(argc, argv, devpath_tool::BootOrder, &options);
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
  std::optional<qev::VariableStore> directory;
  const int opened = OpenForChange(options.Common, &directory);
  if (opened != ExitOk) {
    return opened;
  }
  const OptionKind& kind = *options.Common.Kind;
  if (options.Clear) {
    return Report(qev::ClearBootOrder(*directory, ApiKind(kind)));
  }
  if (options.Dedupe) {
    return Report(qev::DedupeBootOrder(*directory, ApiKind(kind)));
  }
  return Report(qev::SetBootOrder(*directory, order, options.Force, ApiKind(kind)));
}

int RunBootTimeout(int argc, char** argv) {
  EditOptions options;
  const int parsed = ParseEditArguments(argc, argv, devpath_tool::BootTimeout, &options);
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
  std::optional<qev::VariableStore> directory;
  const int opened = OpenForChange(options.Common, &directory);
  if (opened != ExitOk) {
    return opened;
  }
  return Report(options.Clear
                    ? qev::ClearBootTimeout(*directory)
                    : qev::SetBootTimeout(*directory, static_cast<std::uint16_t>(seconds)));
}

int RunBootNext(int argc, char** argv) {
  EditOptions options;
  std::uint16_t number = 0;
  std::optional<qev::VariableStore> directory;
  const int started = StartEntryCommand(
      argc, argv, devpath_tool::BootNext, &options, &number, &directory,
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
    return Report(qev::ClearBootNext(*directory));
  }
  return Report(qev::SetBootNext(*directory, number, options.Force));
}

int RunBootActivate(int argc, char** argv, bool active) {
  return RunOnEntry(
      argc, argv, active ? devpath_tool::BootActivate : devpath_tool::BootDeactivate,
      [active](qev::VariableStore& store, std::uint16_t number, qev::LoadOptionKind kind) {
        return qev::SetBootEntryActive(store, number, active, kind);
      });
}

} // namespace devpath_boot
