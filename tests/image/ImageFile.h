// The built firmware image, for tests that read or load it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagetest {

// Path of the built image, or empty when the build has no image.
std::string ImageFilePath();

// The image's bytes; a test failure (not a skip) when the build has an image
// but the file cannot be read.
std::vector<std::uint8_t> ReadImageFile();

} // namespace imagetest

// Skips the current test when the build has no image.
#define SKIP_WITHOUT_IMAGE()                                                                       \
  do {                                                                                             \
    if (imagetest::ImageFilePath().empty()) {                                                      \
      GTEST_SKIP() << "the firmware image is not built (clang or lld-link not found)";             \
    }                                                                                              \
  } while (0)
