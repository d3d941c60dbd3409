// devpath: converts UEFI device paths between their text and binary forms.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "QevVersion.h"
#include "host/TextCodec.h"
#include "tools/common/OptionReader.h"
#include "tools/devpath/Commands.h"

namespace {

constexpr const char* Usage = "usage: devpath COMMAND [OPTIONS] [INPUT ...]\n"
                              "\n"
                              "Commands:\n"
                              "  parse    device-path text to binary, printed as hexadecimal\n"
                              "  format   binary device path, given as hexadecimal, to text\n"
                              "  boot     list, create and change the firmware's boot entries\n"
                              "\n"
                              "Run 'devpath COMMAND --help' for the details of a command,\n"
                              "'devpath --version' for the version.\n";

using devpath_tool::ExitFailure;
using devpath_tool::ExitOk;
using devpath_tool::ExitUsage;

// Runs the command that argv names; its exit status.
int RunCommand(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << Usage;
    return ExitUsage;
  }
  const std::string_view command = argv[1];
  if (command == "parse") {
    return RunParseCommand(argc - 1, argv + 1);
  }
  if (command == "format") {
    return RunFormatCommand(argc - 1, argv + 1);
  }
  if (command == "boot") {
    return RunBootCommand(argc - 1, argv + 1);
  }
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << Usage;
    return ExitOk;
  }
  if (command == "--version") {
    std::cout << "devpath " << QevVersion << "\n";
    return ExitOk;
  }
  std::vector<std::string_view> commands(std::begin(devpath_tool::CommandNames),
                                         std::end(devpath_tool::CommandNames));
  commands.push_back("help");
  std::cerr << "devpath: unknown command " << host::EscapeForMessage(command)
            << tool_options::DidYouMean(command, commands) << "\n"
            << Usage;
  return ExitUsage;
}

// True when standard output is a pipe or socket whose reader has gone.
bool ReaderGone() {
  pollfd output{STDOUT_FILENO, POLLOUT, 0};
  return poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

// Standard output is checked once the command is done: a write that failed
// (a full disk, a closed descriptor) fails the run instead of passing as
// success. A reader that stopped reading (`devpath parse | head -c1`) is a
// failure too, but one said by the reader's own exit, so no message.
bool OutputWritten() {
  errno = 0;
  std::cout.flush();
  if (std::cout.good() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
    return true;
  }
  if (errno == EPIPE || ReaderGone()) {
    return false;
  }
  std::cerr << "devpath: cannot write standard output"
            << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string()) << "\n";
  return false;
}

} // namespace

// No exception leaves the tool: running out of memory, or any fault the
// commands do not handle themselves, is one line and exit status 1.
int main(int argc, char** argv) {
  // A closed pipe is a write error (EPIPE) that the tool reports by its exit
  // status, not a signal that ends it with a status it does not promise.
  std::signal(SIGPIPE, SIG_IGN);
  int status;
  try {
    status = RunCommand(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "devpath: out of memory\n";
    status = ExitFailure;
  } catch (const std::exception& fault) {
    std::cerr << "devpath: internal error: " << fault.what() << "\n";
    status = ExitFailure;
  } catch (...) {
    std::cerr << "devpath: internal error\n";
    status = ExitFailure;
  }
  if (!OutputWritten()) {
    return ExitFailure;
  }
  return status;
}
