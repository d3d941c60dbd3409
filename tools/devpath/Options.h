// devpath's one option table: every option of every command, each row
// naming the commands whose reader takes it. The readers, the usage texts,
// the bash completion (devpath_options) and the docs test all read these
// rows; what an option does is the command's own (a switch on its Id).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/common/OptionReader.h"

namespace devpath_tool {

// Each command, a bit of a set, so that a row names the commands that take
// it.
enum Command : std::uint32_t {
  Parse = 1u << 0,
  Format = 1u << 1,
  BootList = 1u << 2,
  BootCreate = 1u << 3,
  BootDelete = 1u << 4,
  BootOrder = 1u << 5,
  BootNext = 1u << 6,
  BootActivate = 1u << 7,
  BootDeactivate = 1u << 8,
  BootTimeout = 1u << 9,
  BootPersist = 1u << 10,
};
using CommandSet = std::uint32_t;

inline constexpr CommandSet EveryBootCommand = BootList | BootCreate | BootDelete | BootOrder |
                                               BootNext | BootActivate | BootDeactivate |
                                               BootTimeout | BootPersist;
inline constexpr CommandSet EveryCommand = Parse | Format | EveryBootCommand;

// What an option is, whichever command reads it; the command switches on it.
enum class OptionId : std::uint8_t {
  Help,
  Node,
  Strict,
  Quiet,
  DisplayOnly,
  Shortcuts,
  File,
  Efivar,
  LoadOption,
  Efivars,
  UbootVarFile,
  System,
  Driver,
  SysPrep,
  Wait,
  Json,
  Force,
  Clear,
  Dedupe,
  Esp,
  Description,
  Inactive,
  Hidden,
  ForceReconnect,
  Category,
  OptionalData,
  OptionalDataAscii,
  OptionalDataHex,
  OptionalDataFile,
  Number,
  Order,
  Output,
  Lenient,
  Disk,
  Part,
  Loader,
  SectorSize,
  FullPath,
  AllowShort,
  Sysfs,
};

struct OptionRow : tool_options::OptionSpec {
  OptionId Id;
  // The commands whose reader takes it.
  CommandSet Commands;
  // Those of them that take it only to refuse it with the reason ("boot
  // list --wait": list takes no lock): the completion does not offer it
  // there, and the docs do not list it for them.
  CommandSet Refused = 0;
};

// Every row, in the order of the usage texts.
std::span<const OptionRow> OptionRows();

// The rows COMMAND's reader takes, in the table's order.
std::vector<OptionRow> OptionsOf(Command command);

// Those of them the completion offers and the docs list: without the ones
// the command only refuses.
std::vector<OptionRow> OfferedOptionsOf(Command command);

} // namespace devpath_tool
