// devpath parse: device-path text (arguments or standard input lines) to its
// binary form, printed as lower-case hexadecimal.
#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/TextCodec.h"
#include "qev/DevicePath.hpp"
#include "tools/common/OptionDocs.h"
#include "tools/common/OptionReader.h"
#include "tools/devpath/Commands.h"
#include "tools/devpath/HostApi.h"
#include "tools/devpath/InputFiles.h"

namespace {

// ParseUsageText puts the option table's lines between this text and ParseUsageEnd. In the
// example, Pci(0x1F,0x2) becomes 01010600021f: type 01, subtype 01, the length 6 stored low byte
// first as 0600, then the function 02 before the device 1f.
constexpr const char* ParseUsage =
    "usage: devpath parse [--node] [--strict | --quiet] [TEXT ...]\n"
    "\n"
    "Converts each device-path TEXT, or each line of standard input when no TEXT\n"
    "is given, to its binary form and prints its bytes on one line as lower-case\n"
    "hexadecimal. Each input line is one TEXT: an empty line is the empty path\n"
    "(7fff0400), and a line that cannot be converted prints as a line holding\n"
    "one tab (its error goes to standard error), which no converted line can\n"
    "be, so output line N belongs to input line N; a line holding that mark\n"
    "(from devpath format, say) fails again. A CR before the line feed is\n"
    "dropped.\n"
    "\n"
    "Text form (UTF-8; a character above U+FFFF is stored as a UTF-16 pair):\n"
    "  - nodes are separated by '/' and instances by ',', outside parentheses;\n"
    "  - a node is Name(arguments), Name one of the UEFI node names (PciRoot, Pci,\n"
    "    USB, Sata, NVMe, HD, MAC, IPv4, IPv6, Uri, VenHw, ...), matched exactly,\n"
    "    case included; arguments are separated by ',' and numbers are decimal\n"
    "    unless written with 0x;\n"
    "  - a node without '(' is a file path, such as \\EFI\\BOOT\\BOOTX64.EFI;\n"
    "    File(PATH) and FvVol(GUID), as boot-entry listings print them, are read\n"
    "    as the file path PATH and Fv(GUID), as devpath boot create reads them;\n"
    "  - white space is never skipped: outside parentheses it belongs to the node.\n"
    "Each instance but the last ends with an end-of-instance node (7f010400) and\n"
    "the path with an end-of-path node (7fff0400).\n"
    "\n"
    "Example:\n"
    "  devpath parse 'PciRoot(0x0)/Pci(0x1F,0x2)'\n"
    "  02010c00d041030a0000000001010600021f7fff0400\n"
    "\n";

// After the option lines of the table.
constexpr const char* ParseUsageEnd =
    "  --       end of options: every later argument is a TEXT, even one that\n"
    "           starts with - (before it, such an argument is an option)\n"
    "\n"
    "At most 100 problems of one text are shown, then a line saying how many more\n"
    "were found. A file path split by '/' or ending in '\\' is a warning with or\n"
    "without --strict, never refused.\n"
    "\n"
    "A line of standard input may hold at most 16 MiB. A text whose bytes would\n"
    "print as more than 16 MiB of hexadecimal, the longest line devpath format\n"
    "reads, is refused, so that devpath format reads back every line printed.\n"
    "\n"
    "Exit status: 0 all inputs converted, 1 an input could not be converted,\n"
    "2 usage error.\n";

// Both usage texts spell the limit out as 16 MiB, so a changed InputLimit stops the build until
// they are changed with it.
static_assert(devpath_tool::InputLimit == 16 * 1024 * 1024, "the usage text names the limit");

using devpath_tool::ExitFailure;
using devpath_tool::ExitOk;

// ReadCommandLine takes this as a callback, which fixes the command's name in the message.
int UsageError(const std::string& message) {
  return devpath_tool::CommandUsageError("parse", message);
}

// How the strict check's problems count: refusing the input, as warnings, or
// not at all.
enum class StrictMode { Refuse, Warn, Quiet };

// The File(PATH) and FvVol(GUID) spellings of boot-entry listings are read
// as boot create reads them.
constexpr qev::ParseOptions Spellings{.ListingSpellings = true};

// Converts one input and prints its hexadecimal line, or one error line.
// label names the input in an error ("line 3: "), or is empty.

bool ParseInput(std::string_view utf8, bool singleNode, StrictMode strict,
                const std::string& label) {
  // The check runs in every mode, --quiet included, because text that cannot be checked at all is
  // an error and not a list of problems. The check and the conversion below get the same
  // singleNode and Spellings; if they differed, the problems reported would belong to another
  // reading of the text.
  const qev::Result<std::vector<qev::TextProblem>> checked = devpath_tool::StopOnOutOfMemory(
      singleNode ? qev::CheckNodeText(utf8, Spellings) : qev::CheckPathText(utf8, Spellings));
  if (!checked) {
    const qev::ErrorCode code = checked.Error().Code;
    // These two codes mean that the input is not usable text, which is why the message then points
    // to reading it as a binary path.
    const bool text = code != qev::ErrorCode::InvalidUtf8 && code != qev::ErrorCode::NulCharacter;
    std::cerr << "devpath: " << label << checked.Error().Message
              << (text ? "" : " (binary data? devpath format --file reads a binary device path)")
              << "\n";
    return false;
  }
  const std::vector<qev::TextProblem>& problems = checked.Value();
  // Problems marked Warning do not count here, so a text that has only warnings converts even
  // under --strict.
  const bool refused = std::any_of(problems.begin(), problems.end(),
                                   [](const qev::TextProblem& each) { return !each.Warning; });
  // A refusal prints the whole list, warnings included, so that one run shows everything there is
  // to mend. In the Warn mode the same problems let the conversion go on.
  if (strict == StrictMode::Refuse && refused) {
    for (const qev::TextProblem& each : problems) {
      std::cerr << "devpath: " << (each.Warning ? "warning: " : "") << label << each.Message
                << "\n";
    }
    return false;
  }
  const qev::Result<qev::Bytes> bytes = devpath_tool::StopOnOutOfMemory(
      singleNode ? qev::ParseNode(utf8, Spellings) : qev::ParsePath(utf8, Spellings));
  if (!bytes) {
    std::cerr << "devpath: " << label << bytes.Error().Message << "\n";
    return false;
  }
  // Each byte prints as two digits, so the limit of 16777216 characters allows 8388608 bytes; one
  // byte more would give 16777218 characters and is refused. The line feed is not counted.
  if (2 * bytes.Value().size() > devpath_tool::InputLimit) {
    std::cerr << "devpath: " << label << "its " << bytes.Value().size()
              << " bytes would print as a line longer than the " << devpath_tool::InputLimitText
              << " devpath format reads\n";
    return false;
  }
  // The warnings wait until the conversion and the size test have passed, so an input that fails
  // there prints its one error alone. Under --strict only problems marked Warning can get this
  // far.
  for (size_t i = 0; strict != StrictMode::Quiet && i < problems.size(); ++i) {
    std::cerr << "devpath: warning: " << label << problems[i].Message << "\n";
  }
  // Nothing else in ParseInput writes to standard output, so a false return has left no
  // hexadecimal there.
  std::cout << host::BytesToHex(bytes.Value().data(), bytes.Value().size()) << "\n";
  return true;
}

// The column of the options' help lines.
constexpr std::size_t HelpColumn = 11;

// The option lines come from the option table at run time, so a new row for parse appears in the
// help without a change here.
std::string ParseUsageText() {
  return ParseUsage +
         tool_options::OptionHelp(devpath_tool::OptionsOf(devpath_tool::Parse), HelpColumn) +
         ParseUsageEnd;
}

} // namespace

