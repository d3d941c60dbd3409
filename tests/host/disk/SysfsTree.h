// A small sysfs tree in a temporary directory, made from a compact
// description, one entry a line:
//   devices/pci0000:00/0000:00:17.0/class = 0x010601     (a file and its line)
//   dev/block/8:0 -> ../../devices/pci0000:00/...         (a symbolic link)
//   devices/pci0000:00/0000:00:17.0/class (fifo)          (a FIFO)
// Parent directories are made as needed; the tree is removed with the object.
#pragma once

#include <string>

namespace disk_test {

class SysfsTree {
public:
  explicit SysfsTree(const std::string& description);
  SysfsTree(const SysfsTree&) = delete;
  SysfsTree& operator=(const SysfsTree&) = delete;
  ~SysfsTree();

  const std::string& Root() const { return root_; }

private:
  std::string root_;
};

} // namespace disk_test
