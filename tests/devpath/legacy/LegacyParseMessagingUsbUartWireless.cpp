/*
 * Builds messaging nodes for serial lines, USB devices and wireless links from their argument
 * text. The USB class routines are thin wrappers that pass a UsbClassTemplate to
 * ParseUsbClassNode, which decides from it whether class and subclass are fixed or read from the
 * text. The two Bluetooth forms share ParseBluetoothAddress, and the others cut their arguments,
 * create a node and fill it directly. Null comes back when no node could be created, and from
 * ParseUsbWwid also when the serial number is too long. Apart from constant tables nothing is
 * shared between calls.
 */
#include "lib/memory/Bytes.h"
#include "lib/memory/Unaligned.h"
#include "lib/text/HexBytes.h"
#include "tests/devpath/legacy/Legacy.h"

namespace legacy {
// Messaging nodes (type 3) for the serial line, USB devices and wireless
// links.

namespace {

// ParseUart uses this and the next value when the argument reads DEFAULT.
constexpr UINT64 DefaultBaudRate = 115200;
constexpr UINT64 DefaultDataBits = 8;
constexpr UINT8 AnyUsbByte = 0xFF;
constexpr UINT16 AnyUsbId = 0xFFFF;

// The most serial number characters a UsbWwid node of 10 + 2n bytes holds.
constexpr UINTN SerialNumberLimit =
    (DEVICE_PATH_NODE_MAX_LENGTH - UsbWwidNode::SerialNumber.Offset) / sizeof(CHAR16);

struct ParityLetter {
  CHAR16 Letter;
  UINT8 Parity;
};

// Parity is chosen by the first letter of its text alone.
constexpr ParityLetter ParityLetters[] = {
    {u'D', 0}, {u'N', 1}, {u'E', 2}, {u'O', 3}, {u'M', 4}, {u'S', 5},
};

// The stored values are codes, not counts: the text "2" stores 3 and "1.5" stores 2. Keywords are
// tried before numbers, so "2" never reaches the number conversion.
constexpr KeywordValue StopBitsKeywords[] = {{u"D", 0}, {u"1", 1}, {u"1.5", 2}, {u"2", 3}};

// The members are a flag and a fixed value for the class, then the same pair for the subclass.
// With both flags set, ParseUsbClassNode reads neither of the fixed zeros.
constexpr UsbClassTemplate FromText = {1, 0, 1, 0};

// The class is given and the subclass still comes from the text.
constexpr UsbClassTemplate FixedClass(UINT8 deviceClass) {
  return {0, deviceClass, 1, 0};
}
// Both are given, so the text holds just vendor, product and protocol.
constexpr UsbClassTemplate FixedClassAndSubClass(UINT8 deviceClass, UINT8 subClass) {
  return {0, deviceClass, 0, subClass};
}

// "Even" and "E" both give 2. The comparison is exact, so a lower-case "e" matches no letter and
// is converted as a number, as is "3", which is stored as 3.
UINT8 ParseParity(const CHAR16* text) {
  for (const ParityLetter& entry : ParityLetters) {
    if (text[0] == entry.Letter) {
      return entry.Parity;
    }
  }
  return Low8(ArgToNumber(text));
}

// An empty USB field is a wildcard: all its bits set.
UINT64 UsbFieldValue(const CHAR16* text, UINT64 wildcard) {
  return text[0] == 0 ? wildcard : ArgToNumber(text);
}

// Bluetooth and BluetoothLE: the address in the DeviceAddress both start with.
EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothAddress(const CHAR16* addressText, UINT8 subType,
                                                UINT16 length) {
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(BluetoothNode::Type, subType, length);
  if (node != nullptr) {
    constexpr NodeField<UINT8[6]> address = BluetoothNode::DeviceAddress;
    // Asks for two hexadecimal digits per byte, 12 for the 6-byte address.
    ParseHexBytes(addressText, 2 * address.Width, NodeAt(node, address), address.Width);
  }
  return node;
}

} // namespace

EFI_DEVICE_PATH_PROTOCOL* ParseUart(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* baudText = NextArgument(&cursor);
  const CHAR16* dataBitsText = NextArgument(&cursor);
  const CHAR16* parityText = NextArgument(&cursor);
  const CHAR16* stopBitsText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(UartNode::Type, UartNode::SubType, UartNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, UartNode::BaudRate,
            ArgumentIs(baudText, u"DEFAULT") ? DefaultBaudRate : ArgToNumber(baudText));
  NodeWrite(
      node, UartNode::DataBits,
      Low8(ArgumentIs(dataBitsText, u"DEFAULT") ? DefaultDataBits : ArgToNumber(dataBitsText)));
  NodeWrite(node, UartNode::Parity, ParseParity(parityText));
  UINT64 stopBits;
  // stopBits has no value until the lookup or the number conversion sets it, so one of the two
  // must run before the write below.
  if (!LookUpKeyword(stopBitsText, StopBitsKeywords, &stopBits)) {
    stopBits = ArgToNumber(stopBitsText);
  }
  NodeWrite(node, UartNode::StopBits, Low8(stopBits));
  return node;
}

// The number of arguments depends on the template. The protocol is the fifth argument when class
// and subclass both come from the text, the fourth when the class is fixed, and the third when
// both are fixed.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbClassNode(CHAR16* text, const UsbClassTemplate& classTemplate) {
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewNode(UsbClassNode::Type, UsbClassNode::SubType, UsbClassNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  CHAR16* cursor = text;
  const CHAR16* vendorText = NextArgument(&cursor);
  const CHAR16* productText = NextArgument(&cursor);
  // NextArgument is called only if the template takes the class from the text, so a fixed class
  // uses up no argument. The subclass below works the same way.
  NodeWrite(node, UsbClassNode::DeviceClass,
            classTemplate.ClassFromText != 0
                ? Low8(UsbFieldValue(NextArgument(&cursor), AnyUsbByte))
                : classTemplate.FixedClass);
  NodeWrite(node, UsbClassNode::DeviceSubClass,
            classTemplate.SubClassFromText != 0
                ? Low8(UsbFieldValue(NextArgument(&cursor), AnyUsbByte))
                : classTemplate.FixedSubClass);
  // Has to stay behind the two conditional reads above: if it were taken earlier, it would receive
  // the class or subclass text.
  const CHAR16* protocolText = NextArgument(&cursor);
  // Only an empty argument is a wildcard: an empty vendor stores 0xFFFF, while "0" stores 0.
  NodeWrite(node, UsbClassNode::VendorId, Low16(UsbFieldValue(vendorText, AnyUsbId)));
  NodeWrite(node, UsbClassNode::ProductId, Low16(UsbFieldValue(productText, AnyUsbId)));
  NodeWrite(node, UsbClassNode::DeviceProtocol, Low8(UsbFieldValue(protocolText, AnyUsbByte)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUsbClass(CHAR16* text) {
  return ParseUsbClassNode(text, FromText);
}
// With a fixed class the text reads vendor, product, subclass, protocol.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbAudio(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0x01));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCDCControl(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0x02));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHID(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0x03));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbImage(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0x06));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbPrinter(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0x07));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbMassStorage(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0x08));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbHub(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0x09));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbCDCData(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0x0A));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbSmartCard(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0x0B));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbVideo(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0x0E));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDiagnostic(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0xDC));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbWireless(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClass(0xE0));
}
// This and the next two routines share class 0xFE and are told apart by subclass 1, 2 or 3.
EFI_DEVICE_PATH_PROTOCOL* ParseUsbDeviceFirmwareUpdate(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClassAndSubClass(0xFE, 0x01));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbIrdaBridge(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClassAndSubClass(0xFE, 0x02));
}
EFI_DEVICE_PATH_PROTOCOL* ParseUsbTestAndMeasurement(CHAR16* text) {
  return ParseUsbClassNode(text, FixedClassAndSubClass(0xFE, 0x03));
}

EFI_DEVICE_PATH_PROTOCOL* ParseUsbWwid(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* vendorText = NextArgument(&cursor);
  const CHAR16* productText = NextArgument(&cursor);
  const CHAR16* interfaceText = NextArgument(&cursor);
  const CHAR16* serialText = NextArgument(&cursor);
  UINTN serialLength = ArgumentLength(serialText);
  // One pair of enclosing double quotes is not part of the serial number.
  if (serialLength >= 2 && serialText[0] == u'"' && serialText[serialLength - 1] == u'"') {
    ++serialText;
    serialLength -= 2;
  }
  // Checked after the quotes are removed, since they take no room in the node, and before anything
  // is allocated.
  if (serialLength > SerialNumberLimit) {
    return nullptr;
  }
  // The node grows by two bytes per character: two characters make 10 + 4 = 14 bytes.
  EFI_DEVICE_PATH_PROTOCOL* node =
      NewSizedNode(UsbWwidNode::Type, UsbWwidNode::SubType,
                   UsbWwidNode::MinimumLength + sizeof(CHAR16) * serialLength);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, UsbWwidNode::InterfaceNumber, Low16(ArgToNumber(interfaceText)));
  NodeWrite(node, UsbWwidNode::VendorId, Low16(ArgToNumber(vendorText)));
  NodeWrite(node, UsbWwidNode::ProductId, Low16(ArgToNumber(productText)));
  // No terminator is copied, so the end of the serial number follows from the node's length.
  CopyBytes(NodeAt(node, UsbWwidNode::SerialNumber), serialText, sizeof(CHAR16) * serialLength);
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseUnit(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* lunText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(UnitNode::Type, UnitNode::SubType, UnitNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, UnitNode::Lun, Low8(ArgToNumber(lunText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseBluetooth(CHAR16* text) {
  CHAR16* cursor = text;
  return ParseBluetoothAddress(NextArgument(&cursor), BluetoothNode::SubType,
                               BluetoothNode::Length);
}

// Both arguments are cut before the shared helper creates the node and stores the address. The
// address type is added afterwards, once the node is known to exist.
EFI_DEVICE_PATH_PROTOCOL* ParseBluetoothLE(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* addressText = NextArgument(&cursor);
  const CHAR16* addressTypeText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node =
      ParseBluetoothAddress(addressText, BluetoothLENode::SubType, BluetoothLENode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  NodeWrite(node, BluetoothLENode::AddressType, Low8(ArgToNumber(addressTypeText)));
  return node;
}

EFI_DEVICE_PATH_PROTOCOL* ParseWiFi(CHAR16* text) {
  CHAR16* cursor = text;
  const CHAR16* ssidText = NextArgument(&cursor);
  EFI_DEVICE_PATH_PROTOCOL* node = NewNode(WiFiNode::Type, WiFiNode::SubType, WiFiNode::Length);
  if (node == nullptr) {
    return nullptr;
  }
  UINTN length = 0;
  // Stops at the terminator or at the width of the field, whichever comes first. A longer SSID is
  // cut off, and one that fills the field exactly has no terminator behind it.
  while (length < WiFiNode::Ssid.Width && ssidText[length] != 0) {
    ++length;
  }
  StoreTextBytes(NodeAt(node, WiFiNode::Ssid), ssidText, length);
  return node;
}

} // namespace legacy
