// The provider image's own protocols against the host build of the same
// library, through raidsim: every path of the format fuzz corpus through
// the image's to-text protocol (whole paths and nodes, with each of the two
// flags' four combinations), every text of the parse fuzz corpus and of the
// benchmark corpus through its from-text protocol (paths and nodes), and
// the benchmark texts' bytes back to text. raidsim's line for each input
// must be the host library's, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/corpus/DevicePathCorpus.h"
#include "devpath/protocols/DevicePathProtocols.h"
#include "fuzz/DevicePathCalls.h"
#include "host/HexText.h"
#include "host/TextCodec.h"
#include "sim/Conversions.h"
#include "sim/Platform.h"
#include "tests/image/ImageFile.h"
#include "tests/tools/raidsim/RunRaidSim.h"
#include "uefi/ModuleGlobals.h"

namespace {

using sim::ConversionKind;

struct Inputs {
  std::vector<std::string> Lines; // what raidsim reads
  std::vector<std::string> Bytes; // what the protocol gets
};

std::vector<std::filesystem::path> CorpusFiles(const char* folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(QEV_FUZZ_CORPUS) / folder)) {
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void AddPath(Inputs& inputs, const std::vector<std::uint8_t>& bytes) {
  inputs.Lines.push_back(host::BytesToHex(bytes.data(), bytes.size()));
  inputs.Bytes.emplace_back(bytes.begin(), bytes.end());
}

// A text that a line can carry: UTF-16 that is UTF-8 without a line end or
// U+0000 (others are left out).
void AddText(Inputs& inputs, const std::u16string& text) {
  const std::string utf8 = host::Ucs2ToUtf8(text);
  std::u16string back;
  host::Utf8Problem problem;
  if (utf8.find_first_of(std::string("\r\n\0", 3)) != std::string::npos ||
      !host::Utf8ToUcs2(utf8, &back, &problem) || back != text) {
    return;
  }
  inputs.Lines.push_back(utf8);
  inputs.Bytes.push_back(sim::Utf16Input(text));
}

// The host library's line for each input, as raidsim prints the image's.
std::vector<std::string> HostLines(const sim::ConversionRequest& request) {
  sim::Platform platform;
  EFI_BOOT_SERVICES* const saved = ModuleBootServices;
  ModuleBootServices = platform.SystemTable()->BootServices;
  const void* interface = sim::IsToText(request.kind)
                              ? static_cast<const void*>(&DevicePathToTextInterface)
                              : static_cast<const void*>(&DevicePathFromTextInterface);
  std::vector<std::string> lines;
  for (const std::string& input : request.inputs) {
    platform.ForgetCalls();
    const sim::Conversion conversion = sim::Convert(platform, request, input, interface);
    lines.push_back(sim::ConversionLine(conversion, request.kind));
  }
  EXPECT_EQ(platform.PoolMemory().LiveBlocks(), 0u);
  ModuleBootServices = saved;
  return lines;
}

// raidsim's lines for the inputs through the provider image.
std::vector<std::string> ImageLines(const Inputs& inputs, const std::string& options) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("raidsim-provider-" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : inputs.Lines) {
      out << line << '\n';
    }
  }
  const raidsim_test::ProgramRun run = raidsim_test::RunRaidSimApart(
      "--image " + imagetest::ProviderImageFilePath() + " " + options + " " + file.string());
  std::filesystem::remove(file);
  EXPECT_EQ(run.ExitCode, 0) << run.Errors;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < run.Output.size()) {
    const std::size_t end = run.Output.find('\n', start);
    lines.push_back(run.Output.substr(start, end - start));
    start = end == std::string::npos ? run.Output.size() : end + 1;
  }
  return lines;
}

void ExpectSameLines(const Inputs& inputs, ConversionKind kind, bool displayOnly, bool shortcuts,
                     const std::string& options) {
  SCOPED_TRACE(options);
  sim::ConversionRequest request{kind, displayOnly, shortcuts, inputs.Bytes};
  const std::vector<std::string> expected = HostLines(request);
  const std::vector<std::string> image = ImageLines(inputs, options);
  // Most inputs convert: the comparison is of results, not of nulls.
  EXPECT_GT(std::count_if(expected.begin(), expected.end(),
                          [](const std::string& line) { return line != "\t"; }),
            static_cast<std::ptrdiff_t>(expected.size() / 2));
  ASSERT_EQ(image.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    EXPECT_EQ(image[index], expected[index])
        << "input line " << index + 1 << ": " << host::EscapeForMessage(inputs.Lines[index]);
  }
}

TEST(ProviderImage, ToTextMatchesTheHostLibrary) {
  SKIP_WITHOUT_IMAGE();
  Inputs inputs;
  for (const auto& file : CorpusFiles("devpath_format")) {
    AddPath(inputs, qevfuzz::ReadFileBytes(file.string()));
  }
  ASSERT_GT(inputs.Lines.size(), 20u);
  for (const bool node : {false, true}) {
    for (const bool displayOnly : {false, true}) {
      for (const bool shortcuts : {false, true}) {
        const std::string options = std::string(node ? "--node " : "") +
                                    (displayOnly ? "--display-only " : "") +
                                    (shortcuts ? "--shortcuts " : "") + "--to-text";
        ExpectSameLines(inputs, node ? ConversionKind::NodeToText : ConversionKind::PathToText,
                        displayOnly, shortcuts, options);
      }
    }
  }
}

TEST(ProviderImage, FromTextMatchesTheHostLibrary) {
  SKIP_WITHOUT_IMAGE();
  Inputs inputs;
  for (const auto& file : CorpusFiles("devpath_parse")) {
    const std::vector<std::uint8_t> bytes = qevfuzz::ReadFileBytes(file.string());
    const qevfuzz::ParseInput input = qevfuzz::DecodeParseInput(bytes.data(), bytes.size());
    AddText(inputs, std::u16string(input.Text.begin(), input.Text.end()));
  }
  for (const char16_t* text : DevicePathCorpus) {
    AddText(inputs, text);
  }
  ASSERT_GT(inputs.Lines.size(), 40u);
  ExpectSameLines(inputs, ConversionKind::TextToPath, false, false, "--from-text");
  // For the node call, each node of the benchmark texts on its own besides.
  for (const char16_t* text : DevicePathCorpus) {
    const std::u16string path = text;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= path.size(); ++at) {
      if (at == path.size() || (depth == 0 && (path[at] == u'/' || path[at] == u','))) {
        AddText(inputs, path.substr(start, at - start));
        start = at + 1;
      } else if (path[at] == u'(') {
        ++depth;
      } else if (path[at] == u')') {
        --depth;
      }
    }
  }
  ExpectSameLines(inputs, ConversionKind::TextToNode, false, false, "--node --from-text");
}

// The benchmark texts' bytes, as the host library makes them, back to text.
TEST(ProviderImage, BenchmarkPathsBackToText) {
  SKIP_WITHOUT_IMAGE();
  Inputs texts;
  for (const char16_t* text : DevicePathCorpus) {
    AddText(texts, text);
  }
  sim::ConversionRequest parse{ConversionKind::TextToPath, false, false, texts.Bytes};
  Inputs paths;
  for (const std::string& line : HostLines(parse)) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(host::HexToBytes(line, &bytes, &error)) << error;
    AddPath(paths, bytes);
  }
  ExpectSameLines(paths, ConversionKind::PathToText, false, false, "--to-text");
  ExpectSameLines(paths, ConversionKind::PathToText, true, true,
                  "--display-only --shortcuts --to-text");
}

} // namespace
