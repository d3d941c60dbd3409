// Every command of devpath and what runs it; linked into each program of the
// tool (devpath, its test build, devpath_options), which dispatch and
// document the commands from it.
#include "tools/devpath/Commands.h"
#include "tools/devpath/boot/BootCommand.h"

namespace devpath_tool {

namespace {

constexpr CommandGroup Groups[] = {
    {"parse", "device-path text to binary, printed as hexadecimal"},
    {"format", "binary device path, given as hexadecimal, to text"},
    {"boot", "list, create and change the firmware's boot entries", devpath_boot::BootUsageText},
};

constexpr const CommandGroup* Boot = &Groups[2];

int RunActivate(int argc, char** argv) {
  return devpath_boot::RunBootActivate(argc, argv, true);
}
int RunDeactivate(int argc, char** argv) {
  return devpath_boot::RunBootActivate(argc, argv, false);
}

constexpr CommandRow Rows[] = {
    {&Groups[0], "", Parse, Operands::Inputs, RunParseCommand},
    {&Groups[1], "", Format, Operands::Inputs, RunFormatCommand},
    {Boot, "list", BootList, Operands::Nothing, devpath_boot::RunBootList},
    {Boot, "create", BootCreate, Operands::PathTexts, devpath_boot::RunBootCreate},
    {Boot, "delete", BootDelete, Operands::EntryNumber, devpath_boot::RunBootDelete},
    {Boot, "order", BootOrder, Operands::EntryNumberList, devpath_boot::RunBootOrder},
    {Boot, "next", BootNext, Operands::EntryNumber, devpath_boot::RunBootNext},
    {Boot, "activate", BootActivate, Operands::EntryNumber, RunActivate},
    {Boot, "deactivate", BootDeactivate, Operands::EntryNumber, RunDeactivate},
    {Boot, "timeout", BootTimeout, Operands::Seconds, devpath_boot::RunBootTimeout},
    {Boot, "persist", BootPersist, Operands::Nothing, devpath_boot::RunBootPersist},
};

} // namespace

std::span<const CommandGroup> CommandGroups() {
  return Groups;
}

std::span<const CommandRow> CommandTable() {
  return Rows;
}

std::string CommandName(const CommandRow& command) {
  std::string name(command.Group->Name);
  if (!command.Sub.empty()) {
    name += " " + std::string(command.Sub);
  }
  return name;
}

} // namespace devpath_tool
