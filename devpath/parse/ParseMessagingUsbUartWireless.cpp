// Messaging nodes (type 3) for the serial line, USB devices and wireless
// links.
#include "devpath/parse/ParseMessagingUsbUartWireless.h"

#include "lib/memory/Bytes.h"
#include "lib/text/NumberParse.h"

namespace {

// All bits set, in the two widths a USB class node uses. UsbField stores these for an empty
// argument, so a field left out of the text becomes a wildcard rather than 0.
constexpr UINT8 AnyUsbByte = 0xFF;
constexpr UINT16 AnyUsbId = 0xFFFF;

// The most serial number characters a UsbWwid node of 10 + 2n bytes holds.
constexpr UINTN SerialNumberLimit =
    (DEVICE_PATH_NODE_MAX_LENGTH - UsbWwidNode::SerialNumber.Offset) / sizeof(CHAR16);

// Class and subclass both come from the text, so the two fixed values here are never looked at.
constexpr UsbClassTemplate FromText = {1, 0, 1, 0};

// The class is given and the subclass still comes from the text, which leaves four arguments:
// vendor, product, subclass, protocol.
constexpr UsbClassTemplate FixedClass(UINT8 deviceClass) {
  return {0, deviceClass, 1, 0};
}
// Neither class nor subclass takes an argument, which leaves three: vendor, product, protocol.
constexpr UsbClassTemplate FixedClassAndSubClass(UINT8 deviceClass, UINT8 subClass) {
  return {0, deviceClass, 0, subClass};
}

// Parity is chosen by the first letter of its text alone.
UINT8 ReadParity(NodeArguments& in, const Argument& parity) {
  // Read first even when the letter below decides the value, because this read is also what
  // reports a bad argument in strict mode. Its number is the result when the text is empty or its
  // first letter matches no keyword.
  const UINT64 number = in.KeywordOrNumber(parity, UartParityKeywords, 8, BitsMax(8));
  if (parity.Length != 0) {
    // Offset counts from the start of the whole argument text. The guard on Length matters, since
    // for an empty argument this position holds no character of its own.
    const CHAR16 letter = in.Text()[parity.Offset];
    for (UINTN row = 0; row < UartParityKeywords.Count; ++row) {
      // The comparison is exact, so case counts, and the first row with that letter wins. Keywords
      // in the table that share a first letter would all give the value of the earliest one.
      if (letter == UartParityKeywords.Words[row].Word[0]) {
        return static_cast<UINT8>(UartParityKeywords.Words[row].Value);
      }
    }
  }
  // The number was read with a width of 8 bits, to suit the one-byte field.
  return static_cast<UINT8>(number);
}

// An empty USB field is a wildcard: all its bits set.
template <typename T>
T UsbField(NodeArguments& in, const Argument& argument, NodeField<T> field, T wildcard) {
  // The number is read before the test for emptiness, so a written 0 stays 0 and only a missing
  // value turns into the wildcard. For a vendor, empty text gives 0xFFFF and "0" gives 0.
  const T value = in.Number(argument, field);
  return argument.Length == 0 ? wildcard : value;
}

// Bluetooth and BluetoothLE: the address both start with.
NodeOut ReadBluetoothAddress(NodeArguments& in, const Argument& address, UINT8 subType,
                             UINT16 length) {
  // The field description of BluetoothNode serves both nodes, so the low-energy node must keep its
  // address at the same offset. The node is created before the bytes are read because they are
  // written straight into it.
  const NodeOut node = in.New(BluetoothNode::Type, subType, length);
  constexpr NodeField<UINT8[6]> field = BluetoothNode::DeviceAddress;
  in.HexBytes(address, field.Width, node.At(field), field.Width, field.Width);
  return node;
}

} // namespace

bool ReadUart(NodeArguments& in) {
  // Each Next takes one argument from the text, so these four declarations must stay in the order
  // baud, data bits, parity, stop bits.
  const Argument baud = in.Next();
  const Argument dataBits = in.Next();
  const Argument parity = in.Next();
  const Argument stopBits = in.Next();
  const NodeOut node = in.New(UartNode::Type, UartNode::SubType, UartNode::Length);
  // The baud rate is the one 64-bit value here; the other three fields are single bytes and are
  // narrowed after the read.
  node.Put(UartNode::BaudRate, in.KeywordOrNumber(baud, UartBaudKeywords, 64, BitsMax(64)));
  node.Put(UartNode::DataBits,
           static_cast<UINT8>(in.KeywordOrNumber(dataBits, UartDataBitsKeywords, 8, BitsMax(8))));
  node.Put(UartNode::Parity, ReadParity(in, parity));
  node.Put(UartNode::StopBits,
           static_cast<UINT8>(in.KeywordOrNumber(stopBits, UartStopBitsKeywords, 8, BitsMax(8))));
  return node.Built();
}

