// Host side of the QEMU device-path check. Reads the console log of a boot
// that ran DevicePathApp.efi against our provider image and checks, printing
// one PASS or FAIL line each:
//   - the provider was found with its three protocols;
//   - for every firmware device path in the log, every line our protocols
//     gave in the firmware equals, byte for byte, what DevicePathReport.h
//     gives on the host build of the same library for the same bytes;
//   - each path's size is its byte count, and its text converts back to the
//     same bytes (a path whose text form cannot hold every field, as the
//     round-trip exceptions name, is listed as information instead);
//   - the lines of the text corpus, the byte corpus and the utility cases
//     equal the host's;
//   - the firmware saw every kind of node the platform was given;
//   - the pool blocks the test allocated were all freed, and unloading the
//     provider removed its protocols;
//   - with --nvme-node HEX, every NVMe node of the firmware's paths holds
//     exactly those bytes (the node written from the QEMU command line), and
//     there is one.
// Where the firmware's own text of a node differs from ours, one row per
// node kind goes to a table (node kind, their text, ours), as information.
//
// Usage: CompareDevicePaths [--nvme-node HEX] LOG
// Exit status 0 when every check passed, 1 when one failed, 2 for bad usage
// or an unreadable log.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "devpath/protocols/DevicePathProtocols.h"
#include "fuzz/RoundTripExceptions.h"
#include "host/HexText.h"
#include "sim/Pool.h"
#include "tests/qemu/DevicePathByteCorpus.h"
#include "tests/qemu/DevicePathReport.h"
#include "uefi/DevicePathNodes.h"
#include "uefi/ModuleGlobals.h"

namespace {

// Collects lines the way the application's console sink writes them.
class LineSink {
public:
  void Put(const char* text) { line_ += text; }
  void PutText(const CHAR16* text) {
    if (text == nullptr) {
      line_ += "null";
      return;
    }
    for (; *text != 0; ++text) {
      if (*text < u' ' || *text > u'~' || *text == u'`') {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "`%04x", static_cast<unsigned>(*text));
        line_ += escaped;
      } else {
        line_ += static_cast<char>(*text);
      }
    }
  }
  void PutHex(const void* bytes, UINTN count) { line_ += host::BytesToHex(bytes, count); }
  void PutDecimal(UINT64 value) { line_ += std::to_string(value); }
  void EndLine() {
    lines_.push_back(line_);
    line_.clear();
  }
  const std::vector<std::string>& Lines() const { return lines_; }

private:
  std::string line_;
  std::vector<std::string> lines_;
};

int failures = 0;

void Check(const std::string& name, bool passed, const std::string& detail = "") {
  if (passed) {
    std::cout << "PASS " << name << "\n";
  } else {
    std::cout << "FAIL " << name << (detail.empty() ? "" : ": " + detail) << "\n";
    ++failures;
  }
}

