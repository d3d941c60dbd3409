/*
 * Checks the CRC-32 against the standard's check value and pins the result for empty input to 0.
 */
#include "host/Crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(Crc32Test, GivesTheCheckValueOfTheStandardCrc) {
  const std::string text = "123456789";
  EXPECT_EQ(host::Crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
            0xCBF43926u);
  EXPECT_EQ(host::Crc32(nullptr, 0), 0u);
}

} // namespace
