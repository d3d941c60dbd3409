// The byte form in which a child process running simulated firmware tells its
// parent what happened: little-endian fields, framed as messages of a tag and
// a payload. The parent reads what the child wrote as untrusted bytes (the
// code the child ran may have damaged it or written to the pipe itself), so
// every read is bounded and a malformed message is refused, never followed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/CallLog.h"

namespace sim {

// Appends fields to a payload.
class TraceWriter {
public:
  void U8(std::uint8_t value) { bytes_ += static_cast<char>(value); }
  void U32(std::uint32_t value);
  void U64(std::uint64_t value);
  // A length, then the bytes.
  void Text(const std::string& text);
  void Record(const CallRecord& record);

  const std::string& Bytes() const { return bytes_; }

private:
  std::string bytes_;
};

// Reads fields back from a payload. A read past the end, or a value out of
// its range, makes the reader fail: that read and every later one gives 0 or
// an empty text, and Ok() is false.
class TraceReader {
public:
  explicit TraceReader(const std::string& bytes) : bytes_(bytes) {}

  std::uint8_t U8();
  std::uint32_t U32();
  std::uint64_t U64();
  std::string Text();
  // A record as TraceWriter::Record wrote it; false (and the reader failed)
  // when the bytes are not one.
  bool Record(CallRecord& record);

  bool Ok() const { return ok_; }
  // Every byte read, and none left over.
  bool Done() const { return ok_ && at_ == bytes_.size(); }

private:
  std::uint64_t Read(unsigned length);

  const std::string& bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// The largest message either side accepts; a record carries at most a
// 64 KiB variable as hex text, far less than this.
inline constexpr std::size_t MaxTraceMessage = std::size_t{1} << 20;

// Writes one message (its payload's length, its tag, its payload) to fd, all
// of it, across interrupted and partial writes; false when fd takes no more.
bool SendTraceMessage(int fd, std::uint8_t tag, const std::string& payload);

// Splits the bytes read from a pipe into messages as they arrive.
class TraceMessages {
public:
  void Feed(const char* data, std::size_t size) { buffer_.append(data, size); }
  // The next whole message, if one has arrived. False when none has, or the
  // bytes cannot be messages (a length beyond MaxTraceMessage): Damaged().
  bool Next(std::uint8_t& tag, std::string& payload);
  bool Damaged() const { return damaged_; }

private:
  std::string buffer_;
  std::size_t at_ = 0;
  bool damaged_ = false;
};

} // namespace sim
