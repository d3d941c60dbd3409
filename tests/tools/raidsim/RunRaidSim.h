// Runs the raidsim program of the build (RAIDSIM_PROGRAM, defined by the
// test target) through the shell and collects what it writes and its exit
// status, for the tests of the program and of the images it loads.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace raidsim_test {

struct ProgramRun {
  int ExitCode = -1;
  std::string Output; // what the redirections send to the pipe
  std::string Errors; // stderr, when RunRaidSimApart kept it apart
};

// The program with the arguments, then the shell redirections: by default
// stdout and stderr both go to Output.
inline ProgramRun RunRaidSim(const std::string& arguments, const std::string& redirect = "2>&1") {
  ProgramRun run;
  const std::string command = std::string(RAIDSIM_PROGRAM) + " " + arguments + " " + redirect;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char chunk[4096];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    run.Output.append(chunk, count);
  }
  const int status = pclose(pipe);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The same with stdout in Output and stderr in Errors.
inline ProgramRun RunRaidSimApart(const std::string& arguments) {
  const std::filesystem::path errors = std::filesystem::temp_directory_path() /
                                       ("raidsim-test-" + std::to_string(::getpid()) + ".err");
  ProgramRun run = RunRaidSim(arguments, "2>" + errors.string());
  std::ifstream file(errors);
  run.Errors.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  file.close();
  std::filesystem::remove(errors);
  return run;
}

} // namespace raidsim_test
