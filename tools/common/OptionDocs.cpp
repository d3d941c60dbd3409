#include "tools/common/OptionDocs.h"

#include <algorithm>
#include <map>
#include <vector>

namespace tool_options {

namespace {

// The column the help lines start at, counted from 0.
constexpr std::size_t HelpColumn = 30;

// The help's lines, each without its line feed.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

bool PlainWord(std::string_view word) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_:.,+-").find(c) != std::string_view::npos;
  });
}

// The words as one space-separated list, each checked; empty when one is
// not plain.
std::string WordList(std::string_view words) {
  std::string list;
  while (!words.empty()) {
    const std::size_t end = words.find_first_of(" \n");
    const std::string_view word = words.substr(0, end);
    words.remove_prefix(end == std::string_view::npos ? words.size() : end + 1);
    if (word.empty()) {
      continue;
    }
    if (!PlainWord(word)) {
      return {};
    }
    list += (list.empty() ? "" : " ") + std::string(word);
  }
  return list;
}

} // namespace

std::string OptionHelp(OptionTable options) {
  std::string text;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionSpec& row = options[i];
    if (row.Help.empty()) {
      continue;
    }
    if (!row.Heading.empty()) {
      text += std::string(row.Heading) + "\n";
    }
    std::string head = "  " + std::string(row.Name);
    if (!row.Value.empty()) {
      head += " " + std::string(row.Value);
    }
    const std::vector<std::string_view> lines = Lines(row.Help);
    text += head;
    if (head.size() < HelpColumn) {
      text += std::string(HelpColumn - head.size(), ' ');
    } else {
      text += "\n" + std::string(HelpColumn, ' ');
    }
    for (std::size_t line = 0; line < lines.size(); ++line) {
      if (line > 0) {
        text += std::string(HelpColumn, ' ');
      }
      text += std::string(lines[line]) + "\n";
    }
  }
  return text;
}

std::string BashCompletion(std::string_view tool, OptionTable options) {
  // The options that take a value, grouped by what is offered for it:
  // "" for files, a word list, or "\n" for nothing.
  std::map<std::string, std::vector<std::string_view>> groups;
  std::string names;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionSpec& row = options[i];
    if (!row.Help.empty()) {
      names += std::string(row.Name) + " ";
    }
    if (row.ValueName == nullptr) {
      continue;
    }
    std::string offer = "\n";
    if (row.CompleteFiles) {
      offer = "";
    } else if (row.CompleteWords != nullptr) {
      offer = WordList(row.CompleteWords());
      if (offer.empty()) {
        return {};
      }
    }
    groups[offer].push_back(row.Name);
  }
  const std::string function = "_" + std::string(tool);
  std::string script = "# bash completion for " + std::string(tool) +
                       ", written from its option table at build time\n" + function +
                       "() {\n  local cur prev\n  cur=${COMP_WORDS[COMP_CWORD]}\n"
                       "  prev=${COMP_WORDS[COMP_CWORD - 1]}\n  case $prev in\n";
  for (const auto& [offer, group] : groups) {
    script += " ";
    for (std::size_t i = 0; i < group.size(); ++i) {
      script += (i == 0 ? " " : " | ") + std::string(group[i]);
    }
    script += ")\n";
    if (offer.empty()) {
      script += "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n";
    } else if (offer != "\n") {
      script += "    mapfile -t COMPREPLY < <(compgen -W '" + offer + "' -- \"$cur\")\n";
    }
    script += "    return\n    ;;\n";
  }
  script += "  esac\n  mapfile -t COMPREPLY < <(compgen -W '" + names + "--' -- \"$cur\")\n}\n";
  script += "complete -F " + function + " " + std::string(tool) + "\n";
  return script;
}

} // namespace tool_options
