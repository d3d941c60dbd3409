// Format, parse the text back, format again: the texts agree, and for every
// kind whose text carries all of its fields the bytes come back too.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "devpath/format/NodeFormatterTable.h"
#include "devpath/parse/DevicePathText.h"
#include "fuzz/RoundTripExceptions.h"
#include "tests/devpath/format/FormatTestSupport.h"
#include "uefi/DevicePathNodes.h"

namespace fmt_test {
namespace {

using Rng = std::mt19937;
using Bytes_t = std::vector<UINT8>;

// Numbers that are small as often as large, so both short and long texts occur.
UINT64 Value(Rng& rng, int bits) {
  // Two 32-bit draws make one 64-bit number. One draw alone would leave the upper half of 8-byte
  // fields at zero.
  const UINT64 wide = (static_cast<UINT64>(rng()) << 32) | rng();
  // Shifting a 64-bit one by 64 is undefined, so the full width gets its own mask. For bits = 16
  // the other branch gives 0x10000 - 1 = 0xFFFF.
  const UINT64 mask = bits == 64 ? ~0ULL : (1ULL << bits) - 1;
  return (rng() % 3 == 0 ? wide % 16 : wide) & mask;
}
// Writes the low byte first, as device path fields are stored: Put(node, 0x0A0341D0, 4) appends D0
// 41 03 0A. The shift must stay below 64, so bytes may be at most 8; the generators write longer
// runs of zeros with several calls.
void Put(Bytes_t& node, UINT64 value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    node.push_back(static_cast<UINT8>(value >> (8 * i)));
  }
}
void PutRandom(Bytes_t& node, Rng& rng, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) {
    node.push_back(static_cast<UINT8>(rng()));
  }
}
// A byte from low to high (both at most 0xFF), all equally likely.
UINT8 ByteBetween(Rng& rng, unsigned low, unsigned high) {
  return static_cast<UINT8>(low + rng() % (high - low + 1)); // at most high, so it fits
}
// Text that stays one argument (or one file-path node) in a path text.
std::string SafeText(Rng& rng, size_t maxLength, size_t minLength = 0) {
  // The comma, the parentheses and the slash are left out because they separate arguments and
  // nodes in a path text. UnusualCharacter brings them in on purpose.
  static const char chars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-+#@\\ ";
  // Both ends are included: with 1 and 6 the length is 1 + (0 to 5). maxLength must not be below
  // minLength, or the unsigned subtraction wraps round.
  const size_t length = minLength + rng() % (maxLength - minLength + 1);
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    // The array size counts the closing zero of the literal. Taking one off keeps that zero from
    // being drawn, which would end a terminated field too early.
    text += chars[rng() % (sizeof chars - 1)];
  }
  return text;
}
// A character the routines print as it stands: the syntax of the text form,
// which sends a text field holding it to the generic form (except a ")" in a
// bare file name, which parses back as it is), or a control character.
char UnusualCharacter(Rng& rng) {
  static const char chars[] = ",()/\t\x01\x7F";
  return chars[rng() % (sizeof chars - 1)];
}
// Text for a text field: in one case of four with an unusual character.
std::string FieldText(Rng& rng, size_t maxLength, size_t minLength = 0) {
  std::string text = SafeText(rng, maxLength, minLength);
  // The empty check comes first because rng() % text.size() would divide by zero below. One
  // character is replaced rather than added, so the length limits of SafeText still hold.
  if (!text.empty() && rng() % 4 == 0) {
    text[rng() % text.size()] = UnusualCharacter(rng);
  }
  return text;
}
// With terminate false the field has no closing zero: the Uri text simply runs to the end of its
// node, and the Wi-Fi name is padded to a fixed size by its generator.
void PutAscii(Bytes_t& node, const std::string& text, bool terminate = true) {
  node.insert(node.end(), text.begin(), text.end());
  if (terminate) {
    node.push_back(0);
  }
}
// Begins a node with its four-byte header. The two length bytes stay zero until Finish fills them
// in, once the payload is complete.
Bytes_t Start(UINT8 type, UINT8 subType) {
  return {type, subType, 0, 0};
}
// Stores the size of the whole node, header included, low byte first. It has to be the last step,
// since bytes appended later would not be counted. A Pci node with two payload bytes gets 06 00.
Bytes_t Finish(Bytes_t node) {
  node[2] = static_cast<UINT8>(node.size());
  node[3] = static_cast<UINT8>(node.size() >> 8);
  return node;
}
// An EISA ID that packs back from its text: five-bit letters, bit 15 clear.
UINT32 EisaId(Rng& rng) {
  // The low 15 bits are three five-bit letters and the high 16 bits are the product number. The
  // letters are random, so values outside 1 to 26, which are not A to Z, occur as well.
  return (rng() & 0x7FFF) | (static_cast<UINT32>(Value(rng, 16)) << 16);
}
// A SAS topology whose text names all of its bits.
UINT16 Topology(Rng& rng) {
  // The low four bits and bit 7 choose the shape, and the cases cover four groups: the value zero;
  // a low digit of 3 to 15, or bit 7 set with a nonzero low digit; a low digit of 1; and a low
  // digit of 2.
  switch (rng() % 4) {
  case 0:
    return 0;
  case 1:
    // The first branch clears bit 7 and sets a low digit of 3 to 15; the mask 0xFF70 leaves those
    // places free for it. The second forces bit 7 on, and the OR with 1 to 15 keeps the low digit
    // from being zero.
    return static_cast<UINT16>(rng() % 2 == 0 ? (rng() & 0xFF70) | (3 + rng() % 13)
                                              : (rng() & 0xFFFF) | 0x80 | (1 + rng() % 15));
  case 2:
    // With a low digit of 1 the upper byte stays zero, whereas the case for 2 fills it at random.
    // A nonzero upper byte here would not be named by the text and would be lost on the way back.
    return static_cast<UINT16>(0x0001 | (rng() & 0x70));
  default:
    return static_cast<UINT16>(0x0002 | (rng() & 0x70) | (rng() & 0xFF00));
  }
}

