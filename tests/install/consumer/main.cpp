// A program of another project: converts a device path both ways through the
// installed library and prints what it got.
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
  return 0;
}