// Arguments are taken as they are needed: vendor, product, then class and subclass where the
// template asks for them, then protocol. With the class fixed to 0x08, the arguments 1, 2, 6 and
// 80 give vendor 1, product 2, class 8, subclass 6 and protocol 80.
bool ReadUsbClassNode(NodeArguments& in, const UsbClassTemplate& classTemplate) {
  const NodeOut node = in.New(UsbClassNode::Type, UsbClassNode::SubType, UsbClassNode::Length);
  const Argument vendor = in.Next();
  const Argument product = in.Next();
  node.Put(UsbClassNode::VendorId, UsbField(in, vendor, UsbClassNode::VendorId, AnyUsbId));
  node.Put(UsbClassNode::ProductId, UsbField(in, product, UsbClassNode::ProductId, AnyUsbId));
  // Next is called only in the branch that reads from text. Calling it for a fixed class too would
  // use up the subclass argument and shift the rest by one.
  node.Put(UsbClassNode::DeviceClass,
           classTemplate.ClassFromText != 0
               ? UsbField(in, in.Next(), UsbClassNode::DeviceClass, AnyUsbByte)
               : classTemplate.FixedClass);
  node.Put(UsbClassNode::DeviceSubClass,
           classTemplate.SubClassFromText != 0
               ? UsbField(in, in.Next(), UsbClassNode::DeviceSubClass, AnyUsbByte)
               : classTemplate.FixedSubClass);
  node.Put(UsbClassNode::DeviceProtocol,
           UsbField(in, in.Next(), UsbClassNode::DeviceProtocol, AnyUsbByte));
  return node.Built();
}

// The general form with five arguments; the named forms below drop the ones they fix.
bool ReadUsbClass(NodeArguments& in) {
  return ReadUsbClassNode(in, FromText);
}
bool ReadUsbAudio(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0x01));
}
bool ReadUsbCDCControl(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0x02));
}
bool ReadUsbHID(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0x03));
}
bool ReadUsbImage(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0x06));
}
bool ReadUsbPrinter(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0x07));
}
bool ReadUsbMassStorage(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0x08));
}
bool ReadUsbHub(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0x09));
}
bool ReadUsbCDCData(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0x0A));
}
bool ReadUsbSmartCard(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0x0B));
}
bool ReadUsbVideo(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0x0E));
}
bool ReadUsbDiagnostic(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0xDC));
}
bool ReadUsbWireless(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClass(0xE0));
}
// This routine and the next two share class 0xFE and differ only in the fixed subclass, so a
// subclass in their text would be taken as the protocol.
bool ReadUsbDeviceFirmwareUpdate(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClassAndSubClass(0xFE, 0x01));
}
bool ReadUsbIrdaBridge(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClassAndSubClass(0xFE, 0x02));
}
bool ReadUsbTestAndMeasurement(NodeArguments& in) {
  return ReadUsbClassNode(in, FixedClassAndSubClass(0xFE, 0x03));
}

bool ReadUsbWwid(NodeArguments& in) {
  const Argument vendor = in.Next();
  const Argument product = in.Next();
  const Argument interfaceNumber = in.Next();
  const Argument serial = in.Next();
  const UINT16 vendorId = in.Number(vendor, UsbWwidNode::VendorId);
  const UINT16 productId = in.Number(product, UsbWwidNode::ProductId);
  const UINT16 interfaceValue = in.Number(interfaceNumber, UsbWwidNode::InterfaceNumber);
  const CHAR16* serialText = in.Text() + serial.Offset;
  UINTN serialLength = CappedLength(serial);
  // One pair of enclosing double quotes is not part of the serial number.
  if (serialLength >= 2 && serialText[0] == u'"' && serialText[serialLength - 1] == u'"') {
    ++serialText;
    serialLength -= 2;
  }
  if (serialLength > SerialNumberLimit) {
    return false;
  }
  const NodeOut node = in.New(UsbWwidNode::Type, UsbWwidNode::SubType,
                              UsbWwidNode::MinimumLength + sizeof(CHAR16) * serialLength);
  node.Put(UsbWwidNode::InterfaceNumber, interfaceValue);
  node.Put(UsbWwidNode::VendorId, vendorId);
  node.Put(UsbWwidNode::ProductId, productId);
  if (node.Built()) {
    CopyBytes(node.At(UsbWwidNode::SerialNumber), serialText, sizeof(CHAR16) * serialLength);
  }
  return node.Built();
}

bool ReadUnit(NodeArguments& in) {
  const Argument lun = in.Next();
  const NodeOut node = in.New(UnitNode::Type, UnitNode::SubType, UnitNode::Length);
  node.Put(UnitNode::Lun, in.Number(lun, UnitNode::Lun));
  return node.Built();
}

bool ReadBluetooth(NodeArguments& in) {
  const Argument address = in.Next();
  return ReadBluetoothAddress(in, address, BluetoothNode::SubType, BluetoothNode::Length).Built();
}

// Both arguments are taken first; the shared helper then creates the longer node and fills the
// address, and the address type is added after it.
bool ReadBluetoothLE(NodeArguments& in) {
  const Argument address = in.Next();
  const Argument addressType = in.Next();
  const NodeOut node =
      ReadBluetoothAddress(in, address, BluetoothLENode::SubType, BluetoothLENode::Length);
  node.Put(BluetoothLENode::AddressType, in.Number(addressType, BluetoothLENode::AddressType));
  return node.Built();
}

bool ReadWiFi(NodeArguments& in) {
  const Argument ssid = in.Next();
  const NodeOut node = in.New(WiFiNode::Type, WiFiNode::SubType, WiFiNode::Length);
  // The SSID field holds 32 characters; longer text is cut.
  const UINTN length = ssid.Length < WiFiNode::Ssid.Width ? ssid.Length : WiFiNode::Ssid.Width;
  // The cut length is passed beside the full field width: 40 characters are passed as 32, 5 as 5.
  in.TextBytes(ssid, length, node.At(WiFiNode::Ssid), WiFiNode::Ssid.Width);
  return node.Built();
}