// A subtype of type that no formatter row has, from 1 to 0xFE (0xFF would
// end the path), so the node prints in the generic form whatever rows the
// table gains; the gaps between a type's rows come up as often as the
// subtypes above them.
UINT8 NoRowSubType(Rng& rng, UINT8 type) {
  for (;;) {
    const UINT8 subType = ByteBetween(rng, 1, rng() % 2 == 0 ? 0x20 : 0xFE);
    if (FindNodeFormatter(type, subType) == NoNodeFormatter) {
      return subType;
    }
  }
}

// The three arrays hold the sixteen bytes in stored order, so the shortcut generators can copy
// them straight behind the node header without any swapping.
const UINT8 Vt100[] = {0x65, 0x60, 0xA6, 0xDF, 0x19, 0xB4, 0xD3, 0x11,
                       0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D};
const UINT8 FlowControl[] = {0x9D, 0x9A, 0x49, 0x37, 0x2F, 0x54, 0x89, 0x4C,
                             0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4};
const UINT8 Sas[] = {0xB4, 0xDD, 0x87, 0xD4, 0x8B, 0x00, 0xD9, 0x11,
                     0xAF, 0xDC, 0x00, 0x10, 0x83, 0xFF, 0xCA, 0x4D};

// One row of the table below. Name labels failures, and Flags goes to both formatting passes, so
// the two texts are comparable. Make is a plain function pointer, so a generator cannot capture
// anything and takes its randomness from the Rng it is given.
struct Kind {
  const char* Name;
  Bytes_t (*Make)(Rng&);
  int Flags;
};

