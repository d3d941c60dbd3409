// raidsim: boots the RAID-mode driver on a simulated platform and reports
// what it did. See UsageText for the options.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>

#include "QevVersion.h"
#include "host/TextCodec.h"
#include "peimage/PeLoader.h"
#include "sim/PcieConfigSpace.h"
#include "tools/raidsim/Options.h"
#include "tools/raidsim/Report.h"

namespace {

// A standard stream closed by the caller would be the lowest free
// descriptor, and the next file opened (the simulation's page file) would
// take its place and receive the report. Each closed one gets a read-only
// /dev/null instead, on which writes fail as they would on the closed one.
void ReserveStandardStreams() {
  for (int stream = 0; stream <= 2; ++stream) {
    if (fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
      open("/dev/null", O_RDONLY);
    }
  }
}

// Writes text to standard output and flushes it; false, with a line on
// standard error, when the output does not take it all (a full disk, a
// closed pipe).
bool WriteOutput(const std::string& text) {
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (!written) {
    std::fprintf(stderr, "raidsim: cannot write the report: %s\n", std::strerror(errno));
  }
  return written;
}

int Run(const std::vector<std::string>& arguments) {
  const raidsim::ParsedOptions parsed = raidsim::ParseOptions(arguments);
  if (!parsed.Ok()) {
    std::fprintf(stderr, "raidsim: %s\nTry 'raidsim --help' for the options.\n",
                 parsed.Error().Message.c_str());
    return 2;
  }
  const raidsim::Options& options = parsed.Value();
  if (options.help) {
    return WriteOutput(raidsim::UsageText()) ? 0 : 1;
  }
  if (options.version) {
    return WriteOutput(std::string("raidsim ") + QevVersion + "\n") ? 0 : 1;
  }
  peimage::LoadedImage image;
  if (!options.image.empty()) {
    peimage::Result<peimage::LoadedImage> loaded = peimage::LoadImageFile(options.image);
    if (!loaded.Ok()) {
      std::fprintf(stderr, "raidsim: cannot load the image %s: %s\n",
                   host::EscapeForMessage(options.image, std::string::npos).c_str(),
                   host::EscapeForMessage(loaded.Error().Message, std::string::npos).c_str());
      return 1;
    }
    image = std::move(loaded).Value();
  }
  if (!sim::PcieConfigSpace::Mapped()) {
    std::fprintf(stderr, "raidsim: cannot set up the simulated platform: %s\n",
                 sim::PcieConfigSpace::MapError().c_str());
    return 1;
  }
  const sim::RunResult result =
      image.Loaded() ? sim::RunScenario(options.scenario, image.Entry(),
                                        {reinterpret_cast<std::uint64_t>(image.Base()),
                                         image.Size(), image.ImageHeaders().Sections})
                     : sim::RunLinkedDriver(options.scenario);
  const std::string report = options.json ? raidsim::JsonReport(options.scenario, result)
                                          : raidsim::TextReport(options.scenario, result);
  if (!WriteOutput(report)) {
    return 1;
  }
  if (result.Interrupted()) {
    std::fprintf(stderr, "raidsim: %s\n", raidsim::FaultText(result).c_str());
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  ReserveStandardStreams();
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    std::fputs("raidsim: out of memory\n", stderr);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "raidsim: internal error: %s\n", error.what());
  } catch (...) {
    std::fputs("raidsim: internal error\n", stderr);
  }
  return 1;
}
