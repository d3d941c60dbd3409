/*
 * Checks the byte format that carries call records, and the framing that carries messages, by
 * writing with TraceWriter and reading back. Records go through TraceReader, whole, cut short and
 * with altered bytes; framed messages go through TraceMessages, which is fed in pieces and drained
 * with Next. The tests build their input in memory, and several rely on the exact byte layout.
 */
#include "sim/TraceStream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Its fields mix text and numbers, three styles and one output flag, so a value lost on the way
// shows. DamagedRecordsAreRefused relies on offsets that follow from the 11 letters of the name;
// another name length moves them.
sim::CallRecord SampleRecord() {
  sim::CallRecord record;
  record.kind = sim::RecordKind::Call;
  record.name = "SetVariable";
  record.depth = 2;
  record.status = 0x8000000000000008ULL;
  record.fields = {
      {"name", std::string("QEV_RAID"), sim::FieldStyle::Text, false, ""},
      {"attributes", std::uint64_t{7}, sim::FieldStyle::Hex, false, "NV|BS|RT"},
      {"event", std::uint64_t{1}, sim::FieldStyle::Decimal, true, ""},
  };
  return record;
}

std::string Encoded(const sim::CallRecord& record) {
  sim::TraceWriter writer;
  writer.Record(record);
  return writer.Bytes();
}

TEST(TraceStream, RecordsComeBackAsWritten) {
  sim::CallRecord marker;
  marker.kind = sim::RecordKind::Marker;
  marker.name = "RaidModeDriverEntry called";
  for (const sim::CallRecord& record : {SampleRecord(), marker}) {
    const std::string bytes = Encoded(record);
    sim::TraceReader reader(bytes);
    sim::CallRecord read;
    ASSERT_TRUE(reader.Record(read));
    EXPECT_TRUE(reader.Done());
    // The description does not stand in for the full record, so kind, depth, status and the fields
    // are compared on their own as well.
    EXPECT_EQ(sim::DescribeRecord(read, true), sim::DescribeRecord(record, true));
    EXPECT_EQ(read.kind, record.kind);
    EXPECT_EQ(read.depth, record.depth);
    EXPECT_EQ(read.status, record.status);
    // Must stop the test on a mismatch, because the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(read.fields.size(), record.fields.size());
    for (std::size_t index = 0; index < read.fields.size(); ++index) {
      EXPECT_EQ(read.fields[index].value, record.fields[index].value);
      EXPECT_EQ(read.fields[index].style, record.fields[index].style);
      EXPECT_EQ(read.fields[index].output, record.fields[index].output);
    }
  }
}

// Every cut of a record's bytes, and a byte out of its range, is refused.
TEST(TraceStream, DamagedRecordsAreRefused) {
  const std::string bytes = Encoded(SampleRecord());
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    const std::string part = bytes.substr(0, cut);
    sim::TraceReader reader(part);
    sim::CallRecord read;
    EXPECT_FALSE(reader.Record(read)) << cut;
  }
  struct Damage {
    const char* What;
    std::size_t Offset;
    char Value;
  };
  // Offsets in SampleRecord's bytes: kind at 0, the name's 4-byte length
  // and 11 bytes, depth (4), the status flag at 20.
  const Damage damages[] = {
      {"record kind", 0, 9},
      {"status flag", 20, 2},
      {"name length", 1, 0x7F},
  };
  for (const Damage& damage : damages) {
    std::string damaged = bytes;
    damaged[damage.Offset] = damage.Value;
    sim::TraceReader reader(damaged);
    sim::CallRecord read;
    EXPECT_FALSE(reader.Record(read)) << damage.What;
  }
  // A field count the bytes cannot hold ends at the first failed read.
  std::string huge = bytes;
  // The count follows the 8-byte status: 1 + 4 + 11 + 4 + 1 + 8 = 29. Four 0xFF bytes claim
  // 4294967295 fields.
  huge.replace(29, 4, std::string(4, '\xFF'));
  sim::TraceReader reader(huge);
  sim::CallRecord read;
  EXPECT_FALSE(reader.Record(read));
}

// Messages split at any point come out whole and in order; a length beyond
// the limit marks the stream damaged.
TEST(TraceStream, MessagesSurviveAnySplit) {
  // A frame is a 4-byte payload length, a tag byte and the payload: 10 + 5 + 305 = 320 bytes here,
  // which gives 321 splits including both ends.
  const std::string frames = [] {
    std::string bytes;
    for (const auto& [tag, payload] :
         {std::pair<std::uint8_t, std::string>{1, "first"}, {2, ""}, {1, std::string(300, 'x')}}) {
      sim::TraceWriter frame;
      frame.U32(static_cast<std::uint32_t>(payload.size()));
      frame.U8(tag);
      bytes += frame.Bytes() + payload;
    }
    return bytes;
  }();
  for (std::size_t split = 0; split <= frames.size(); ++split) {
    sim::TraceMessages messages;
    std::vector<std::pair<std::uint8_t, std::string>> got;
    std::uint8_t tag = 0;
    std::string payload;
    messages.Feed(frames.data(), split);
    // Draining before the second Feed makes Next meet an unfinished message, which it has to keep:
    // a split at 7 leaves the header and "fi".
    while (messages.Next(tag, payload)) {
      got.emplace_back(tag, payload);
    }
    messages.Feed(frames.data() + split, frames.size() - split);
    while (messages.Next(tag, payload)) {
      got.emplace_back(tag, payload);
    }
    ASSERT_EQ(got.size(), 3u) << split;
    EXPECT_EQ(got[0], std::make_pair(std::uint8_t{1}, std::string("first")));
    EXPECT_EQ(got[1], std::make_pair(std::uint8_t{2}, std::string()));
    EXPECT_EQ(got[2].second.size(), 300u);
    EXPECT_FALSE(messages.Damaged());
  }

  sim::TraceWriter oversized;
  // No payload follows, so the length must be refused from the header alone.
  oversized.U32(static_cast<std::uint32_t>(sim::MaxTraceMessage + 1));
  oversized.U8(1);
  sim::TraceMessages messages;
  messages.Feed(oversized.Bytes().data(), oversized.Bytes().size());
  std::uint8_t tag = 0;
  std::string payload;
  EXPECT_FALSE(messages.Next(tag, payload));
  // Next also returns false when it merely waits for more bytes; Damaged tells the two cases
  // apart.
  EXPECT_TRUE(messages.Damaged());
}

} // namespace
