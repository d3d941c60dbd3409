// U-Boot's store as the running firmware offers it: a U-Boot that lets the
// system change variables at run time keeps them in memory and offers the
// whole store, in the form of its variable file, as the variable VarToFile;
// copied to the EFI system partition's ubootefi.var, the changes last past
// the next start.
#pragma once

#include <optional>
#include <string>

#include "host/BootEntries.h"
#include "host/VariableFiles.h"

namespace host {

// The mounted EFI system partition, from root's /proc/self/mountinfo (root
// "" for the machine's own): of the FAT mounts, those whose partition udev
// recorded with the ESP's type (root/run/udev/data), else those with no
// record (one of another type never is); of them the only one, else the one
// at /efi, /boot/efi or /boot. False with *error when there is none or the
// choice is not clear.
bool FindMountedEsp(const std::string& root, std::string* esp, std::string* error);

struct PersistRequest {
  // The efivarfs directory VarToFile is read from.
  std::string Efivars = "/sys/firmware/efi/efivars";
  // The file to write; else ubootefi.var on Esp, else on the partition
  // FindMountedEsp finds under Root.
  std::optional<std::string> File;
  std::optional<std::string> Esp;
  std::string Root;
  // How the lock of the file's directory is waited for.
  LockWait Wait;
};

// Writes the file from VarToFile (without efivarfs's attribute word) after
// checking it whole (magic, length, CRC-32, every entry); a damaged one
// replaces nothing. Notes when the firmware has no VarToFile (nothing is
// needed, nothing is written) and when the file holds the store already; a
// warning when the file it replaces was damaged. The file is replaced as
// UbootVariableFile replaces it, under the same lock.
BootOutcome PersistVarToFile(const PersistRequest& request);

} // namespace host
