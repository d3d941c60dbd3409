/*
 * Gives fuzz targets a way to abort, a pool check at the end of an input, and readers that turn
 * raw bytes into numbers and text. The wider integer reads are built from U8, and Take moves the
 * same offset, so fields and byte runs come out in call order.
 */
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qevfuzz {

void Fail(const char* file, int line, const char* message) {
  std::fprintf(stderr, "%s:%d: %s\n", file, line, message);
  std::fflush(stderr);
  std::abort();
}

void PoolScope::CheckClean() const {
  if (pool_.LiveBlocks() != 0) {
    std::fprintf(stderr, "pool: %llu block(s) still allocated\n",
                 static_cast<unsigned long long>(pool_.LiveBlocks()));
    Fail(__FILE__, __LINE__, "leaked pool block");
  }
  if (pool_.BadFrees() != 0) {
    std::fprintf(stderr, "pool: %llu FreePool call(s) with a pointer that is not a live block\n",
                 static_cast<unsigned long long>(pool_.BadFrees()));
    Fail(__FILE__, __LINE__, "bad FreePool");
  }
}

PoolScope::~PoolScope() {
  CheckClean();
}

std::uint8_t ByteReader::U8() {
  return offset_ < size_ ? data_[offset_++] : 0;
}

std::uint16_t ByteReader::U16() {
  // Read in its own statement because the operands of | have no fixed order; bytes 34 12 must give
  // 0x1234.
  std::uint16_t low = U8();
  return static_cast<std::uint16_t>(low | (U8() << 8));
}

std::uint32_t ByteReader::U32() {
  std::uint32_t low = U16();
  return low | static_cast<std::uint32_t>(U16()) << 16;
}

std::uint64_t ByteReader::U64() {
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    value |= static_cast<std::uint64_t>(U8()) << (8 * i);
  }
  return value;
}

const std::uint8_t* ByteReader::Take(std::size_t count, std::size_t* taken) {
  // Cannot wrap, as no read moves offset_ past size_. With 3 bytes left, a count of 8 takes 3 and
  // a later call takes 0.
  std::size_t available = size_ - offset_;
  *taken = count < available ? count : available;
  const std::uint8_t* start = data_ + offset_;
  offset_ += *taken;
  return start;
}

WideText WideText::FromBytes(const std::uint8_t* bytes, std::size_t size, bool wide) {
  WideText text;
  text.length_ = wide ? size / 2 : size;
  text.text_.reset(new CHAR16[text.length_ + 1]);
  for (std::size_t i = 0; i < text.length_; ++i) {
    text.text_[i] = wide ? static_cast<CHAR16>(bytes[2 * i] | (bytes[2 * i + 1] << 8)) : bytes[i];
  }
  text.text_[text.length_] = 0;
  return text;
}

WideText WideText::FromUnits(const CHAR16* units, std::size_t count) {
  WideText text;
  text.length_ = count;
  text.text_.reset(new CHAR16[count + 1]);
  // An empty source may come with a null pointer, which memcpy does not accept even for zero
  // bytes.
  if (count != 0) {
    std::memcpy(text.text_.get(), units, count * sizeof(CHAR16));
  }
  text.text_[count] = 0;
  return text;
}

} // namespace qevfuzz