int RunParseCommand(int argc, char** argv) {
  bool singleNode = false;
  StrictMode strict = StrictMode::Warn;
  std::vector<std::string_view> texts;
  using devpath_tool::OptionId;
  const int read = devpath_tool::ReadCommandLine(
      argc, argv, {devpath_tool::Parse, ParseUsageText, UsageError},
      [&](std::optional<OptionId> option, std::string_view value) {
        // A missing option means that the value is an operand, here a TEXT. The texts are only
        // collected now and converted once the whole command line has been read, so a usage error
        // converts nothing.
        if (!option) {
          texts.push_back(value);
        } else if (*option == OptionId::Node) {
          singleNode = true;
        } else if (*option == OptionId::Strict) {
          // Strict outranks quiet in either order: after --quiet this line overwrites the mode,
          // and after --strict the test below keeps --quiet from changing it.
          strict = StrictMode::Refuse;
        } else if (*option == OptionId::Quiet && strict != StrictMode::Refuse) {
          strict = StrictMode::Quiet;
        }
        // An empty string tells the reader that the argument was accepted; other text would be a
        // usage error.
        return std::string();
      });
  if (read != ExitOk) {
    // HelpShown differs from ExitOk so that the command stops after the help instead of going on
    // to read standard input; to the shell it is still success.
    return read == devpath_tool::HelpShown ? ExitOk : read;
  }

  // Every line is one text, an empty one the empty path. A line holding the
  // mark failed earlier in a pipe, and fails again.
  const bool allGood = devpath_tool::ConvertEach(
      texts, [&](std::string_view text, const std::string& label, devpath_tool::InputKind kind) {
        // Only lines lose a CR, and only one; an argument keeps its own. This comes before the
        // test for the mark, so a tab followed by a CR still counts as a failed line.
        if (kind == devpath_tool::InputKind::Line && !text.empty() && text.back() == '\r') {
          text.remove_suffix(1);
        }
        // An argument holding one tab is not treated as the mark and goes to ParseInput like other
        // text.
        if (kind == devpath_tool::InputKind::Line && text == devpath_tool::FailedLineMark) {
          std::cerr << "devpath: " << label
                    << "a failed line's mark (one tab), not a device path\n";
          return false;
        }
        return ParseInput(text, singleNode, strict, label);
      });
  // One failed input is enough for exit status 1, even when others were converted and printed.
  return allGood ? ExitOk : ExitFailure;
}
