/*
 * Finds where ASCII texts end inside a node, and writes big-endian values and SAS topology as
 * text.
 */
#include "devpath/format/NodeFields.h"

#include "devpath/format/NodeTextWriters.h"
#include "uefi/NodeKeywords.h"

bool NodeAsciiEndsBefore(const UINT8* bytes, UINTN offset, UINTN end, UINTN* next) {
  for (UINTN i = offset; i < end; ++i) {
    if (bytes[i] == 0) {
      *next = i + 1;
      return true;
    }
  }
  return false;
}

// next is preset to end, and NodeAsciiEndsBefore leaves it alone when it finds no zero byte, so
// its result needs no check.
UINTN NodeAsciiNext(const UINT8* bytes, UINTN offset, UINTN end) {
  UINTN next = end;
  NodeAsciiEndsBefore(bytes, offset, end, &next);
  return next;
}

namespace {

CHAR16* PutTail(CHAR16* out, CHAR16 tail) {
  if (tail != 0) {
    *out++ = tail;
  }
  return out;
}

} // namespace

CHAR16* PutBigEndianHex(CHAR16* out, const EFI_DEVICE_PATH_PROTOCOL* node,
                        NodeField<BigEndian64> field) {
  out = PutText(out, u"0x");
  // Two digits for each byte keep the leading zeros: an 8-byte field gives 16 digits.
  return PutHex(out, NodeRead(node, field), 2 * field.Width);
}

CHAR16* PutSasTopology(CHAR16* out, UINT16 topology, CHAR16 tail) {
  if ((topology & 0x8F) == 0) {
    return PutTail(PutText(out, u"NoTopology,0,0,0"), tail);
  }
  if ((topology & 0x0F) > 2 || (topology & 0x80) != 0) {
    out = PutPrefixedHex(out, topology);
    return PutTail(PutText(out, u",0,0,0"), tail);
  }
  out = PutString(out, KeywordOf(SasDeviceTypeKeywords, topology & SASNode::TopologySata));
  *out++ = u',';
  out = PutString(out,
                  KeywordOf(SasLocationKeywords, (topology >> SASNode::TopologyLocationShift) & 1));
  *out++ = u',';
  out = PutString(
      out, KeywordOf(SasConnectionKeywords, (topology >> SASNode::TopologyConnectionShift) & 1));
  *out++ = u',';
  // With a low nibble of 1 the last piece is a plain 0. With 2 it is the high byte plus one:
  // 0x0302 gives 0x4, and 0xFF in the high byte gives 0x100.
  if ((topology & 0x0F) == 1) {
    *out++ = u'0';
  } else {
    out = PutPrefixedHex(out, (topology >> 8) + 1);
  }
  return PutTail(out, tail);
}
