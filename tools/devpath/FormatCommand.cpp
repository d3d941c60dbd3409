// devpath format: binary device paths, single nodes and load options (from
// hexadecimal arguments, standard input lines or a file) printed as text.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/BootVariables.h"
#include "host/OptionalDataText.h"
#include "host/TextCodec.h"
#include "qev/DevicePath.hpp"
#include "tools/common/OptionDocs.h"
#include "tools/common/OptionReader.h"
#include "tools/devpath/Commands.h"
#include "tools/devpath/HostApi.h"
#include "tools/devpath/InputFiles.h"

namespace {

constexpr const char* FormatUsage =
    "usage: devpath format [--display-only] [--shortcuts] [--node] [--file PATH]\n"
    "                      [--efivar] [--load-option] [HEX ...]\n"
    "\n"
    "Prints the text of each binary device path given as hexadecimal (white space\n"
    "inside it is ignored, either case), or of each line of standard input when no\n"
    "HEX and no --file is given.\n"
    "\n";

// After the option lines of the table.
constexpr const char* FormatUsageEnd =
    "  --              end of options: every later argument is HEX\n"
    "An option's value may also be given as --file=PATH.\n"
    "\n"
    "Examples:\n"
    "  devpath format 02010c00d041030a0000000001010600021f7fff0400\n"
    "  PciRoot(0x0)/Pci(0x1F,0x2)\n"
    "  devpath format --efivar --load-option --file \\\n"
    "      /sys/firmware/efi/efivars/Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8c\n"
    "\n"
    "Each text is one line: a node whose text would hold a control character\n"
    "(a line feed in a Uri, say) or a lone UTF-16 surrogate prints in the generic\n"
    "form, Msg(24,...) or MediaPath(4,...), which devpath parse reads back to the\n"
    "same bytes. The empty path (7fff0400) prints as an empty line. On standard\n"
    "input every line is one input: a line that cannot be formatted (a blank\n"
    "one too) prints as a line holding one tab, which no formatted text can be\n"
    "(its error goes to standard error), so output line N belongs to input\n"
    "line N; with --load-option each input prints several lines.\n"
    "\n"
    "A file, and a line of standard input, may hold at most 16 MiB.\n"
    "\n"
    "Exit status: 0 all inputs formatted, 1 an input could not be formatted,\n"
    "2 usage error.\n";

// Changing the limit breaks the build here until the 16 MiB in the usage text is changed with it.
static_assert(devpath_tool::InputLimit == 16 * 1024 * 1024, "the usage text names the limit");

using devpath_tool::ExitFailure;
using devpath_tool::ExitOk;
constexpr size_t EfivarPrefixSize = 4;

// The switches combine freely except Node with LoadOption, and File with Hex; RunFormatCommand
// refuses both pairs before it reads any input.
struct CommandOptions {
  bool DisplayOnly = false;
  bool Shortcuts = false;
  bool Node = false;
  bool Efivar = false;
  bool LoadOption = false;
  // Unset means that --file was not given; "-" is kept as it stands and stands for standard input.
  std::optional<std::string> File;
  // These views own no text, so the argument strings must outlive the options.
  std::vector<std::string_view> Hex;
};

int UsageError(const std::string& message) {
  return devpath_tool::CommandUsageError("format", message);
}

// The flags of format and what each sets.
struct FormatFlag {
  devpath_tool::OptionId Id;
  bool CommandOptions::*Field;
};

constexpr FormatFlag FormatFlags[] = {
    {devpath_tool::OptionId::DisplayOnly, &CommandOptions::DisplayOnly},
    {devpath_tool::OptionId::Shortcuts, &CommandOptions::Shortcuts},
    {devpath_tool::OptionId::Node, &CommandOptions::Node},
    {devpath_tool::OptionId::Efivar, &CommandOptions::Efivar},
    {devpath_tool::OptionId::LoadOption, &CommandOptions::LoadOption},
};

// Takes one of format's options or an operand; "" or the usage error.
std::string TakeFormatArgument(std::optional<devpath_tool::OptionId> option, std::string_view value,
                               CommandOptions* options) {
  if (!option) {
    options->Hex.emplace_back(value);
    return "";
  }
  if (*option == devpath_tool::OptionId::File) {
    options->File = std::string(value);
    return value.empty() ? "--file needs a path" : "";
  }
  for (const FormatFlag& flag : FormatFlags) {
    if (flag.Id == *option) {
      options->*flag.Field = true;
    }
  }
  return "";
}

// The load option's text with its last line, "OptionalData: N bytes", showing
// the data the way devpath boot list does.
std::string WithOptionalDataShown(const std::string& text, qev::ByteView option) {
  // The option is decoded a second time only to get at the raw optional data, which the finished
  // text gives merely as a size.
  const qev::Result<qev::LoadOption> fields = qev::DecodeLoadOption(option);
  // Searches from the end, because a description earlier in the text could contain the same words.
  const size_t line = text.rfind("OptionalData: ");
  // Without optional data, or without the line to replace, the text stays as the formatter made
  // it.
  if (!fields || fields.Value().OptionalData.empty() || line == std::string::npos) {
    return text;
  }
  // Everything from the found line onwards is dropped, so this works only while that line is the
  // last one.
  return text.substr(0, line) +
         "OptionalData: " + host::DescribeOptionalData(fields.Value().OptionalData) + "\n";
}

// Converts one input under options: true with its text in *text, or false
// with *error saying what is wrong and where.
bool ConvertInput(const CommandOptions& options, const std::vector<std::uint8_t>& data,
                  std::string* text, std::string* error) {
  size_t base = 0;
  if (options.Efivar) {
    // Exactly 4 bytes pass this check and leave an empty view, which the chosen formatter then has
    // to judge.
    if (data.size() < EfivarPrefixSize) {
      *error = "shorter than the 4-byte efivarfs attributes prefix";
      return false;
    }
    base = EfivarPrefixSize;
  }
  // The prefix is cut off here but still counted in error offsets: with --efivar, a fault at byte
  // 2 of the path is reported at offset 6.
  const qev::ByteView bytes = qev::ByteView(data).subspan(base);
  // One text per line: a node whose text would break the line, or not come
  // back from UTF-8, prints in the generic form. Error offsets count from the
  // start of the input, the efivarfs prefix included.
  const qev::FormatOptions format{.DisplayOnly = options.DisplayOnly,
                                  .Shortcuts = options.Shortcuts,
                                  .OneLine = true,
                                  .ErrorOffsetBase = base};
  // LoadOption is tested before Node and would win if both were set; with neither, the bytes are
  // taken as a whole path.
  const qev::Result<std::string> result =
      devpath_tool::StopOnOutOfMemory(options.LoadOption ? qev::FormatLoadOption(bytes, format)
                                      : options.Node     ? qev::FormatNode(bytes, format)
                                                         : qev::FormatPath(bytes, format));
  if (!result) {
    *error = result.Error().Message;
    return false;
  }
  *text = options.LoadOption ? WithOptionalDataShown(result.Value(), bytes) : result.Value();
  return true;
}

// The options a user may have left out, tried in turn when an input does not
// convert: a Boot#### variable given without --load-option, an efivarfs file
// without --efivar.
struct OptionHint {
  // The two flags say which options the row switches on in addition to those already given.
  bool AddLoadOption;
  bool AddEfivar;
  const char* Hint;
};

// The order matters, since the first row that converts is the one reported: the rows that add one
// option come before the row that adds both, so the hint never asks for more than is needed.
constexpr OptionHint OptionHints[] = {
    {false, true, "add --efivar for the data of an efivarfs file"},
    {true, false, "add --load-option for a Boot#### or Driver#### variable"},
    {true, true, "add --load-option --efivar for an efivarfs Boot#### or Driver#### file"},
};

// " (hint)" naming the option left out when data converts with it, else "".
std::string MissingOptionHint(const CommandOptions& options,
                              const std::vector<std::uint8_t>& data) {
  // Two of the three rows add --load-option, which the command refuses together with --node, so
  // node input gets no hint.
  if (options.Node) {
    return "";
  }
  for (const OptionHint& hint : OptionHints) {
    // A row that would add an option already given is passed over, as another row covers the rest
    // of it. With --efivar set, only the --load-option row is tried; with both set, none is.
    if ((hint.AddLoadOption && options.LoadOption) || (hint.AddEfivar && options.Efivar)) {
      continue;
    }
    // The trial works on a copy, so the caller's options stay as given, and the text it yields is
    // thrown away.
    CommandOptions tried = options;
    tried.LoadOption |= hint.AddLoadOption;
    tried.Efivar |= hint.AddEfivar;
    std::string text;
    std::string error;
    if (ConvertInput(tried, data, &text, &error)) {
      return std::string(" (") + hint.Hint + ")";
    }
  }
  return "";
}

// True when a file holds hexadecimal text rather than binary bytes.
bool LooksLikeHexText(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  // The whole file has to decode, not just its beginning, and an empty file does not count as
  // hexadecimal text. The decoded bytes are not used.
  return !data.empty() &&
         host::HexToBytes(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
                          &bytes, &error);
}

// Formats one input and prints its text, or one error line with a hint when
// an option seems to be missing. label names the input in an error
// ("line 3: "), or is empty.
bool FormatInput(const CommandOptions& options, const std::vector<std::uint8_t>& data,
                 const std::string& label) {
  std::string text;
  std::string error;
  if (!ConvertInput(options, data, &text, &error)) {
    // The trials run only after a failure, so input that converts is converted just once.
    std::string hint = MissingOptionHint(options, data);
    // This is the second choice: it applies only to --file input for which no missing option was
    // found.
    if (hint.empty() && options.File && LooksLikeHexText(data)) {
      hint = " (the file holds hexadecimal text: give it as HEX or on standard input, without "
             "--file)";
    }
    std::cerr << "devpath: " << label << error << hint << "\n";
    return false;
  }
  std::cout << text;
  // A load option's text may already end in a line feed, while a path's text gets one here. The
  // empty path has an empty text and so still prints its own line.
  if (text.empty() || text.back() != '\n') {
    std::cout << '\n';
  }
  return true;
}

// Text that does not decode is reported here and never reaches FormatInput, so it gets the hint
// about binary data rather than one about options.
bool FormatHexInput(const CommandOptions& options, std::string_view hex, const std::string& label) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!host::HexToBytes(hex, &bytes, &error)) {
    const bool binary = std::any_of(hex.begin(), hex.end(), [](char c) {
      // Where char is signed, byte 0x80 would be -128 and miss the comparison with 0x7F; as
      // unsigned char it is 128 and counts as binary.
      const auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte >= 0x7F;
    });
    std::cerr << "devpath: " << label << error
              << (binary ? " (binary data? give it with --file PATH, or --file - for standard "
                           "input)"
                         : "")
              << "\n";
    return false;
  }
  return FormatInput(options, bytes, label);
}

