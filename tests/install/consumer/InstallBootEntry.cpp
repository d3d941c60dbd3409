// Adds a boot entry for a loader on a disk's partition to a variable
// directory (/sys/firmware/efi/efivars, or a copy of one), first in
// BootOrder, with a kernel command line, as an installer does; prints what
// it wrote.
#include <qev/BootEntries.hpp>

#include <cstdio>
#include <cstdlib>
#include <utility>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: install-boot-entry VARIABLE-DIR DISK PARTITION LOADER\n");
    return 2;
  }
  qev::Result<qev::VariableStore> opened = qev::VariableStore::Open(argv[1]);
  if (!opened.Ok()) {
    std::fprintf(stderr, "%s\n", opened.Error().Message.c_str());
    return 1;
  }
  qev::VariableStore variables = std::move(opened).Value();
  qev::NewBootEntry entry;
  entry.Description = "Example OS";
  qev::DiskEntryPath disk; // HD() of the partition, then the loader
  disk.Disk.Device = argv[2];
  disk.Disk.Partition = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  disk.Loader = argv[4];
  entry.Disk = disk;
  entry.OptionalData = qev::EncodeUcs2Text("root=LABEL=example ro quiet").Value();
  // The lock, then the entry, then BootOrder naming it first.
  const qev::BootResult<qev::BootEntryChanges> created = qev::CreateBootEntry(variables, entry);
  if (!created.Ok()) {
    std::fprintf(stderr, "%s\n", created.Error().Message.c_str());
    for (const qev::VariableChange& change : created.Error().Done) {
      std::fprintf(stderr, "done: %s\n", change.What.c_str());
    }
    return 1;
  }
  for (const qev::VariableChange& change : created.Value().Done) {
    std::printf("%s %s\n", change.Removed ? "removed" : "wrote", change.What.c_str());
  }
  return 0;
}