// One generator per node kind; each builds the node in the shape its text
// describes completely (reserved fields zero, keyword fields in range).
const Kind Kinds[] = {
    {"Pci",
     [](Rng& r) {
       auto n = Start(1, 1);
       PutRandom(n, r, 2);
       return Finish(n);
     },
     Plain},
    {"PcCard",
     [](Rng& r) {
       auto n = Start(1, 2);
       PutRandom(n, r, 1);
       return Finish(n);
     },
     Plain},
    {"MemoryMapped",
     [](Rng& r) {
       auto n = Start(1, 3);
       Put(n, Value(r, 32), 4);
       Put(n, Value(r, 64), 8);
       Put(n, Value(r, 64), 8);
       return Finish(n);
     },
     Plain},
    {"VenHw",
     [](Rng& r) {
       auto n = Start(1, 4);
       // Sixteen bytes of GUID and then 0 to 8 bytes of vendor data, so a node without any data
       // occurs too.
       PutRandom(n, r, 16 + r() % 9);
       return Finish(n);
     },
     Plain},
    {"Ctrl",
     [](Rng& r) {
       auto n = Start(1, 5);
       Put(n, Value(r, 32), 4);
       return Finish(n);
     },
     Plain},
    {"BMC",
     [](Rng& r) {
       auto n = Start(1, 6);
       PutRandom(n, r, 1);
       Put(n, Value(r, 64), 8);
       return Finish(n);
     },
     Plain},
    {"Acpi (PNP IDs)",
     [](Rng& r) {
       auto n = Start(2, 1);
       const UINT16 known[] = {0x0A03, 0x0A08, 0x0604, 0x0301, 0x0501, 0x0401};
       const UINT32 product = r() % 2 ? known[r() % 6] : static_cast<UINT32>(Value(r, 16));
       Put(n, (product << 16) | 0x41D0, 4);
       Put(n, Value(r, 32), 4);
       return Finish(n);
     },
     Plain},
    {"AcpiEx",
     [](Rng& r) {
       auto n = Start(2, 2);
       Put(n, EisaId(r), 4);
       Put(n, Value(r, 32), 4);
       Put(n, EisaId(r), 4);
       PutAscii(n, FieldText(r, 6, 1));
       PutAscii(n, FieldText(r, 6));
       PutAscii(n, FieldText(r, 6));
       return Finish(n);
     },
     Plain},
    {"AcpiExp (UID 0)",
     [](Rng& r) {
       auto n = Start(2, 2);
       Put(n, EisaId(r), 4);
       Put(n, 0, 4);
       Put(n, r() % 2 ? EisaId(r) : 0, 4);
       n.push_back(0);
       PutAscii(n, FieldText(r, 6, 1));
       n.push_back(0);
       return Finish(n);
     },
     Plain},
    {"AcpiAdr",
     [](Rng& r) {
       auto n = Start(2, 3);
       for (UINT32 i = 0, k = 1 + r() % 4; i < k; ++i) {
         Put(n, Value(r, 32), 4);
       }
       return Finish(n);
     },
     Plain},
    {"Ata",
     [](Rng& r) {
       auto n = Start(3, 1);
       n.push_back(r() % 2);
       n.push_back(r() % 2);
       Put(n, Value(r, 16), 2);
       return Finish(n);
     },
     Plain},
    {"Scsi",
     [](Rng& r) {
       auto n = Start(3, 2);
       PutRandom(n, r, 4);
       return Finish(n);
     },
     Plain},
    {"Fibre",
     [](Rng& r) {
       auto n = Start(3, 3);
       Put(n, 0, 4);
       Put(n, Value(r, 64), 8);
       Put(n, Value(r, 64), 8);
       return Finish(n);
     },
     Plain},
    {"FibreEx",
     [](Rng& r) {
       auto n = Start(3, 21);
       Put(n, 0, 4);
       PutRandom(n, r, 16);
       return Finish(n);
     },
     Plain},
    {"SasEx",
     [](Rng& r) {
       auto n = Start(3, 22);
       PutRandom(n, r, 16);
       Put(n, Topology(r), 2);
       Put(n, Value(r, 16), 2);
       return Finish(n);
     },
     Plain},
    {"NVMe",
     [](Rng& r) {
       auto n = Start(3, 23);
       PutRandom(n, r, 12);
       return Finish(n);
     },
     Plain},
    {"UFS",
     [](Rng& r) {
       auto n = Start(3, 25);
       PutRandom(n, r, 2);
       return Finish(n);
     },
     Plain},
    {"SD",
     [](Rng& r) {
       auto n = Start(3, 26);
       PutRandom(n, r, 1);
       return Finish(n);
     },
     Plain},
    {"eMMC",
     [](Rng& r) {
       auto n = Start(3, 29);
       PutRandom(n, r, 1);
       return Finish(n);
     },
     Plain},
    {"I1394",
     [](Rng& r) {
       auto n = Start(3, 4);
       Put(n, 0, 4);
       Put(n, Value(r, 64), 8);
       return Finish(n);
     },
     Plain},
    {"USB",
     [](Rng& r) {
       auto n = Start(3, 5);
       PutRandom(n, r, 2);
       return Finish(n);
     },
     Plain},
    {"UsbWwid",
     [](Rng& r) {
       auto n = Start(3, 16);
       PutRandom(n, r, 6);
       for (UINT32 i = 0, k = r() % 8; i < k; ++i) {
         const UINT16 c = r() % 4 == 0 ? static_cast<UINT16>(0x100 + r() % 0xD700)
                                       : static_cast<UINT16>(r() % 8 == 0 ? UnusualCharacter(r)
                                                                          : SafeText(r, 1, 1)[0]);
         Put(n, c, 2);
       }
       return Finish(n);
     },
     Plain},
    {"Unit",
     [](Rng& r) {
       auto n = Start(3, 17);
       PutRandom(n, r, 1);
       return Finish(n);
     },
     Plain},
    {"UsbClass",
     [](Rng& r) {
       auto n = Start(3, 15);
       PutRandom(n, r, 4);
       const UINT8 classes[] = {1, 2, 3, 6, 7, 8, 9, 10, 11, 14, 220, 224, 254, 254, 0, 255};
       n.push_back(r() % 2 ? classes[r() % 16] : static_cast<UINT8>(r()));
       n.push_back(r() % 2 ? static_cast<UINT8>(r() % 5) : static_cast<UINT8>(r()));
       PutRandom(n, r, 1);
       return Finish(n);
     },
     Plain},
    {"Sata",
     [](Rng& r) {
       auto n = Start(3, 18);
       PutRandom(n, r, 6);
       return Finish(n);
     },
     Plain},
    {"I2O",
     [](Rng& r) {
       auto n = Start(3, 6);
       Put(n, Value(r, 32), 4);
       return Finish(n);
     },
     Plain},
    {"MAC",
     [](Rng& r) {
       auto n = Start(3, 11);
       const UINT8 ifType = r() % 2 ? ByteBetween(r, 0, 1) : ByteBetween(r, 0, 0xFF);
       if (ifType <= 1) {
         PutRandom(n, r, 6);
         Put(n, 0, 8);
         Put(n, 0, 8);
         Put(n, 0, 8);
         Put(n, 0, 2);
       } else {
         PutRandom(n, r, 32);
       }
       n.push_back(ifType);
       return Finish(n);
     },
     Plain},
    {"IPv4",
     [](Rng& r) {
       auto n = Start(3, 12);
       PutRandom(n, r, 8);
       Put(n, 0, 4);
       const UINT16 protocols[] = {6, 17};
       Put(n, r() % 2 ? protocols[r() % 2] : Value(r, 16), 2);
       n.push_back(r() % 2);
       PutRandom(n, r, 8);
       return Finish(n);
     },
     Plain},
    {"IPv6",
     [](Rng& r) {
       auto n = Start(3, 13);
       PutRandom(n, r, 32);
       Put(n, 0, 4);
       Put(n, r() % 2 ? 6 : Value(r, 16), 2);
       n.push_back(ByteBetween(r, 0, 2));
       PutRandom(n, r, 17);
       return Finish(n);
     },
     Plain},
    {"Infiniband",
     [](Rng& r) {
       auto n = Start(3, 9);
       Put(n, Value(r, 32), 4);
       PutRandom(n, r, 16);
       Put(n, Value(r, 64), 8);
       Put(n, Value(r, 64), 8);
       Put(n, Value(r, 64), 8);
       return Finish(n);
     },
     Plain},
    {"Uart (no defaults)",
     [](Rng& r) {
       auto n = Start(3, 14);
       Put(n, 0, 4);
       Put(n, 1 + Value(r, 63), 8);
       n.push_back(ByteBetween(r, 1, 0xFF));
       n.push_back(ByteBetween(r, 0, 5));
       n.push_back(r() % 4);
       return Finish(n);
     },
     Plain},
    {"VenMsg",
     [](Rng& r) {
       auto n = Start(3, 10);
       PutRandom(n, r, 16 + r() % 9);
       return Finish(n);
     },
     Shortcuts},
    {"VenVt100 shortcut",
     [](Rng&) {
       auto n = Start(3, 10);
       n.insert(n.end(), Vt100, Vt100 + 16);
       return Finish(n);
     },
     Shortcuts},
    {"UartFlowCtrl shortcut",
     [](Rng& r) {
       auto n = Start(3, 10);
       n.insert(n.end(), FlowControl, FlowControl + 16);
       Put(n, r() % 3, 4);
       return Finish(n);
     },
     Shortcuts},
    {"SAS shortcut",
     [](Rng& r) {
       auto n = Start(3, 10);
       n.insert(n.end(), Sas, Sas + 16);
       Put(n, Value(r, 32), 4);
       Put(n, Value(r, 64), 8);
       Put(n, Value(r, 64), 8);
       Put(n, Topology(r), 2);
       Put(n, Value(r, 16), 2);
       return Finish(n);
     },
     Shortcuts},
    {"iSCSI",
     [](Rng& r) {
       auto n = Start(3, 19);
       Put(n, r() % 2, 2);
       const UINT16 auth[] = {0, 0x0800, 0x1000};
       Put(n, (r() % 2 ? 0x2 : 0) | (r() % 2 ? 0x8 : 0) | auth[r() % 3], 2);
       Put(n, Value(r, 64), 8);
       Put(n, Value(r, 16), 2);
       PutAscii(n, FieldText(r, 12));
       return Finish(n);
     },
     Plain},
    {"Vlan",
     [](Rng& r) {
       auto n = Start(3, 20);
       Put(n, Value(r, 16), 2);
       return Finish(n);
     },
     Plain},
    {"Dns",
     [](Rng& r) {
       auto n = Start(3, 31);
       const bool v6 = r() % 2;
       n.push_back(v6);
       for (size_t i = 0, k = 1 + r() % 3; i < k; ++i) {
         if (v6) {
           PutRandom(n, r, 16);
         } else {
           PutRandom(n, r, 4);
           Put(n, 0, 8);
           Put(n, 0, 4);
         }
       }
       return Finish(n);
     },
     Plain},
    {"Uri",
     [](Rng& r) {
       auto n = Start(3, 24);
       PutAscii(n, FieldText(r, 20), false);
       return Finish(n);
     },
     Plain},
    {"Bluetooth",
     [](Rng& r) {
       auto n = Start(3, 27);
       PutRandom(n, r, 6);
       return Finish(n);
     },
     Plain},
    {"Wi-Fi",
     [](Rng& r) {
       auto n = Start(3, 28);
       const std::string name = FieldText(r, 32);
       PutAscii(n, name, false);
       n.resize(36, 0);
       return Finish(n);
     },
     Plain},
    {"BluetoothLE",
     [](Rng& r) {
       auto n = Start(3, 30);
       PutRandom(n, r, 7);
       return Finish(n);
     },
     Plain},
    {"HD",
     [](Rng& r) {
       auto n = Start(4, 1);
       Put(n, Value(r, 31), 4);
       Put(n, Value(r, 64), 8);
       Put(n, Value(r, 64), 8);
       const UINT8 type = r() % 4;
       if (type == 1) {
         Put(n, Value(r, 32), 4);
         Put(n, 0, 8);
         Put(n, 0, 4);
       } else if (type == 2) {
         PutRandom(n, r, 16);
       } else {
         Put(n, 0, 8);
         Put(n, 0, 8);
       }
       n.push_back(type <= 2 ? type : 0);
       n.push_back(type);
       return Finish(n);
     },
     Plain},
    {"CDROM",
     [](Rng& r) {
       auto n = Start(4, 2);
       Put(n, Value(r, 32), 4);
       Put(n, Value(r, 64), 8);
       Put(n, Value(r, 64), 8);
       return Finish(n);
     },
     Plain},
    {"VenMedia",
     [](Rng& r) {
       auto n = Start(4, 3);
       PutRandom(n, r, 16 + r() % 9);
       return Finish(n);
     },
     Plain},
    {"Media",
     [](Rng& r) {
       auto n = Start(4, 5);
       PutRandom(n, r, 16);
       return Finish(n);
     },
     Plain},
    {"FilePath",
     [](Rng& r) {
       auto n = Start(4, 4);
       for (char c : FieldText(r, 24, 1)) {
         Put(n, static_cast<UINT8>(c), 2);
       }
       Put(n, 0, 2);
       return Finish(n);
     },
     Plain},
    {"Fv",
     [](Rng& r) {
       auto n = Start(4, 7);
       PutRandom(n, r, 16);
       return Finish(n);
     },
     Plain},
    {"FvFile",
     [](Rng& r) {
       auto n = Start(4, 6);
       PutRandom(n, r, 16);
       return Finish(n);
     },
     Plain},
    {"Offset",
     [](Rng& r) {
       auto n = Start(4, 8);
       Put(n, 0, 4);
       Put(n, Value(r, 64), 8);
       Put(n, Value(r, 64), 8);
       return Finish(n);
     },
     Plain},
    {"RamDisk",
     [](Rng& r) {
       auto n = Start(4, 9);
       Put(n, Value(r, 64), 8);
       Put(n, Value(r, 64), 8);
       static const UINT8 virtualCd[] = {0x30, 0xBD, 0x5A, 0x3D, 0x75, 0x41, 0xCE, 0x87,
                                         0x6D, 0x64, 0xD2, 0xAD, 0xE5, 0x23, 0xC4, 0xBB};
       if (r() % 2) {
         n.insert(n.end(), virtualCd, virtualCd + 16);
       } else {
         PutRandom(n, r, 16);
       }
       Put(n, Value(r, 16), 2);
       return Finish(n);
     },
     Plain},
    {"BBS",
     [](Rng& r) {
       auto n = Start(5, 1);
       Put(n, r() % 2 ? 1 + r() % 6 : Value(r, 16), 2);
       Put(n, Value(r, 16), 2);
       PutAscii(n, FieldText(r, 12));
       return Finish(n);
     },
     Plain},
    {"generic (no row)",
     [](Rng& r) {
       const UINT8 types[] = {1, 2, 3, 4, 5, 0x10, 0x7F};
       const UINT8 type = types[r() % 7];
       auto n = Start(type, NoRowSubType(r, type));
       PutRandom(n, r, r() % 12);
       return Finish(n);
     },
     Plain},
    {"generic (too short)",
     [](Rng& r) {
       const UINT8 rows[][2] = {{1, 3}, {3, 11}, {4, 1}, {3, 9}};
       const auto& row = rows[r() % 4];
       auto n = Start(row[0], row[1]);
       PutRandom(n, r, r() % 8);
       return Finish(n);
     },
     Plain},
};