// The column of the options' help lines.
constexpr std::size_t HelpColumn = 18;

std::string FormatUsageText() {
  return FormatUsage +
         tool_options::OptionHelp(devpath_tool::OptionsOf(devpath_tool::Format), HelpColumn) +
         FormatUsageEnd;
}

} // namespace

int RunFormatCommand(int argc, char** argv) {
  CommandOptions options;
  const int read = devpath_tool::ReadCommandLine(
      argc, argv, {devpath_tool::Format, FormatUsageText, UsageError},
      [&](std::optional<devpath_tool::OptionId> option, std::string_view value) {
        return TakeFormatArgument(option, value, &options);
      });
  if (read != ExitOk) {
    return read == devpath_tool::HelpShown ? ExitOk : read;
  }
  // An efivarfs load-option file says what it holds by its name.
  if (options.File && !options.Node && host::IsLoadOptionVariableFileName(*options.File)) {
    options.Efivar = true;
    options.LoadOption = true;
  }
  if (options.Node && options.LoadOption) {
    return UsageError("--node and --load-option exclude each other");
  }
  if (options.File && !options.Hex.empty()) {
    return UsageError("--file and HEX arguments exclude each other");
  }

  if (options.File) {
    std::vector<std::uint8_t> data;
    std::string error;
    if (!devpath_tool::ReadInputFile(*options.File, &data, &error)) {
      std::cerr << "devpath: " << error << "\n";
      return ExitFailure;
    }
    const std::string label = *options.File == "-"
                                  ? "standard input"
                                  : host::EscapeForMessage(*options.File, std::string::npos);
    return FormatInput(options, data, label + ": ") ? ExitOk : ExitFailure;
  }

  // Every line is one input; a blank one fails.
  const bool allGood =
      devpath_tool::ConvertEach(options.Hex, [&](std::string_view hex, const std::string& label,
                                                 devpath_tool::InputKind kind) {
        if (kind == devpath_tool::InputKind::Line &&
            hex.find_first_not_of(" \t\r") == std::string_view::npos) {
          std::cerr << "devpath: " << label << "a blank line, no device path\n";
          return false;
        }
        return FormatHexInput(options, hex, label);
      });
  return allGood ? ExitOk : ExitFailure;
}
