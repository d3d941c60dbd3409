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

using devpath_tool::ExitFailure;
using devpath_tool::ExitOk;
using devpath_tool::ExitUsage;

std::string Usage() {
  std::string text = "usage: devpath COMMAND [OPTIONS] [INPUT ...]\n\nCommands:\n";
  for (const devpath_tool::CommandGroup& group : devpath_tool::CommandGroups()) {
    text += "  " + std::string(group.Name) +
            std::string(group.Name.size() < 9 ? 9 - group.Name.size() : 1, ' ') +
            std::string(group.Summary) + "\n";
  }
  return text + "\n"
                "Run 'devpath COMMAND --help' for the details of a command,\n"
                "'devpath --version' for the version.\n";
}

bool IsHelp(std::string_view word) {
  return word == "--help" || word == "-h" || word == "help";
}

// " (did you mean NAME?)" for a mistyped word among names, with "help".
std::string Suggestion(std::string_view given, std::vector<std::string_view> names) {
  names.push_back("help");
  return tool_options::DidYouMean(given, names);
}

// Runs the command of GROUP that argv[1] names (argv[0] is the group's
// word); its exit status.
int RunGroupCommand(const devpath_tool::CommandGroup& group, int argc, char** argv) {
  if (argc < 2) {
    std::cerr << group.Usage();
    return ExitUsage;
  }
  const std::string_view name = argv[1];
  if (IsHelp(name)) {
    std::cout << group.Usage();
    return ExitOk;
  }
  std::vector<std::string_view> names;
  for (const devpath_tool::CommandRow& command : devpath_tool::CommandTable()) {
    if (command.Group == &group) {
      if (command.Sub == name) {
        return command.Run(argc - 1, argv + 1);
      }
      names.push_back(command.Sub);
    }
  }
  return devpath_tool::CommandUsageError(group.Name,
                                         "unknown " + std::string(group.Name) + " command " +
                                             host::EscapeForMessage(name, std::string::npos) +
                                             tool_options::DidYouMean(name, names));
}

// Runs the command that argv names; its exit status.
int RunCommand(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << Usage();
    return ExitUsage;
  }
  const std::string_view word = argv[1];
  if (IsHelp(word)) {
    std::cout << Usage();
    return ExitOk;
  }
  if (word == "--version") {
    std::cout << "devpath " << QevVersion << "\n";
    return ExitOk;
  }
  std::vector<std::string_view> names;
  for (const devpath_tool::CommandGroup& group : devpath_tool::CommandGroups()) {
    if (group.Name == word) {
      if (group.Usage != nullptr) {
        return RunGroupCommand(group, argc - 1, argv + 1);
      }
      for (const devpath_tool::CommandRow& command : devpath_tool::CommandTable()) {
        if (command.Group == &group) {
          return command.Run(argc - 1, argv + 1);
        }
      }
    }
    names.push_back(group.Name);
  }
  std::cerr << "devpath: unknown command " << host::EscapeForMessage(word)
            << Suggestion(word, names) << "\n"
            << Usage();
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
