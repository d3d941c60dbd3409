// A program of another project: converts a device path both ways through the
// installed library, builds a boot entry from a listing's text and a kernel
// command line, and prints what it got.
#include <qev/DevicePath.hpp>

#include <cstdio>

int main() {
  std::printf("qev-devicepath %s\n", qev::Version());
  const qev::Result<qev::Bytes> bytes = qev::ParsePath("PciRoot(0x0)/Pci(0x1F,0x2)");
  if (!bytes.Ok()) {
    std::printf("parse failed: %s\n", bytes.Error().Message.c_str());
    return 1;
  }
  for (const std::uint8_t byte : bytes.Value()) {
    std::printf("%02x", byte);
  }
  std::printf("\n");
  const qev::Result<std::string> text = qev::FormatPath(bytes.Value());
  if (!text.Ok()) {
    std::printf("format failed: %s\n", text.Error().Message.c_str());
    return 1;
  }
  std::printf("%s\n", text.Value().c_str());
  const qev::Result<qev::Bytes> refused = qev::ParsePath("PciRoot(0x0)/Pcie(0)");
  std::printf("%s\n", refused.Ok() ? "accepted Pcie(0)" : refused.Error().Message.c_str());

  // A boot entry as a listing prints it, with a kernel command line.
  const qev::Result<qev::Bytes> listed = qev::ParsePath(
      "HD(1,MBR,0x4E2A1C3B,0x800,0x1000)/File(\\vmlinuz)", {.ListingSpellings = true});
  const qev::Result<qev::Bytes> cmdline = qev::EncodeUcs2Text("ro");
  if (!listed.Ok() || !cmdline.Ok()) {
    std::printf("listing spelling or UCS-2 text failed\n");
    return 1;
  }
  qev::LoadOption entry;
  entry.Description = "Linux";
  entry.FilePaths = {listed.Value()};
  entry.OptionalData = cmdline.Value();
  const qev::Result<qev::Bytes> option = qev::EncodeLoadOption(entry);
  const qev::Result<std::string> hex =
      option.Ok() ? qev::BytesToHex(option.Value()) : qev::Result<std::string>(option.Error());
  if (!hex.Ok()) {
    std::printf("load option failed: %s\n", hex.Error().Message.c_str());
    return 1;
  }
  std::printf("%s\n", hex.Value().c_str());
  const qev::Result<qev::Bytes> back = qev::HexToBytes(hex.Value());
  std::printf("%s\n",
              back.Ok() && back.Value() == option.Value() ? "hex reads back" : "hex differs");
  const qev::Result<qev::Bytes> badHex = qev::HexToBytes("7fz");
  std::printf("%s\n", badHex.Ok() ? "accepted 7fz" : badHex.Error().Message.c_str());
  return 0;
}