// Empty when the two lists are equal, else the first difference.
std::string FirstDifference(const std::vector<std::string>& firmware,
                            const std::vector<std::string>& hostLines) {
  const size_t common = std::min(firmware.size(), hostLines.size());
  for (size_t i = 0; i < common; ++i) {
    if (firmware[i] != hostLines[i]) {
      return "line " + std::to_string(i + 1) + ": firmware '" + firmware[i] + "', host '" +
             hostLines[i] + "'";
    }
  }
  if (firmware.size() != hostLines.size()) {
    return std::to_string(firmware.size()) + " lines in the firmware, " +
           std::to_string(hostLines.size()) + " on the host";
  }
  return "";
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// What the log holds, line by line, by group.
struct Log {
  std::map<size_t, std::vector<std::string>> Paths;         // "dp N ..." from our protocols
  std::map<size_t, std::map<size_t, std::string>> Firmware; // node text of the firmware's
  std::map<size_t, std::string> FirmwarePathText;
  std::vector<std::string> Corpus;
  std::map<size_t, std::map<size_t, std::string>> FirmwareCorpus;
  std::vector<std::string> Utilities;
  std::vector<std::string> Bytes;
  std::vector<std::string> Other;
};

Log ReadLog(std::istream& in) {
  Log log;
  std::string line;
  while (std::getline(in, line)) {
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    if (StartsWith(line, "dp ")) {
      size_t end = 0;
      const size_t index = std::stoul(line.substr(3), &end);
      const std::string rest = line.substr(3 + end + 1);
      if (StartsWith(rest, "firmware-node ")) {
        size_t nodeEnd = 0;
        const size_t node = std::stoul(rest.substr(14), &nodeEnd);
        log.Firmware[index][node] = rest.substr(14 + nodeEnd + 1);
      } else if (StartsWith(rest, "firmware-text ")) {
        log.FirmwarePathText[index] = rest.substr(14);
      } else {
        log.Paths[index].push_back(line);
      }
    } else if (StartsWith(line, "corpus ")) {
      size_t end = 0;
      const size_t index = std::stoul(line.substr(7), &end);
      const std::string rest = line.substr(7 + end + 1);
      if (StartsWith(rest, "firmware-node ")) {
        size_t nodeEnd = 0;
        const size_t node = std::stoul(rest.substr(14), &nodeEnd);
        log.FirmwareCorpus[index][node] = rest.substr(14 + nodeEnd + 1);
      } else {
        log.Corpus.push_back(line);
      }
    } else if (StartsWith(line, "bytes ")) {
      log.Bytes.push_back(line);
    } else if (StartsWith(line, "util ")) {
      log.Utilities.push_back(line);
    } else if (StartsWith(line, "devpath-app: ") || StartsWith(line, "firmware ") ||
               StartsWith(line, "pool ") || StartsWith(line, "unload ")) {
      log.Other.push_back(line);
    }
  }
  return log;
}

std::string OtherLine(const Log& log, const std::string& prefix) {
  for (const std::string& line : log.Other) {
    if (StartsWith(line, prefix)) {
      return line;
    }
  }
  return "";
}

// The value after "dp N what " in the lines of one path.
std::string PathField(const std::vector<std::string>& lines, const std::string& what) {
  for (const std::string& line : lines) {
    const size_t at = line.find(' ', 3);
    if (at != std::string::npos && line.compare(at + 1, what.size() + 1, what + " ") == 0) {
      return line.substr(at + 1 + what.size() + 1);
    }
  }
  return "";
}

std::string NodeKind(const std::string& text) {
  return text.substr(0, text.find('('));
}

// The node kind, and for HD() the partitioning as well ("HD GPT").
std::string KindWithPartitioning(const std::string& text) {
  const std::string kind = NodeKind(text);
  if (kind != "HD") {
    return kind;
  }
  return text.find(",MBR,") != std::string::npos   ? "HD MBR"
         : text.find(",GPT,") != std::string::npos ? "HD GPT"
                                                   : kind;
}

// Adds, for each node kind not yet listed, the first node whose text from
// the firmware (firmware[path][node]) differs from ours (the "node N" lines
// of ours[path]).
void CollectDifferences(const std::map<size_t, std::vector<std::string>>& ours,
                        const std::map<size_t, std::map<size_t, std::string>>& firmware,
                        std::map<std::string, std::pair<std::string, std::string>>& differences) {
  for (const auto& [index, lines] : ours) {
    const auto theirsOfPath = firmware.find(index);
    if (theirsOfPath == firmware.end()) {
      continue;
    }
    for (const std::string& line : lines) {
      const size_t at = line.find(" node ");
      if (at == std::string::npos) {
        continue;
      }
      const size_t numberEnd = line.find(' ', at + 6);
      const size_t node = std::stoul(line.substr(at + 6, numberEnd - at - 6));
      const std::string text = line.substr(numberEnd + 1);
      const auto theirs = theirsOfPath->second.find(node);
      if (theirs != theirsOfPath->second.end() && theirs->second != text) {
        differences.emplace(NodeKind(text), std::make_pair(theirs->second, text));
      }
    }
  }
}

} // namespace