class RoundTrip : public PoolFixture {
protected:
  // The CHAR16 text of a path (non-ASCII characters kept).
  std::u16string Text(const Bytes_t& path, int flags) {
    const FormattedText result = FormatDevicePath(path.data(), path.size(), (flags & Display) != 0,
                                                  (flags & Shortcuts) != 0);
    // ADD_FAILURE records the failure and goes on. The fatal ASSERT macros cannot be used in a
    // function that returns a value.
    if (result.Status != EFI_SUCCESS) {
      ADD_FAILURE() << "format failed: error " << result.Error << " at " << result.ErrorOffset;
      return u"";
    }
    // The text is copied by its stated length before its pool block is freed.
    std::u16string text(result.Text, result.TextLength);
    Free(result.Text);
    return text;
  }
  // Parses text back; the bytes of the path, or empty with a failure.
  Bytes_t Parse(const std::u16string& text) {
    DevicePathTextResult result{};
    const EFI_STATUS status = ParseDevicePathText(text.c_str(), &result);
    if (status != EFI_SUCCESS) {
      ADD_FAILURE() << "parse of " << host::AsciiText(text.c_str()) << " failed: error "
                    << static_cast<int>(result.Error) << " at " << result.ErrorOffset;
      return {};
    }
    const auto* bytes = reinterpret_cast<const UINT8*>(result.Path);
    // The copy must be made before Free, since bytes points into the block that is released next.
    Bytes_t path(bytes, bytes + result.Size);
    Free(result.Path);
    return path;
  }
};

