// A program of another project: converts a device path both ways through the
// installed library, builds a boot entry from a listing's text and a kernel
// command line, writes it and two more entries into the variable directory
// DIR (empty) for ListBootEntries to list, and prints what it got.
#include <qev/DevicePath.hpp>
#include <qev/VariableFiles.hpp>

#include <cstdio>
#include <utility>

namespace {

// Prints the step that failed with its error and returns the exit code 1, so that main can return
// the call itself.
int Fail(const char* what, const qev::Error& error) {
  std::printf("%s failed: %s\n", what, error.Message.c_str());
  return 1;
}

} // namespace

// Exits with 2 for wrong usage and with 1 at a failed step that later steps build on. The inputs
// meant to be refused and the comparisons only print a line, so their outcome shows in the output
// and not in the exit code.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::printf("usage: consumer DIR\n");
    return 2;
  }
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
  // A failed encode is passed on as the error of hex, so one check covers both steps, and option
  // holds a value wherever hex does.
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
  // The text has an odd number of characters and its last one is not a hex digit.
  const qev::Result<qev::Bytes> badHex = qev::HexToBytes("7fz");
  std::printf("%s\n", badHex.Ok() ? "accepted 7fz" : badHex.Error().Message.c_str());

  // Windows Boot Manager's entry: "WINDOWS", a zero, then binary bytes.
  qev::LoadOption windows;
  windows.Description = "Windows Boot Manager";
  windows.FilePaths = {
      qev::ParsePath("HD(1,MBR,0x4E2A1C3B,0x800,0x1000)/\\EFI\\Microsoft\\Boot\\bootmgfw.efi")
          .Value()};
  windows.OptionalData =
      qev::HexToBytes("57494e444f5753000100000088000000780000003100000000007fff0400").Value();
  const qev::Result<qev::OptionalDataText> windowsText =
      qev::ClassifyOptionalData(windows.OptionalData);
  if (!windowsText.Ok()) {
    return Fail("classify", windowsText.Error());
  }
  std::printf("optional data: %s, %zu bytes of text\n", windowsText.Value().Text.c_str(),
              windowsText.Value().TextSize);
  qev::LoadOption setup;
  // Without the LoadOptionActive bit, ListBootEntries prints this entry with no star.
  setup.Attributes = 0;
  setup.Description = "Setup";
  setup.FilePaths = {bytes.Value()};
  setup.OptionalData = {1, 2, 3};

  const qev::Result<qev::Bytes> file =
      qev::EncodeVariableFile({qev::DefaultVariableAttributes, {1, 0}});
  // A variable file begins with four bytes of attributes, so three bytes are too short to be one.
  const qev::Result<qev::Variable> decoded = qev::DecodeVariableFile(qev::Bytes{7, 0, 0});
  std::printf("%s\n%s\n", file.Ok() ? qev::BytesToHex(file.Value()).Value().c_str() : "no file",
              decoded.Ok() ? "decoded 3 bytes" : decoded.Error().Message.c_str());

  // Not const, unlike the other results, because the directory is moved out of it below. After
  // that, only directory is used.
  qev::Result<qev::VariableDirectory> opened = qev::VariableDirectory::Open(argv[1]);
  if (!opened.Ok()) {
    return Fail("open", opened.Error());
  }
  qev::VariableDirectory directory = std::move(opened).Value();
  // The lock is requested before the first Create, so a failure here ends the run with no variable
  // written.
  const qev::Result<void> locked = directory.Lock();
  if (!locked.Ok()) {
    return Fail("lock", locked.Error());
  }
  // The pointers refer to the entries above, which outlive the loop. Boot0001 comes before
  // Boot0000, so the order of creation differs from the order of the numbers.
  const std::pair<const char*, const qev::LoadOption*> entries[] = {
      {"Boot0001", &entry}, {"Boot0000", &windows}, {"Boot0002", &setup}};
  for (const auto& [name, each] : entries) {
    // Create refuses a name that exists already, which is why DIR has to be empty at the start. An
    // encoding error is carried into created, so both kinds of failure are reported under the
    // entry's name.
    const qev::Result<qev::Bytes> data = qev::EncodeLoadOption(*each);
    const qev::Result<void> created =
        data.Ok() ? directory.Create(name, {qev::DefaultVariableAttributes, data.Value()})
                  : qev::Result<void>(data.Error());
    if (!created.Ok()) {
      return Fail(name, created.Error());
    }
  }
  // The numbers are 1, 0 and 2, low byte first, so ListBootEntries shows Boot0001, Boot0000 and
  // then Boot0002. Writing the order after the entries means that it names variables which already
  // exist.
  const qev::Result<void> order =
      directory.Write("BootOrder", {qev::DefaultVariableAttributes, {1, 0, 0, 0, 2, 0}});
  if (!order.Ok()) {
    return Fail("BootOrder", order.Error());
  }
  // The name was created in the loop above, so this second Create is the duplicate case and is
  // told apart by its error code.
  const qev::Result<void> again =
      directory.Create("Boot0001", {qev::DefaultVariableAttributes, {}});
  const bool exists = !again.Ok() && again.Error().Code == qev::ErrorCode::VariableExists;
  std::printf("%s\n", exists ? "Boot0001 exists" : "Boot0001 created twice");
  // Joined to the directory as a path, this name would lead out of DIR.
  const qev::Result<std::optional<qev::Variable>> outside = directory.Read("../BootOrder");
  std::printf("%s\n", outside.Ok() ? "read ../BootOrder" : outside.Error().Message.c_str());
  const qev::Result<std::vector<std::string>> names = directory.Names();
  if (!names.Ok()) {
    return Fail("names", names.Error());
  }
  for (const std::string& name : names.Value()) {
    // The address comparison finds the last name because the loop variable is a reference into the
    // vector; with a copy it would never match and the line would not end.
    std::printf("%s%s", name.c_str(), &name == &names.Value().back() ? "\n" : " ");
  }
  return 0;
}
