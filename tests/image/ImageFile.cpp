#include "tests/image/ImageFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace imagetest {

std::string ImageFilePath() {
  return QEV_IMAGE_FILE;
}

std::vector<std::uint8_t> ReadImageFile() {
  std::ifstream file(ImageFilePath(), std::ios::binary);
  EXPECT_TRUE(file.good()) << "cannot open " << ImageFilePath();
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
}

} // namespace imagetest