TEST_F(RoundTrip, EveryKindFormatsParsesAndFormatsAgainUnchanged) {
  // The fixed seed makes a run repeatable. One generator feeds all kinds in turn, so adding a kind
  // or an extra draw changes the cases that come after it.
  Rng rng(20261222);
  int cases = 0;
  for (int round = 0; round < 60; ++round) {
    for (const Kind& kind : Kinds) {
      SCOPED_TRACE(kind.Name);
      const Bytes_t node = kind.Make(rng);
      // Alone, and between other nodes and an instance break, so the
      // separators are exercised too.
      const Bytes_t paths[] = {
          Join({node, EndNode()}),
          Join({Node(2, 1, "D041030A00000000"), node, Node(0x7F, 1, ""), node, Node(1, 1, "0102"),
                EndNode()}),
      };
      for (const Bytes_t& path : paths) {
        const std::u16string text = Text(path, kind.Flags);
        const Bytes_t parsed = Parse(text);
        // The texts are compared before the bytes, so a failure on the next line means that the
        // text is stable but does not carry some field.
        ASSERT_EQ(Text(parsed, kind.Flags), text) << host::AsciiText(text.c_str());
        ASSERT_EQ(parsed, path) << host::AsciiText(text.c_str());
        ++cases;
      }
    }
  }
  // Guards against a table that has lost its rows. Each kind adds 60 * 2 = 120 cases, so passing
  // 3000 takes at least 26 kinds.
  EXPECT_GT(cases, 3000);
}

