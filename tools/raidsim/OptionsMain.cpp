// raidsim_options: writes what raidsim's option table gives the build and
// the docs test. "completion FILE": the bash completion script into FILE;
// "list": each listed option, "NAME" or "NAME VALUE", one a line.
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/common/OptionDocs.h"
#include "tools/raidsim/Options.h"

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const tool_options::OptionTable table = raidsim::Table();
  if (mode == "list" && argc == 2) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (!table[i].Help.empty()) {
        std::printf("%.*s%s%.*s\n", static_cast<int>(table[i].Name.size()), table[i].Name.data(),
                    table[i].Value.empty() ? "" : " ", static_cast<int>(table[i].Value.size()),
                    table[i].Value.data());
      }
    }
    return 0;
  }
  if (mode == "completion" && argc == 3) {
    const std::string script = tool_options::BashCompletion("raidsim", table);
    if (script.empty()) {
      std::fputs("raidsim_options: a completion word of the option table is not plain\n", stderr);
      return 1;
    }
    std::FILE* file = std::fopen(argv[2], "w");
    const bool written =
        file != nullptr && std::fwrite(script.data(), 1, script.size(), file) == script.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
      std::fprintf(stderr, "raidsim_options: cannot write %s\n", argv[2]);
      return 1;
    }
    return 0;
  }
  std::fputs("Usage: raidsim_options list | completion FILE\n", stderr);
  return 2;
}
