// The built firmware image, for tests that read or load it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagetest {

// Path of the built RAID driver image, or empty when the build has no image.
std::string ImageFilePath();

// Path of the built device-path provider image, which carries base
// relocations; empty when the build has no image.
std::string ProviderImageFilePath();

// The image's bytes; a test failure (not a skip) when the build has an image
// but the file cannot be read.
std::vector<std::uint8_t> ReadImageFile(const std::string& path = ImageFilePath());

} // namespace imagetest

// Skips the current test when the build has no image.
#define SKIP_WITHOUT_IMAGE()                                                                       \
  do {                                                                                             \
    if (imagetest::ImageFilePath().empty()) {                                                      \
      GTEST_SKIP() << "the firmware image is not built (clang or lld-link not found)";             \
    }                                                                                              \
  } while (0)