// The documented lossy list, the fuzzers' own: the reason a node's text,
// parsed back and formatted again, may not be the text it gave, or null when
// it must be. Every other node of every kind must come back to its text.
const char* LossyReason(const Bytes_t& node) {
  const Bytes_t path = Join({node, EndNode()});
  return qevfuzz::KnownRoundTripException(path.data(), path.size(), false, false);
}

std::vector<Bytes_t> GoldenNodes() {
  std::ifstream in(QEV_FORMAT_TEST_DATA "/node-text-golden.txt");
  EXPECT_TRUE(in.is_open());
  std::vector<Bytes_t> nodes;
  std::string line;
  while (std::getline(in, line)) {
    nodes.push_back(Bytes(line.substr(0, line.find('\t'))));
  }
  return nodes;
}

// Every node of the golden file (every formatter row, edge values and random
// fields): its text, with and without shortcuts, parses back to a node of its
// own type and subtype that gives the same text, unless the lossy list names
// it.
TEST_F(RoundTrip, EveryGoldenNodeGivesItsTextBack) {
  const std::vector<Bytes_t> nodes = GoldenNodes();
  ASSERT_FALSE(nodes.empty());
  std::vector<int> held(NodeFormatterCount, 0);
  for (const Bytes_t& node : nodes) {
    if (LossyReason(node) != nullptr) {
      continue;
    }
    const Bytes_t path = Join({node, EndNode()});
    for (const int flags : {Plain, Shortcuts}) {
      const std::u16string text = Text(path, flags);
      const Bytes_t parsed = Parse(text);
      ASSERT_EQ(Text(parsed, flags), text)
          << host::BytesToHex(node.data(), node.size()) << " gives " << host::AsciiText(text);
      // The text names the node's own kind: a row whose routine prints
      // another kind's text gives that kind back.
      ASSERT_GE(parsed.size(), 2u);
      ASSERT_EQ(parsed[0], node[0]) << host::AsciiText(text);
      ASSERT_EQ(parsed[1], node[1]) << host::AsciiText(text);
    }
    const UINTN row = FindNodeFormatter(node[0], node[1]);
    if (row != NoNodeFormatter) {
      ++held[row];
    }
  }
  // No kind is left out whole: each has nodes the lossy list does not name.
  for (size_t row = 0; row < NodeFormatterCount; ++row) {
    EXPECT_GT(held[row], 0) << "no golden node of " << int{NodeFormatterTable[row].Type} << "/"
                            << int{NodeFormatterTable[row].SubType} << " is held to its text";
  }
}

