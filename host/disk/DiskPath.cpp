/*
 * Builds the device path text for a loader on a partition: an optional hardware prefix, the
 * partition's HD() node and the loader's path. The loader text is checked first, then the disk is
 * opened and the partition looked up, so a malformed loader is refused before any device is
 * touched. Warnings collect in notes, while a failure that stops the work goes to *error.
 */
#include "host/disk/DiskPath.h"

#include <string_view>

#include "host/disk/DiskDevice.h"
#include "host/disk/NvmeIdentify.h"
#include "host/disk/PartitionTable.h"
#include "host/disk/SysfsHardwarePath.h"

namespace devpath_disk {

namespace {

// Where Linux commonly mounts the EFI system partition; a loader given with
// one of them is suggested without it.
constexpr std::string_view EspMountPoints[] = {"/boot/efi/", "/efi/", "/boot/"};

} // namespace

// Returns an empty string for a usable loader, else a message for the user. The order matters: the
// '/' case comes first so that it can suggest a corrected path, and the empty test comes before
// front() and back() are relied on.
std::string LoaderProblem(const std::string& loader) {
  if (loader.find('/') != std::string::npos) {
    std::string_view tail = loader;
    for (const std::string_view mount : EspMountPoints) {
      if (tail.substr(0, mount.size()) == mount && tail.size() > mount.size()) {
        // Keeps the mount's last '/' as the new root: "/boot/efi/EFI/a.efi" loses 9 characters and
        // becomes "/EFI/a.efi", later "\EFI\a.efi". "/boot/efi/" has to be tried before "/boot/",
        // which would leave "/efi/EFI/a.efi".
        tail.remove_prefix(mount.size() - 1);
        break;
      }
    }
    std::string suggestion(tail);
    for (char& c : suggestion) {
      c = c == '/' ? '\\' : c;
    }
    if (suggestion.front() != '\\') {
      suggestion.insert(0, 1, '\\');
    }
    return "--loader " + loader +
           " uses '/': write the file's path on the partition, from its root and with '\\', "
           "quoted for the shell (--loader '" +
           suggestion + "')";
  }
  if (loader.empty() || loader.front() != '\\') {
    return "--loader " + loader + " is not absolute: start it at the partition's root with '\\'";
  }
  if (loader.back() == '\\') {
    return "--loader " + loader + " ends with '\\': name the loader file, not a directory";
  }
  if (loader.find_first_of("(),") != std::string::npos) {
    return "--loader " + loader + ": a path text cannot hold '(', ')' or ',' in a file name";
  }
  return "";
}

bool DiskPathText(const DiskPathRequest& options, std::string* text,
                  std::vector<std::string>* notes, std::string* error) {
  const std::string loaderProblem = LoaderProblem(options.Loader);
  if (!loaderProblem.empty()) {
    *error = loaderProblem;
    return false;
  }
  DiskDevice device;
  if (!device.Open(options.Disk, options.SectorSize, error)) {
    return false;
  }
  const std::string& sysfs = options.Sysfs;
  // Only a block device has a device number to look up in sysfs; an image file goes straight to
  // the partition lookup.
  if (device.IsBlockDevice()) {
    *error = PartitionDeviceProblem(sysfs, device.DeviceNumber());
    if (!error->empty()) {
      return false;
    }
  }
  const PartitionLookup lookup = FindPartition(device.Sectors(), options.Part);
  for (const std::string& warning : lookup.Warnings) {
    notes->push_back("warning: " + options.Disk + ": " + warning);
  }
  if (!lookup.Partition) {
    *error = options.Disk + ": " + lookup.Error;
    return false;
  }
  std::string hardware;
  if (options.FullPath) {
    HardwarePath path;
    if (!device.IsBlockDevice()) {
      path.Error = options.Disk + " is an image file, not a block device";
    } else {
      path = HardwarePathOf(sysfs, device.DeviceNumber(),
                            [&] { return ReadNvmeIdentity(device.Descriptor(), options.Disk); });
    }
    // Warnings are passed on before the error is judged, so the caller gets them even when this
    // fails.
    for (const std::string& warning : path.Warnings) {
      notes->push_back("warning: --full-path: " + warning);
    }
    if (!path.Error.empty() && !options.AllowShort) {
      *error = "--full-path: " + path.Error + " (--allow-short writes the short HD() form)";
      return false;
    }
    if (!path.Error.empty()) {
      notes->push_back("warning: --full-path: " + path.Error + "; writing the short HD() form");
    }
    // After a tolerated error the prefix is empty, so the text starts at the HD() node.
    hardware = path.Error.empty() ? path.Text + "/" : "";
  }
  *text = hardware + HardDriveText(*lookup.Partition) + "/" + options.Loader;
  notes->push_back("device path: " + *text);
  return true;
}

} // namespace devpath_disk