int main(int argc, char** argv) {
  std::vector<std::uint8_t> nvmeNode;
  if (argc == 4 && std::string(argv[1]) == "--nvme-node") {
    host::HexTextProblem problem{};
    if (!host::HexToBytes(argv[2], &nvmeNode, &problem) || nvmeNode.size() < 4) {
      std::cerr << "CompareDevicePaths: --nvme-node " << argv[2] << " is not a node's bytes\n";
      return 2;
    }
    argv += 2;
    argc -= 2;
  }
  if (argc != 2) {
    std::cerr << "usage: CompareDevicePaths [--nvme-node HEX] LOG\n";
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::cerr << "CompareDevicePaths: cannot read " << argv[1] << "\n";
    return 2;
  }
  const Log log = ReadLog(file);

  sim::Pool pool;
  sim::ScopedPoolServices services(pool);
  const qemutest::DevicePathProtocols host = {
      &DevicePathToTextInterface, &DevicePathFromTextInterface, &DevicePathUtilitiesInterface,
      ModuleBootServices->FreePool};

  const std::string provider = OtherLine(log, "devpath-app: provider");
  Check("firmware: our provider found with its three protocols",
        provider == "devpath-app: provider found revision 65536 protocols 3",
        provider.empty() ? "no provider line" : provider);
  std::cout << "INFO " << OtherLine(log, "firmware to-text") << "\n";
  for (const std::string& line : log.Other) {
    if (StartsWith(line, "firmware next ")) {
      std::cout << "INFO " << line << "\n";
    }
  }

  // Every firmware path: the host's lines for the same bytes.
  std::set<std::string> kinds;
  size_t matched = 0;
  size_t nvmeNodes = 0;
  std::string nvmeDifference;
  for (const auto& [index, lines] : log.Paths) {
    std::vector<std::uint8_t> bytes;
    host::HexTextProblem problem{};
    if (!host::HexToBytes(PathField(lines, "hex"), &bytes, &problem) || bytes.empty()) {
      Check("dp " + std::to_string(index) + ": readable bytes", false, lines.front());
      continue;
    }
    qemutest::ForEachNode(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data()),
                          bytes.size(), [&](UINTN, const EFI_DEVICE_PATH_PROTOCOL* node) {
                            if (nvmeNode.empty() || node->Type != NVMeNode::Type ||
                                node->SubType != NVMeNode::SubType) {
                              return;
                            }
                            ++nvmeNodes;
                            const std::string theirs =
                                host::BytesToHex(node, qemutest::NodeLength(node));
                            if (nvmeDifference.empty() &&
                                theirs != host::BytesToHex(nvmeNode.data(), nvmeNode.size())) {
                              nvmeDifference = "dp " + std::to_string(index) + " holds " + theirs;
                            }
                          });
    LineSink sink;
    qemutest::ReportPath(sink, host, index,
                         reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data()),
                         bytes.size());
    const std::string difference = FirstDifference(lines, sink.Lines());
    if (!difference.empty()) {
      Check("dp " + std::to_string(index) + ": firmware results equal the host library's", false,
            difference);
    } else {
      ++matched;
    }
    const std::string size = std::to_string(bytes.size());
    Check("dp " + std::to_string(index) + ": GetDevicePathSize is the byte count (" + size + ")",
          PathField(lines, "size") == size + " bytes " + size);
    const bool same = PathField(lines, "back") == PathField(lines, "hex");
    const char* exception =
        same ? nullptr : qevfuzz::KnownRoundTripException(bytes.data(), bytes.size(), false, false);
    if (exception != nullptr) {
      std::cout << "INFO dp " << index << ": the text does not give every byte back (" << exception
                << "): " << PathField(lines, "text --") << "\n";
    } else {
      Check("dp " + std::to_string(index) + ": our text converts back to the same bytes", same,
            PathField(lines, "text --"));
    }
    for (const std::string& line : lines) {
      const size_t at = line.find(" node ");
      if (at != std::string::npos) {
        const std::string text = line.substr(line.find(' ', at + 6) + 1);
        kinds.insert(KindWithPartitioning(text));
      }
    }
  }
  Check("firmware: " + std::to_string(matched) + " of " + std::to_string(log.Paths.size()) +
            " device paths give the host library's results",
        matched == log.Paths.size() && !log.Paths.empty());

  if (!nvmeNode.empty()) {
    Check("firmware: the " + std::to_string(nvmeNodes) + " NVMe node(s) of its paths hold " +
              host::BytesToHex(nvmeNode.data(), nvmeNode.size()) +
              ", the node written from the QEMU command line",
          nvmeNodes != 0 && nvmeDifference.empty(),
          nvmeNodes == 0 ? "no NVMe node" : nvmeDifference);
  }

  // The node kinds the QEMU devices give.
  std::string missing;
  for (const char* kind : {"VenHw", "Uart", "UsbClass", "NVMe", "Scsi", "MAC"}) {
    if (kinds.count(kind) == 0) {
      missing += std::string(" ") + kind;
    }
  }
  const bool mbr = kinds.count("HD MBR") != 0;
  const bool gpt = kinds.count("HD GPT") != 0;
  Check("firmware: paths with VenHw, Uart, UsbClass, NVMe, Scsi, MAC, HD MBR and HD GPT nodes",
        missing.empty() && mbr && gpt,
        "missing:" + missing + (mbr ? "" : " HD MBR") + (gpt ? "" : " HD GPT"));

  LineSink corpus;
  qemutest::ReportCorpus(corpus, host);
  const std::string corpusDifference = FirstDifference(log.Corpus, corpus.Lines());
  Check("corpus: " + std::to_string(log.Corpus.size()) + " lines equal the host library's",
        corpusDifference.empty(), corpusDifference);

  std::vector<UINT8> scratch(qemutest::UnendedPathBytes);
  LineSink bytes;
  qemutest::ReportBytes(bytes, host, qemutest::ByteCorpus, std::size(qemutest::ByteCorpus),
                        scratch.data());
  const std::string bytesDifference = FirstDifference(log.Bytes, bytes.Lines());
  Check("byte corpus: " + std::to_string(log.Bytes.size()) + " lines equal the host library's",
        bytesDifference.empty(), bytesDifference);

  LineSink utilities;
  qemutest::ReportUtilities(utilities, host, scratch.data());
  const std::string utilityDifference = FirstDifference(log.Utilities, utilities.Lines());
  Check("utilities: " + std::to_string(log.Utilities.size()) + " lines equal the host library's",
        utilityDifference.empty(), utilityDifference);
  Check("host: the same calls leave no pool block", pool.LiveBlocks() == 0 && pool.BadFrees() == 0);

  const std::string poolLine = OtherLine(log, "pool ");
  Check("firmware: every pool block the calls allocated was freed",
        poolLine.find(" live 0 ") != std::string::npos,
        poolLine.empty() ? "no pool line" : poolLine);
  const std::string unload = OtherLine(log, "unload ");
  Check("firmware: UnloadImage succeeded and removed our protocols",
        unload == "unload status 0x0000000000000000 marker-after absent",
        unload.empty() ? "no unload line" : unload);

  // Where the firmware's own text differs, one example per node kind.
  std::map<std::string, std::pair<std::string, std::string>> differences;
  CollectDifferences(log.Paths, log.Firmware, differences);
  std::map<size_t, std::vector<std::string>> corpusByPath;
  for (const std::string& line : log.Corpus) {
    corpusByPath[std::stoul(line.substr(7))].push_back(line);
  }
  CollectDifferences(corpusByPath, log.FirmwareCorpus, differences);
  std::cout << "INFO the firmware's own node text where it differs from ours (information):\n";
  std::cout << "| node kind | firmware's text | ours |\n| --- | --- | --- |\n";
  for (const auto& [kind, texts] : differences) {
    std::cout << "| " << kind << " | `" << texts.first << "` | `" << texts.second << "` |\n";
  }

  std::cout << (failures == 0 ? "PASS" : "FAIL") << " device-path comparison: " << failures
            << " check(s) failed\n";
  return failures == 0 ? 0 : 1;
}