// A syntax character in any byte of any kind's node: a text field that holds
// it must go to the generic form (as its layout row's text field says), and
// a number that holds it prints as a number. Either way the text comes back.
TEST_F(RoundTrip, ASyntaxCharacterInAnyByteOfAnyKindGivesItsTextBack) {
  for (size_t row = 0; row < NodeFormatterCount; ++row) {
    const NodeFormatterEntry& entry = NodeFormatterTable[row];
    const UINTN minimum = NodeFormatterShapes.Shape[row].MinimumLength;
    for (const UINTN length : {minimum, minimum + 7}) {
      for (UINTN at = DEVICE_PATH_HEADER_LENGTH; at < length; ++at) {
        for (const char syntax : {',', '(', ')', '/'}) {
          Bytes_t node(length, 'a');
          node[0] = entry.Type;
          node[1] = entry.SubType;
          node[2] = static_cast<UINT8>(length);
          node[3] = static_cast<UINT8>(length >> 8);
          node[at] = static_cast<UINT8>(syntax);
          if (LossyReason(node) != nullptr) {
            continue;
          }
          const Bytes_t path = Join({node, EndNode()});
          const std::u16string text = Text(path, Plain);
          ASSERT_EQ(Text(Parse(text), Plain), text)
              << host::BytesToHex(node.data(), node.size()) << " gives " << host::AsciiText(text);
        }
      }
    }
  }
}

