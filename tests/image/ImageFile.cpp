/*
 * Gives tests the image paths held in two macros and reads an image into memory.
 */
#include "tests/image/ImageFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace imagetest {

std::string ImageFilePath() {
  return QEV_IMAGE_FILE;
}

std::string ProviderImageFilePath() {
  return QEV_PROVIDER_IMAGE_FILE;
}

std::vector<std::uint8_t> ReadImageFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Does not stop the caller: a file that cannot be opened yields an empty vector.
  EXPECT_TRUE(file.good()) << "cannot open " << path;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
}

} // namespace imagetest
