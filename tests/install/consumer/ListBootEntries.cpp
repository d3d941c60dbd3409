// Lists the boot entries of a variable directory in BootOrder order: number,
// * when active, description, device path (on one line), and optional data
// as text or hex.
#include <qev/VariableFiles.hpp>

#include <cstdio>

// Returns 1 when the directory or BootOrder cannot be read, and also when some entry is missing or
// cannot be decoded. A bad entry is reported and skipped, and the entries after it are still
// listed.
int main(int argc, char** argv) {
  const auto opened =
      qev::VariableDirectory::Open(argc > 1 ? argv[1] : "/sys/firmware/efi/efivars");
  // A failed open is carried on as the error of order, so the check below covers both failures. An
  // Ok result can still hold no variable, which is the "no BootOrder" case.
  const auto order = opened.Ok() ? opened.Value().Read("BootOrder") : opened.Error();
  if (!order.Ok() || !order.Value()) {
    std::fprintf(stderr, "%s\n", order.Ok() ? "no BootOrder" : order.Error().Message.c_str());
    return 1;
  }
  const qev::Bytes& numbers = order.Value()->Data;
  int status = 0;
  // BootOrder is a run of 16-bit numbers, low byte first: the bytes 01 00 name Boot0001. The i + 1
  // bound leaves out an odd last byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
    char name[9];
    std::snprintf(name, sizeof name, "Boot%02X%02X", numbers[i + 1], numbers[i]);
    const auto variable = opened.Value().Read(name);
    if (!variable.Ok() || !variable.Value()) {
      std::printf("%s: %s\n", name, variable.Ok() ? "missing" : variable.Error().Message.c_str());
      status = 1;
      continue;
    }
    const auto option = qev::DecodeLoadOption(variable.Value()->Data);
    if (!option.Ok()) {
      std::printf("%s: %s\n", name, option.Error().Message.c_str());
      status = 1;
      continue;
    }
    const qev::LoadOption& entry = option.Value();
    const std::string path = qev::FormatPath(entry.FilePaths[0], {.OneLine = true}).Value();
    std::printf("%s%s %s\t%s\n", name, (entry.Attributes & qev::LoadOptionActive) ? "*" : "",
                entry.Description.c_str(), path.c_str());
    const qev::OptionalDataText data = qev::ClassifyOptionalData(entry.OptionalData).Value();
    // Text can be followed by other bytes: rest starts after the TextSize bytes that the text
    // took.
    const qev::ByteView rest = qev::ByteView(entry.OptionalData).subspan(data.TextSize);
    if (data.Kind != qev::OptionalDataKind::Binary) {
      std::printf("    text: %s\n", data.Text.c_str());
    }
    if (!rest.empty()) {
      std::printf("    hex: %s\n", qev::BytesToHex(rest).Value().c_str());
    }
  }
  return status;
}