// Kinds whose text does not carry every field, each by name: the bytes (and
// in some cases the text) do not come back.
TEST_F(RoundTrip, LossyKindsAreKnownByName) {
  // TextComesBack tells whether the second text equals the first even though the bytes differ. It
  // is true where the lost field was never printed, and false where the parser reads the printed
  // text as another value.
  struct Case {
    const char* What;
    Bytes_t Node;
    int Flags;
    bool TextComesBack;
  };
  // Payloads are hex in stored order, low byte first. In the UartFlowCtrl row 05000000 is 5,
  // binary 101; bit 2 is dropped, so the bytes differ while the text stays the same.
  const Case cases[] = {
      {"DisplayOnly Ata shows only the Lun", Node(3, 1, "01010300"), Display, false},
      {"DisplayOnly IPv4 shows only the remote address",
       Node(3, 12, "C0A80002C0A8000100000000060001C0A800FEFFFFFF00"), Display, true},
      {"DisplayOnly CDROM shows only the boot entry",
       Node(4, 2,
            "01000000"
            "1000000000000000"
            "2000000000000000"),
       Display, true},
      {"DisplayOnly BBS drops the status flag", Node(5, 1, "0200 0100" + AsciiHex("b")), Display,
       true},
      {"DisplayOnly AcpiEx root drops the IDs",
       Node(2, 2, "D041030A 05000000 00000000" + AsciiHex("h") + AsciiHex("") + AsciiHex("")),
       Display, true},
      {"UART default baud rate and data bits parse as 115200 and 8",
       Node(3, 14, "00000000 0000000000000000 000101"), Plain, false},
      {"Acpi HID without PNP letters prints as a number the parser reads as an EISA ID",
       Node(2, 1, "78563412 00000000"), Plain, false},
      {"AcpiExp form drops a nonzero UID",
       Node(2, 2, "D041030A 05000000 00000000" + AsciiHex("") + AsciiHex("u") + AsciiHex("")),
       Plain, true},
      {"IPv4 ports are never printed",
       Node(3, 12, "C0A80002C0A8000150005000060001C0A800FEFFFFFF00"), Plain, true},
      {"HD partition number above 2^31 prints negative",
       Node(4, 1,
            "FFFFFFFF"
            "0008000000000000"
            "0010000000000000" +
                std::string(32, '0') + "0000"),
       Plain, false},
      {"VenVt100 shortcut drops vendor data",
       Node(3, 10,
            "6560A6DF19B4D3119A2D0090273FC14D"
            "AB"),
       Shortcuts, true},
      {"UartFlowCtrl shortcut drops map bits above 1",
       Node(3, 10,
            "9D9A49372F54894CA02635DA142094E4"
            "05000000"),
       Shortcuts, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const Bytes_t path = Join({c.Node, EndNode()});
    const std::string text = FormatPath(path, c.Flags);
    // Widens the text one character at a time, which is enough for the ASCII texts of these rows.
    std::u16string wide(text.begin(), text.end());
    DevicePathTextResult result{};
    // A row that stops here has neither its bytes nor its TextComesBack value checked.
    if (ParseDevicePathText(wide.c_str(), &result) != EFI_SUCCESS) {
      continue; // not even parseable: lossy by definition
    }
    const auto* bytes = reinterpret_cast<const UINT8*>(result.Path);
    const Bytes_t parsed(bytes, bytes + result.Size);
    Free(result.Path);
    // The bytes are required to differ. If a change makes a kind keep all of its fields, this
    // fails, and the kind then belongs in the table of the test above.
    EXPECT_NE(parsed, path) << text;
    // Compares the outcome with the expected flag, so a text that starts to come back fails just
    // as one that stops doing so.
    EXPECT_EQ(FormatPath(parsed, c.Flags) == text, c.TextComesBack) << text;
  }
}

} // namespace
} // namespace fmt_test
