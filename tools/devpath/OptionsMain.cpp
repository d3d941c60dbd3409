// devpath_options: what devpath's command and option tables give the build
// and the docs test. "list": the commands alone as "COMMAND", and each
// command's options, "COMMAND OPTION" one a line ("parse --node", "boot
// create --disk"); "sections": each listed option of a group with its value,
// as the man page's sections describe them (Sections below); "completion
// TEMPLATE FILE": the bash completion, TEMPLATE with each @NAME@ replaced by
// what the tables give.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/OptionDocs.h"
#include "tools/devpath/Commands.h"
#include "tools/devpath/Options.h"

namespace {

using devpath_tool::CommandRow;
using devpath_tool::CommandTable;
using devpath_tool::OfferedOptionsOf;
using devpath_tool::OptionRow;

bool IsBoot(const CommandRow& command) {
  return !command.Sub.empty();
}

// Each command alone ("boot list"; a group's word alone too, as "boot"),
// then each option it offers, "COMMAND OPTION".
int List() {
  for (const devpath_tool::CommandGroup& group : devpath_tool::CommandGroups()) {
    std::cout << group.Name << "\n";
  }
  for (const CommandRow& command : CommandTable()) {
    const std::string name = devpath_tool::CommandName(command);
    if (IsBoot(command)) {
      std::cout << name << "\n";
    }
    for (const OptionRow& row : OfferedOptionsOf(command.Bit)) {
      std::cout << name << " " << row.Name << "\n";
    }
  }
  return std::cout.flush() ? 0 : 1;
}

// Each option the usage texts list, once for its group ("boot" for every
// boot command): "GROUP NAME" or "GROUP NAME VALUE", sorted. The help is
// not among them: the man page describes it once for every command.
int Sections() {
  std::vector<std::string> lines;
  for (const CommandRow& command : CommandTable()) {
    for (const OptionRow& row : OfferedOptionsOf(command.Bit)) {
      if (row.Help.empty() || row.Id == devpath_tool::OptionId::Help) {
        continue;
      }
      std::string line = std::string(command.Group->Name) + " " + std::string(row.Name);
      if (!row.Value.empty()) {
        line += " " + std::string(row.Value);
      }
      lines.push_back(line);
    }
  }
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  for (const std::string& line : lines) {
    std::cout << line << "\n";
  }
  return std::cout.flush() ? 0 : 1;
}

// The words joined by sep.
std::string Joined(const std::vector<std::string>& words, std::string_view sep) {
  std::string text;
  for (const std::string& word : words) {
    text += (text.empty() ? "" : std::string(sep)) + word;
  }
  return text;
}

// The boot commands that take OPERANDS, as a bash case pattern.
std::string BootCommandsTaking(devpath_tool::Operands operands) {
  std::vector<std::string> names;
  for (const CommandRow& command : CommandTable()) {
    if (IsBoot(command) && command.Takes == operands) {
      names.emplace_back(command.Sub);
    }
  }
  return Joined(names, " | ");
}

// Replaces every @name@ of text; false when a name is unknown.
bool Fill(std::string& text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    const std::string marker = "@" + name + "@";
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size())) {
      text.replace(at, marker.size(), value);
    }
  }
  return text.find('@') == std::string::npos;
}

int Completion(const char* templatePath, const char* outputPath) {
  std::ifstream in(templatePath);
  std::stringstream template_;
  template_ << in.rdbuf();
  if (!in) {
    std::cerr << "devpath_options: cannot read " << templatePath << "\n";
    return 1;
  }
  std::vector<std::string> groups;
  for (const devpath_tool::CommandGroup& group : devpath_tool::CommandGroups()) {
    groups.emplace_back(group.Name);
  }
  std::vector<std::string> bootCommands, bootValueOptions;
  std::string bootOptions;
  std::vector<std::vector<OptionRow>> bootRows;
  for (const CommandRow& command : CommandTable()) {
    if (!IsBoot(command)) {
      continue;
    }
    const std::string name(command.Sub);
    bootCommands.push_back(name);
    bootRows.push_back(OfferedOptionsOf(command.Bit));
    bootOptions +=
        "  " + name + ") options='" + tool_options::ListedNames(bootRows.back()) + "' ;;\n";
    // Every option that takes a value, the ones a command only refuses too:
    // its value is no operand.
    for (const OptionRow& row : devpath_tool::OptionsOf(command.Bit)) {
      const std::string option(row.Name);
      if (row.ValueName != nullptr && std::find(bootValueOptions.begin(), bootValueOptions.end(),
                                                option) == bootValueOptions.end()) {
        bootValueOptions.push_back(option);
      }
    }
  }
  const std::vector<tool_options::OptionTable> bootTables(bootRows.begin(), bootRows.end());
  const std::vector<OptionRow> parseRows = OfferedOptionsOf(devpath_tool::Parse);
  const std::vector<OptionRow> formatRows = OfferedOptionsOf(devpath_tool::Format);
  const tool_options::OptionTable formatTable(formatRows);
  const std::string bootCases = tool_options::ValueCompletionCases(bootTables);
  const std::string formatCases = tool_options::ValueCompletionCases(
      std::span<const tool_options::OptionTable>(&formatTable, 1));
  if (bootCases.empty() || formatCases.empty()) {
    std::cerr << "devpath_options: a completion word of an option row is not plain\n";
    return 1;
  }
  std::string script = template_.str();
  const bool filled = Fill(
      script,
      {{"COMMANDS", Joined(groups, " ")},
       {"BOOT_COMMANDS", Joined(bootCommands, " ")},
       {"BOOT_VALUE_CASES", bootCases},
       {"BOOT_VALUE_OPTIONS", Joined(bootValueOptions, " | ")},
       {"BOOT_COMMAND_OPTIONS", bootOptions},
       {"BOOT_NUMBER_COMMANDS", BootCommandsTaking(devpath_tool::Operands::EntryNumber)},
       {"BOOT_NUMBER_LIST_COMMANDS", BootCommandsTaking(devpath_tool::Operands::EntryNumberList)},
       {"PARSE_OPTIONS", tool_options::ListedNames(parseRows)},
       {"FORMAT_OPTIONS", tool_options::ListedNames(formatTable)},
       {"FORMAT_VALUE_CASES", formatCases}});
  if (!filled) {
    std::cerr << "devpath_options: " << templatePath << " holds a marker no row gives\n";
    return 1;
  }
  std::ofstream out(outputPath);
  out << script;
  out.close();
  if (!out) {
    std::cerr << "devpath_options: cannot write " << outputPath << "\n";
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "list" && argc == 2) {
    return List();
  }
  if (mode == "sections" && argc == 2) {
    return Sections();
  }
  if (mode == "completion" && argc == 4) {
    return Completion(argv[2], argv[3]);
  }
  std::cerr << "Usage: devpath_options list | sections | completion TEMPLATE FILE\n";
  return 2;
}
