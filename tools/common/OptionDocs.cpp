#include "tools/common/OptionDocs.h"

#include <algorithm>
#include <map>
#include <vector>

namespace tool_options {

namespace {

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

std::string OptionHelp(OptionTable options, std::size_t column) {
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
    if (head.size() < column) {
      text += std::string(column - head.size(), ' ');
    } else {
      text += "\n" + std::string(column, ' ');
    }
    for (std::size_t line = 0; line < lines.size(); ++line) {
      if (line > 0) {
        text += std::string(column, ' ');
      }
      text += std::string(lines[line]) + "\n";
    }
  }
  return text;
}

std::string ValueCompletionCases(std::span<const OptionTable> tables) {
  // Grouped by what is offered: "<files>", "<directories>", a word list
  // (which holds no '<'), or "<nothing>".
  std::map<std::string, std::vector<std::string_view>> groups;
  std::vector<std::string_view> seen;
  for (const OptionTable& options : tables) {
    for (std::size_t i = 0; i < options.size(); ++i) {
      const OptionSpec& row = options[i];
      if (row.ValueName == nullptr || std::find(seen.begin(), seen.end(), row.Name) != seen.end()) {
        continue;
      }
      seen.push_back(row.Name);
      std::string offer = "<nothing>";
      if (row.CompleteFiles) {
        offer = "<files>";
      } else if (row.CompleteDirectories) {
        offer = "<directories>";
      } else if (row.CompleteWords != nullptr) {
        offer = WordList(row.CompleteWords());
        if (offer.empty()) {
          return {};
        }
      }
      groups[offer].push_back(row.Name);
    }
  }
  std::string cases;
  for (const auto& [offer, group] : groups) {
    cases += " ";
    for (std::size_t i = 0; i < group.size(); ++i) {
      cases += (i == 0 ? " " : " | ") + std::string(group[i]);
    }
    cases += ")\n";
    if (offer == "<files>" || offer == "<directories>") {
      cases += std::string("    mapfile -t COMPREPLY < <(compgen -") +
               (offer == "<files>" ? "f" : "d") + " -- \"$cur\")\n";
    } else if (offer != "<nothing>") {
      cases += "    mapfile -t COMPREPLY < <(compgen -W '" + offer + "' -- \"$cur\")\n";
    }
    cases += "    return\n    ;;\n";
  }
  return cases;
}

std::string ListedNames(OptionTable options) {
  std::string names;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].Name.starts_with("--")) {
      names += (names.empty() ? "" : " ") + std::string(options[i].Name);
    }
  }
  return names;
}

std::string BashCompletion(std::string_view tool, OptionTable options) {
  const std::string cases = ValueCompletionCases(std::span<const OptionTable>(&options, 1));
  if (cases.empty() && options.size() > 0) {
    return {};
  }
  const std::string names = ListedNames(options) + " ";
  const std::string function = "_" + std::string(tool);
  std::string script = "# bash completion for " + std::string(tool) +
                       ", written from its option table at build time\n" + function +
                       "() {\n  local cur prev\n  cur=${COMP_WORDS[COMP_CWORD]}\n"
                       "  prev=${COMP_WORDS[COMP_CWORD - 1]}\n  case $prev in\n" +
                       cases;
  script += "  esac\n  mapfile -t COMPREPLY < <(compgen -W '" + names + "--' -- \"$cur\")\n}\n";
  script += "complete -F " + function + " " + std::string(tool) + "\n";
  return script;
}

} // namespace tool_options
