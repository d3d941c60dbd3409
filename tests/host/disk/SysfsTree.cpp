#include "tests/host/disk/SysfsTree.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace disk_test {

namespace fs = std::filesystem;

SysfsTree::SysfsTree(const std::string& description) {
  std::string pattern = (fs::temp_directory_path() / "sysfs-tree.XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot make a temporary directory");
  }
  root_ = pattern;
  std::istringstream lines(description);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t link = line.find(" -> ");
    const size_t file = line.find(" = ");
    const std::string fifoMark = " (fifo)";
    const size_t fifo =
        line.size() > fifoMark.size() &&
                line.compare(line.size() - fifoMark.size(), fifoMark.size(), fifoMark) == 0
            ? line.size() - fifoMark.size()
            : std::string::npos;
    if (line.empty()) {
      continue;
    }
    const fs::path path = fs::path(root_) / line.substr(0, std::min({link, file, fifo}));
    fs::create_directories(path.parent_path());
    if (link != std::string::npos) {
      fs::create_directory_symlink(line.substr(link + 4), path);
    } else if (file != std::string::npos) {
      std::ofstream(path) << line.substr(file + 3) << "\n";
    } else if (fifo != std::string::npos) {
      if (mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make the FIFO " + path.string());
      }
    } else {
      throw std::runtime_error("neither a file nor a link: " + line);
    }
  }
}

SysfsTree::~SysfsTree() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

} // namespace disk_test
