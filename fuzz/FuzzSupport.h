// Shared pieces of the fuzz targets: checks that abort on a violated
// invariant, the pool every input runs against, and readers that turn fuzz
// bytes into parameters and exactly-sized, terminated text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sim/Pool.h"
#include "uefi/Uefi.h"

namespace qevfuzz {

// Prints the message with its source position and aborts, so that libFuzzer
// records the input as a crash.
[[noreturn]] void Fail(const char* file, int line, const char* message);

#define QEV_FUZZ_CHECK(condition)                                                                  \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      ::qevfuzz::Fail(__FILE__, __LINE__, "check failed: " #condition);                            \
    }                                                                                              \
  } while (0)

// A fresh pool behind ModuleBootServices for one input. Aborts at the end of
// the input if a block is still allocated or FreePool saw a pointer that was
// not a live block.
class PoolScope {
public:
  PoolScope() : services_(pool_) {}
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;
  ~PoolScope();

  sim::Pool& Pool() { return pool_; }
  // Aborts now unless the pool is clean.
  void CheckClean() const;

private:
  sim::Pool pool_;
  sim::ScopedPoolServices services_;
};

// Reads fields from the front of the fuzz input; past the end every field
// reads as zero.
class ByteReader {
public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::uint64_t U64();
  // The next count bytes (fewer at the end of the input).
  const std::uint8_t* Take(std::size_t count, std::size_t* taken);
  const std::uint8_t* Rest(std::size_t* taken) { return Take(size_ - offset_, taken); }
  std::size_t Remaining() const { return size_ - offset_; }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

// A CHAR16 text in a heap block of exactly Length() + 1 characters, the last
// one zero, so that AddressSanitizer catches a read past the terminator.
class WideText {
public:
  // Narrow: each byte becomes one character. Wide: each pair of bytes is one
  // little-endian character (an odd last byte is dropped). Characters after
  // an embedded zero stay in the block but end the text for its readers.
  static WideText FromBytes(const std::uint8_t* bytes, std::size_t size, bool wide);
  static WideText FromUnits(const CHAR16* units, std::size_t count);

  CHAR16* Data() { return text_.get(); }
  const CHAR16* Data() const { return text_.get(); }
  // Characters in the block before the final zero.
  std::size_t Length() const { return length_; }

private:
  std::unique_ptr<CHAR16[]> text_;
  std::size_t length_ = 0;
};

} // namespace qevfuzz
