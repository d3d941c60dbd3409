// devpath: converts UEFI device paths between their text and binary forms.
#include <iostream>
#include <string_view>

#include "QevVersion.h"
#include "tools/devpath/Commands.h"

namespace {

// The conditional lines are joined to their neighbours as adjacent string literals, so the help
// names just the commands this build has. The same macros guard the branches in main; a command
// needs both.
constexpr const char* Usage = "usage: devpath COMMAND [OPTIONS] [INPUT ...]\n"
                              "\n"
                              "Commands:\n"
                              "  parse    device-path text to binary, printed as hexadecimal\n"
#ifdef QEV_DEVPATH_HAS_FORMAT
                              "  format   binary device path, given as hexadecimal, to text\n"
#endif
#ifdef QEV_DEVPATH_HAS_BOOT
                              "  boot     list, create and change the firmware's boot entries\n"
#endif
                              "\n"
                              "Run 'devpath COMMAND --help' for the details of a command,\n"
                              "'devpath --version' for the version.\n";

constexpr int ExitOk = 0;
constexpr int ExitUsage = 2;

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << Usage;
    return ExitUsage;
  }
  const std::string_view command = argv[1];
  if (command == "parse") {
    // The program name is dropped and the command's own name takes its place as argument 0:
    // "devpath parse X" arrives as a count of 2 with "parse" and "X".
    return RunParseCommand(argc - 1, argv + 1);
  }
#ifdef QEV_DEVPATH_HAS_FORMAT
  if (command == "format") {
    return RunFormatCommand(argc - 1, argv + 1);
  }
#endif
#ifdef QEV_DEVPATH_HAS_BOOT
  if (command == "boot") {
    return RunBootCommand(argc - 1, argv + 1);
  }
#endif
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << Usage;
    return ExitOk;
  }
  if (command == "--version") {
    std::cout << "devpath " << QevVersion << "\n";
    return ExitOk;
  }
  // Requested help goes to standard output with status 0; here the usage goes to standard error
  // with 2, so a script's captured output stays empty.
  std::cerr << "devpath: unknown command " << command << "\n" << Usage;
  return ExitUsage;
}
