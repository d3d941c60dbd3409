/*
 * Turns call records into bytes, sends them as framed messages over a file descriptor, and
 * rebuilds them from whatever pieces arrive. A frame is a 4-byte payload length, a tag byte and
 * the payload. The sender builds a payload with TraceWriter and passes it to SendTraceMessage; the
 * receiver feeds raw bytes to TraceMessages, takes whole payloads from Next and decodes them with
 * TraceReader. Writer and reader must agree on the order and width of the fields, as the bytes
 * carry no field names.
 */
#include "sim/TraceStream.h"

#include <cerrno>

#include <unistd.h>

namespace sim {

namespace {

constexpr std::size_t FrameHeaderSize = 5; // the payload's length, then the tag

enum class ValueTag : std::uint8_t { Number, Text };

} // namespace

// Lowest byte first: 0x00000102 is written as 02 01 00 00.
void TraceWriter::U32(std::uint32_t value) {
  for (unsigned shift = 0; shift < 32; shift += 8) {
    U8(static_cast<std::uint8_t>(value >> shift));
  }
}

void TraceWriter::U64(std::uint64_t value) {
  U32(static_cast<std::uint32_t>(value));
  U32(static_cast<std::uint32_t>(value >> 32));
}

void TraceWriter::Text(const std::string& text) {
  U32(static_cast<std::uint32_t>(text.size()));
  bytes_ += text;
}

void TraceWriter::Record(const CallRecord& record) {
  U8(static_cast<std::uint8_t>(record.kind));
  Text(record.name);
  U32(record.depth);
  // A presence byte and then a value, 0 when there is no status, so a missing status and
  // EFI_SUCCESS stay distinct.
  U8(record.status ? 1 : 0);
  U64(record.status.value_or(0));
  U32(static_cast<std::uint32_t>(record.fields.size()));
  for (const CallField& field : record.fields) {
    Text(field.key);
    if (const auto* text = std::get_if<std::string>(&field.value)) {
      U8(static_cast<std::uint8_t>(ValueTag::Text));
      Text(*text);
    } else {
      U8(static_cast<std::uint8_t>(ValueTag::Number));
      U64(std::get<std::uint64_t>(field.value));
    }
    U8(static_cast<std::uint8_t>(field.style));
    U8(field.output ? 1 : 0);
    Text(field.name);
  }
}

std::uint64_t TraceReader::Read(unsigned length) {
  // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + length could overflow
  // for a large length.
  if (!ok_ || bytes_.size() - at_ < length) {
    ok_ = false;
    return 0;
  }
  std::uint64_t value = 0;
  // Takes the last byte first, as it is the highest: 34 12 becomes 0x12, then 0x1234.
  for (unsigned index = length; index != 0; --index) {
    value = value << 8 | static_cast<std::uint8_t>(bytes_[at_ + index - 1]);
  }
  at_ += length;
  return value;
}

std::uint8_t TraceReader::U8() {
  return static_cast<std::uint8_t>(Read(1));
}

std::uint32_t TraceReader::U32() {
  return static_cast<std::uint32_t>(Read(4));
}

std::uint64_t TraceReader::U64() {
  return Read(8);
}

std::string TraceReader::Text() {
  const std::uint32_t length = U32();
  // Checked before the copy, so a false length neither moves at_ nor returns a shortened text.
  if (!ok_ || bytes_.size() - at_ < length) {
    ok_ = false;
    return {};
  }
  std::string text = bytes_.substr(at_, length);
  at_ += length;
  return text;
}

// Reads in the exact order TraceWriter::Record writes. On failure the record may be partly filled,
// so callers must go by the result.
bool TraceReader::Record(CallRecord& record) {
  record = CallRecord{};
  const std::uint8_t kind = U8();
  if (kind > static_cast<std::uint8_t>(RecordKind::Marker)) {
    ok_ = false;
  }
  record.kind = static_cast<RecordKind>(kind);
  record.name = Text();
  record.depth = U32();
  const std::uint8_t hasStatus = U8();
  const std::uint64_t status = U64();
  if (hasStatus == 1) {
    record.status = status;
  } else if (hasStatus != 0) {
    ok_ = false;
  }
  // Each field takes at least one byte, so a count the payload cannot hold
  // ends the loop at the first failed read.
  const std::uint32_t count = U32();
  for (std::uint32_t index = 0; ok_ && index < count; ++index) {
    CallField field;
    field.key = Text();
    const std::uint8_t tag = U8();
    if (tag == static_cast<std::uint8_t>(ValueTag::Text)) {
      field.value = Text();
    } else if (tag == static_cast<std::uint8_t>(ValueTag::Number)) {
      field.value = U64();
    } else {
      ok_ = false;
    }
    const std::uint8_t style = U8();
    const std::uint8_t output = U8();
    if (style > static_cast<std::uint8_t>(FieldStyle::Text) || output > 1) {
      ok_ = false;
    }
    field.style = static_cast<FieldStyle>(style);
    field.output = output == 1;
    field.name = Text();
    record.fields.push_back(std::move(field));
  }
  return ok_;
}

bool SendTraceMessage(int fd, std::uint8_t tag, const std::string& payload) {
  TraceWriter frame;
  frame.U32(static_cast<std::uint32_t>(payload.size()));
  frame.U8(tag);
  const std::string message = frame.Bytes() + payload;
  std::size_t sent = 0;
  while (sent < message.size()) {
    const ssize_t count = write(fd, message.data() + sent, message.size() - sent);
    // A signal came before anything was written, so the same bytes are tried again.
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(count);
  }
  return true;
}

// The tag is set as soon as a header is there, even when the payload is not, so it has meaning
// only after true.
bool TraceMessages::Next(std::uint8_t& tag, std::string& payload) {
  if (damaged_ || buffer_.size() - at_ < FrameHeaderSize) {
    return false;
  }
  // TraceReader keeps a reference to its string, so the header needs a variable that outlives the
  // reader.
  const std::string header = buffer_.substr(at_, FrameHeaderSize);
  TraceReader reader(header);
  const std::uint32_t length = reader.U32();
  tag = reader.U8();
  if (length > MaxTraceMessage) {
    // With a false length the start of the next message is unknown, so this state is final.
    damaged_ = true;
    return false;
  }
  if (buffer_.size() - at_ - FrameHeaderSize < length) {
    // Keep only the unfinished message.
    buffer_.erase(0, at_);
    at_ = 0;
    return false;
  }
  payload = buffer_.substr(at_ + FrameHeaderSize, length);
  at_ += FrameHeaderSize + length;
  // Consumed bytes stay in front of at_ until the buffer is used up or a message is incomplete,
  // which saves moving the rest after each message.
  if (at_ == buffer_.size()) {
    buffer_.clear();
    at_ = 0;
  }
  return true;
}

} // namespace sim
