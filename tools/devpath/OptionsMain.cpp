// devpath_options: what devpath's option rows give the build and the docs
// test. "list": each command's options, "COMMAND OPTION" one a line
// ("parse --node", "boot create --disk"), the commands alone as "COMMAND";
// "completion TEMPLATE FILE": the bash completion, TEMPLATE with each
// @NAME@ replaced by what the rows give.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/OptionDocs.h"
#include "tools/devpath/Commands.h"
#include "tools/devpath/boot/BootCommand.h"

namespace {

// Each command's name and its option rows: parse, format, then each boot
// command.
struct Table {
  std::string Command;
  std::vector<tool_options::OptionSpec> Options;
};

std::vector<Table> Tables() {
  std::vector<Table> tables;
  const auto add = [&](std::string command, std::span<const tool_options::OptionSpec> rows) {
    tables.push_back({std::move(command), {rows.begin(), rows.end()}});
  };
  add("parse", ParseCommandOptions());
  add("format", FormatCommandOptions());
  for (devpath_boot::BootCommandOptions& boot : devpath_boot::BootCommandTables()) {
    add("boot " + boot.Command, boot.Options);
  }
  return tables;
}

int List() {
  for (const std::string_view command : devpath_tool::CommandNames) {
    std::cout << command << "\n";
  }
  for (const Table& table : Tables()) {
    if (table.Command.starts_with("boot ")) {
      std::cout << table.Command << "\n";
    }
    for (const tool_options::OptionSpec& row : table.Options) {
      std::cout << table.Command << " " << row.Name << "\n";
    }
  }
  return std::cout.flush() ? 0 : 1;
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
  const std::vector<Table> tables = Tables();
  std::string commands;
  for (const std::string_view command : devpath_tool::CommandNames) {
    commands += (commands.empty() ? "" : " ") + std::string(command);
  }
  std::string bootCommands, bootOptions, bootValueOptions;
  std::vector<tool_options::OptionTable> bootTables;
  for (const Table& table : tables) {
    if (!table.Command.starts_with("boot ")) {
      continue;
    }
    const std::string name = table.Command.substr(5);
    bootCommands += (bootCommands.empty() ? "" : " ") + name;
    bootOptions +=
        "  " + name + ") options='" + tool_options::ListedNames(table.Options) + "' ;;\n";
    bootTables.emplace_back(table.Options);
    for (const tool_options::OptionSpec& row : table.Options) {
      const std::string option(row.Name);
      if (row.ValueName != nullptr &&
          (" " + bootValueOptions + " ").find(" " + option + " ") == std::string::npos) {
        bootValueOptions += (bootValueOptions.empty() ? "" : " | ") + option;
      }
    }
  }
  const tool_options::OptionTable formatTable(FormatCommandOptions());
  const std::string bootCases = tool_options::ValueCompletionCases(bootTables);
  const std::string formatCases = tool_options::ValueCompletionCases(
      std::span<const tool_options::OptionTable>(&formatTable, 1));
  if (bootCases.empty() || formatCases.empty()) {
    std::cerr << "devpath_options: a completion word of an option row is not plain\n";
    return 1;
  }
  std::string script = template_.str();
  const bool filled =
      Fill(script, {{"COMMANDS", commands},
                    {"BOOT_COMMANDS", bootCommands},
                    {"BOOT_VALUE_CASES", bootCases},
                    {"BOOT_VALUE_OPTIONS", bootValueOptions},
                    {"BOOT_COMMAND_OPTIONS", bootOptions},
                    {"PARSE_OPTIONS", tool_options::ListedNames(ParseCommandOptions())},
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
  if (mode == "completion" && argc == 4) {
    return Completion(argv[2], argv[3]);
  }
  std::cerr << "Usage: devpath_options list | completion TEMPLATE FILE\n";
  return 2;
}
