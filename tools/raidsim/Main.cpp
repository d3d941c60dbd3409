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
#include <sys/stat.h>
#include <unistd.h>

#include "QevVersion.h"
#include "host/FileRead.h"
#include "host/HexText.h"
#include "host/TextCodec.h"
#include "peimage/PeLoader.h"
#include "sim/PcieConfigSpace.h"
#include "sim/StatusNames.h"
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

// The most bytes read from a conversion file.
constexpr std::size_t MaxConversionInput = std::size_t{64} << 20;

// The lines of a conversion file ("-": standard input), a CR before each
// line feed dropped; false, with a line on standard error, when it cannot
// be read.
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  const std::string name =
      path == "-" ? "standard input" : host::EscapeForMessage(path, std::string::npos);
  const int fd = path == "-" ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    std::fprintf(stderr, "raidsim: cannot open %s: %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  struct stat about {};
  if (path != "-" && (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode))) {
    std::fprintf(stderr, "raidsim: %s is %s, not a file of lines\n", name.c_str(),
                 host::DescribeFileKind(about.st_mode));
    close(fd);
    return false;
  }
  std::vector<unsigned char> data;
  const host::ReadFault fault = host::ReadToEnd(fd, MaxConversionInput, &data);
  if (path != "-") {
    close(fd);
  }
  if (fault != host::ReadFault::None) {
    std::fprintf(stderr, "raidsim: cannot read %s: %s\n", name.c_str(),
                 fault == host::ReadFault::TooLarge ? "more than 64 MiB" : std::strerror(errno));
    return false;
  }
  std::string text(data.begin(), data.end());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

// The protocol inputs of the lines: bytes from hexadecimal for the to-text
// kinds, UTF-16LE from UTF-8 for the from-text kinds; false, with the line
// on standard error, for one that is neither.
bool ConversionInputs(const std::vector<std::string>& lines, sim::ConversionRequest& request) {
  for (std::size_t index = 0; index < lines.size(); ++index) {
    std::string error;
    if (sim::IsToText(request.kind)) {
      std::vector<std::uint8_t> bytes;
      if (!host::HexToBytes(lines[index], &bytes, &error)) {
        std::fprintf(stderr, "raidsim: line %zu: %s\n", index + 1, error.c_str());
        return false;
      }
      request.inputs.emplace_back(bytes.begin(), bytes.end());
      continue;
    }
    std::u16string units;
    host::Utf8Problem problem;
    if (!host::Utf8ToUcs2(lines[index], &units, &problem)) {
      std::fprintf(stderr, "raidsim: line %zu: not UTF-8 text without U+0000: %s\n", index + 1,
                   host::EscapeForMessage(lines[index]).c_str());
      return false;
    }
    request.inputs.push_back(sim::Utf16Input(units));
  }
  return true;
}

// The conversions' lines, as devpath format and devpath parse print theirs:
// a text as UTF-8, a path as lower-case hexadecimal, a null result as one
// tab; 1 (with a line on standard error) when the run or a call did not end
// properly.
int ConversionOutput(const sim::ConversionRequest& request, const sim::RunResult& result) {
  if (result.Interrupted()) {
    std::fprintf(stderr, "raidsim: %s\n", raidsim::FaultText(result).c_str());
    return 1;
  }
  if (result.entryStatus != EFI_SUCCESS) {
    std::fprintf(stderr, "raidsim: the image's entry returned %s; nothing was converted\n",
                 sim::StatusName(result.entryStatus).c_str());
    return 1;
  }
  if (result.protocolMissing) {
    std::fprintf(stderr, "raidsim: the image installed no device-path %s protocol\n",
                 sim::IsToText(request.kind) ? "to-text" : "from-text");
    return 1;
  }
  std::string output;
  for (const sim::Conversion& conversion : result.conversions) {
    output += sim::ConversionLine(conversion, request.kind) + "\n";
  }
  if (!WriteOutput(output)) {
    return 1;
  }
  int status = 0;
  for (std::size_t index = 0; index < result.conversions.size(); ++index) {
    if (result.conversions[index].outcome == sim::ConversionOutcome::NotInPool) {
      std::fprintf(stderr,
                   "raidsim: line %zu: the protocol returned memory that is no block of the pool\n",
                   index + 1);
      status = 1;
    }
  }
  if (result.conversionFault) {
    sim::RunResult faulted = result;
    faulted.fault = result.conversionFault;
    std::fprintf(stderr, "raidsim: line %zu: %s\n", result.conversions.size() + 1,
                 raidsim::FaultText(faulted).c_str());
    return 1;
  }
  return status;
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
  sim::ConversionRequest request;
  if (options.conversion) {
    request.kind = *options.conversion;
    request.displayOnly = options.displayOnly;
    request.allowShortcuts = options.shortcuts;
    std::vector<std::string> lines;
    if (!ReadLines(options.conversionFile, lines) || !ConversionInputs(lines, request)) {
      return 1;
    }
  }
  if (!sim::PcieConfigSpace::Mapped()) {
    std::fprintf(stderr, "raidsim: cannot set up the simulated platform: %s\n",
                 sim::PcieConfigSpace::MapError().c_str());
    return 1;
  }
  const sim::RunResult result =
      image.Loaded() ? sim::RunScenario(options.scenario, image.Entry(),
                                        {reinterpret_cast<std::uint64_t>(image.Base()),
                                         image.Size(), image.ImageHeaders().Sections},
                                        options.conversion ? &request : nullptr)
                     : sim::RunLinkedDriver(options.scenario);
  if (options.conversion) {
    return ConversionOutput(request, result);
  }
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
