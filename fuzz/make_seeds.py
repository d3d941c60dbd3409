#!/usr/bin/env python3
"""Writes the generated seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Each target's input layout is described at the top of its fuzzer source; the
builders below follow those layouts. Files are named seed-<what>, or
regression-<what> for inputs that once showed a finding; rerunning the script
replaces them and leaves other files alone. Run it after changing a layout:

    fuzz/make_seeds.py
"""

import pathlib
import re
import struct
import zlib

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data, prefix="seed"):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"{prefix}-{name}").write_bytes(data)


def utf16(text):
    return text.encode("utf-16-le")


# --- text: mode, digit count (u16), output size, bound, text ----------------

def text_seed(text, digit_count=None, output_size=0xFF, bound=0, wide=False):
    body = utf16(text) if wide else text.encode("latin-1")
    if digit_count is None:
        digit_count = len(text)
    return struct.pack("<BHBB", 1 if wide else 0, digit_count, output_size, bound) + body


def text_seeds():
    seeds = {
        "decimal": text_seed("  0042abc"),
        "decimal-max": text_seed("18446744073709551615"),
        "decimal-overflow": text_seed("18446744073709551616"),
        "hex-prefix": text_seed("0x1f"),
        "hex-double-zero": text_seed("00x10"),
        "hex-bare-x": text_seed(" x1F"),
        "hex-overflow": text_seed("0x1FFFFFFFFFFFFFFFF"),
        "hex-bytes": text_seed("0a1B", digit_count=4),
        "hex-bytes-small": text_seed("0a1B2c3D", digit_count=8, output_size=2),
        "hex-bytes-short-text": text_seed("0a1", digit_count=4),
        "hex-bytes-huge-count": text_seed("abcd", digit_count=0xFFFE),
        "guid": text_seed("00112233-4455-6677-8899-AABBCCDDEEFF"),
        "guid-lower": text_seed("8be4df61-93ca-11d2-aa0d-00e098032b8c"),
        "guid-short": text_seed("00112233-4455-6677-8899-AABBCCDDEEF"),
        "ipv4": text_seed("192.168.0.1"),
        "ipv4-prefix": text_seed("10.0.0.1/8/16"),
        "ipv6-full": text_seed("1:2:3:4:5:6:7:8/64"),
        "ipv6-gap": text_seed("fe80::1:0x12"),
        "ipv6-any": text_seed(":::"),
        "wide-guid": text_seed("8BE4DF61-93CA-11D2-AA0D-00E098032B8C", wide=True),
        "wide-ipv6": text_seed("2001:db8::\u263a", wide=True),
        "length-bound": text_seed("abcdef", bound=3),
    }
    for name, data in seeds.items():
        write("text", name, data)


# --- print: flags, extra flags (u16), size (u16), slot count, slots,
#            format length (u16), format, texts separated by two zero bytes

WIDE_OUTPUT, WIDE_FORMAT, COUNT_ONLY = 1, 2, 4


def print_seed(fmt, slots=(), texts=(), flags=WIDE_OUTPUT | WIDE_FORMAT, size=256, extra=0):
    body = utf16(fmt) if flags & WIDE_FORMAT else fmt.encode("latin-1")
    out = struct.pack("<BHHB", flags, extra, size, len(slots))
    for value in slots:
        out += struct.pack("<Q", value & 0xFFFFFFFFFFFFFFFF)
    out += struct.pack("<H", len(body)) + body
    out += b"\0\0".join(texts)
    return out


def print_seeds():
    guid = bytes.fromhex("61DFE48BCA93D211AA0D00E098032B8C")
    time = struct.pack("<HBBBBBBIhBB", 2023, 7, 4, 9, 5, 0, 0, 0, 0, 0, 0)
    seeds = {
        "numbers": print_seed("[%d][%u][%x][%lx][%ld]", [42, 0xFFFFFFFF, -16, -1, -(1 << 63)]),
        "widths": print_seed("[%5d][%-5d][%05d][%+05d][%8.5d][%,06d]", [42, 42, 42, -42, -42, 1000]),
        "flags": print_seed("[% +d][%+x][%,d][%.0x][%+.0d][%p][%16p]",
                            [5, 31, -100000, 0, 0, 0x1234, 0x1234]),
        "star": print_seed("[%*d][%.*d][%*d]", [5, 42, 5, 42, -1, 42]),
        "strings": print_seed("[%s][%.2s][%-9s][%09s][%a][%.9a][%S]", [0, 1, 1, 1, 2, 2, 1],
                              [utf16("abcdef"), b"abcdef\0"]),
        "chars": print_seed("[%c][%c][%.3c][%%][%i][%#x][%5%]", [0x41, 0, 0x41]),
        "guid-time": print_seed("[%g][%40g][%.8g][%t][%.3t]", [0, 0, 0, 1, 2], [guid, time]),
        "status": print_seed("[%r][%r][%r][%-15r][%r]",
                             [0, 5, (1 << 63) | 14, 0, (1 << 63) | 255]),
        "line-breaks": print_seed("a\nb\r\nc\n\rd\re%5\nf%.1\n"),
        "unterminated-spec": print_seed("[%5"),
        "truncated": print_seed("Hello World %s", [0], [utf16("and more text")], size=5),
        "size-one": print_seed("Hello", size=1),
        "size-limit": print_seed("[%d]", [7], size=0xFFFE),
        "size-refused": print_seed("[%d]", [7], size=0xFFFF),
        "count-only": print_seed("[%5s][%*d]", [0, -1, 42], [utf16("abcdef")],
                                 flags=WIDE_OUTPUT | WIDE_FORMAT | COUNT_ONLY, size=0),
        "ascii-format": print_seed("%a=%d %g", [0, 12, 1], [b"name\0", guid], flags=0),
        "ascii-output-wide-format": print_seed("\u263a%s", [0], [utf16("\u0141x")],
                                               flags=WIDE_FORMAT),
        "extra-flags": print_seed("[%d|%s]", [1, 0], [utf16("x")], extra=0xDEBF),
    }
    for name, data in seeds.items():
        write("print", name, data)
    pieces = ["%d", "%ld", "%u", "%x", "%lx", "%X", "%p", "%c", "%s", "%S", "%a", "%g", "%t",
              "%r", "%-", "%+", "% ", "%,", "%0", "%*", "%.*", "%.", "%5", "%%", "\n", "\r\n"]
    escape = lambda data: "".join(f"\\x{b:02X}" for b in data)
    dictionary = ["# Format pieces, as ASCII and as UTF-16LE."]
    for piece in pieces:
        dictionary.append(f'"{escape(piece.encode("latin-1"))}"')
        dictionary.append(f'"{escape(utf16(piece))}"')
    (CORPUS.parent / "dict").mkdir(exist_ok=True)
    (CORPUS.parent / "dict" / "print.dict").write_text("\n".join(dictionary) + "\n")


# --- driver: see the layout at the top of DriverFuzzer.cpp -------------------

ENUM_NOW, ENUM_LATER, RAID_LATE = 8, 16, 32


def driver_seed(read_mode=0, stored=b"", set_status=(0, 0), pcd=1, options=ENUM_NOW, capacity=32,
                raid_status=0, run=(0, 0, 0, 0), functions=()):
    out = struct.pack("<BB", read_mode, len(stored)) + stored.ljust(16, b"\0")
    out += struct.pack("<BBBB", set_status[0], set_status[1], pcd, options)
    reply = bytearray(24)
    reply[2] = capacity
    out += bytes(reply) + struct.pack("<B", raid_status) + struct.pack("<BBBB", *run)
    for bus, device, function, reg0, reg8 in functions:
        out += struct.pack("<BBII", bus, device << 3 | function, reg0, reg8)
    return out


def driver_seeds():
    nvme = 0x01080200
    u64 = lambda v: struct.pack("<Q", v)
    seeds = {
        "missing-raid-on": driver_seed(read_mode=2, functions=[(2, 0, 0, 0xA8088086, nvme)]),
        "missing-raid-off": driver_seed(read_mode=2, pcd=0),
        "stored-on": driver_seed(stored=u64(12), functions=[(3, 5, 1, 0x12345678, nvme | 7)]),
        "stored-off-pcd-off": driver_seed(stored=u64(0), pcd=0),
        "stored-on-pcd-2": driver_seed(stored=u64(12), pcd=2),
        "sixteen-bytes": driver_seed(stored=u64(12) * 2),
        "short-read": driver_seed(stored=b"\x0c"),
        "write-protected": driver_seed(stored=u64(0), set_status=(1, 1)),
        "create-fails": driver_seed(read_mode=2, set_status=(2, 0)),
        "device-error": driver_seed(read_mode=3),
        "no-pcd": driver_seed(stored=u64(12), options=1),
        "event-fails": driver_seed(stored=u64(12), options=4 | ENUM_NOW),
        "enumeration-later": driver_seed(stored=u64(12), options=ENUM_LATER,
                                         functions=[(1, 0, 1, 0x1, nvme), (1, 0, 0, 0xFFFFFFFF, nvme)]),
        "raid-late": driver_seed(stored=u64(12), options=ENUM_NOW | ENUM_LATER | RAID_LATE,
                                 functions=[(63, 31, 7, 0x1, nvme)]),
        "capacity-short": driver_seed(stored=u64(12), capacity=2,
                                      functions=[(1, 1, 0, 1, nvme), (2, 2, 0, 1, nvme), (3, 3, 0, 1, nvme)]),
        "other-classes": driver_seed(stored=u64(12), functions=[(4, 0, 0, 1, 0x01080100),
                                                                (4, 1, 0, 1, 0x01060100),
                                                                (4, 2, 0, 1, nvme | 0xFF)]),
        "thirty-three": driver_seed(stored=u64(12), run=(33, 5, 0, 1)),
        "sixty-three": driver_seed(stored=u64(12), capacity=255, run=(63, 62, 250, 9)),
    }
    for name, data in seeds.items():
        write("driver", name, data)


# --- devpath_parse: mode, table entry, text ------------------------------------

# The names of NodeParserTable in table order, from its one list.
NODE_NAMES = re.findall(
    r'QEV_NODE_PARSER\(u"([^"]+)"',
    (CORPUS.parent.parent / "devpath" / "parse" / "NodeParserTable.h").read_text())


def parse_seed(text, entry="Pci", wide=False):
    body = utf16(text) if wide else text.encode("latin-1")
    return struct.pack("<BB", 1 if wide else 0, NODE_NAMES.index(entry)) + body


GUID = "8BE4DF61-93CA-11D2-AA0D-00E098032B8C"


def parse_seeds():
    seeds = {
        "pci": parse_seed("PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)", "Pci", ),
        "nvme-hd": parse_seed("PciRoot(0x0)/Pci(0x1D,0x0)/NVMe(0x1,00-11-22-33-44-55-66-77)/"
                              f"HD(1,GPT,{GUID},0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
                              "HD"),
        "instances": parse_seed("Acpi(PNP0A03,0),PciRoot(1)/Pci(0,0)", "Acpi"),
        "acpi": parse_seed("AcpiEx(PNP0A08,PNP0A03,0,HID,CID,UID)/AcpiExp(PNP0A08,0,uid)/"
                           "AcpiAdr(1,2,3)", "AcpiEx"),
        "generic": parse_seed("Path(1,1,0102)/HardwarePath(2,00)/AcpiPath(1,0300D041)/"
                              "Msg(9,)/MediaPath(4,41004200)/BbsPath(1,0100)", "Path"),
        "vendor": parse_seed(f"VenHw({GUID},00FF)/VenMsg({GUID})/VenMedia({GUID},12345)/"
                             "VenPcAnsi()/VenVt100()/VenVt100Plus()/VenUtf8()/"
                             "UartFlowCtrl(Hardware)/SAS(0x1,0x2,0x3,SATA,External,Expanded,1,2)/"
                             "DebugPort()", "VenHw"),
        "storage": parse_seed("Ata(Primary,Slave,0)/Scsi(1,2)/Fibre(0x1,0x2)/"
                              "FibreEx(0x0001020304050607,0x1)/I1394(0x1)/USB(1,2)/I2O(5)/"
                              f"Infiniband(1,{GUID},2,3,4)/SasEx(0x1,0x2,0x3,SAS,Internal,Direct,0,0)/"
                              "UFS(1,2)/SD(3)/eMMC(4)/Unit(5)", "Ata"),
        "network": parse_seed("MAC(001122334455,0x1)/IPv4(192.168.0.1,TCP,Static,10.0.0.1,"
                              "10.0.0.254,255.255.255.0)/IPv6(fe80::1,UDP,StatefulAutoConfigure,"
                              "::2,64,::3)/Vlan(100)/iSCSI(iqn.name,1,0x1234,CRC32C,None,CHAP_BI,TCP)/"
                              "Dns(1.2.3.4,5.6.7.8)/Uri(http://host/x)", "IPv4"),
        "usb": parse_seed("UsbClass(0x1,0x2,0x3,0x4,0x5)/UsbHID(0x1,0x2,0x1,0x1)/"
                          "UsbMassStorage(0x1,0x2,0x6,0x50)/UsbWwid(0x1,0x2,0x3,SERIAL1)/"
                          "UsbTestAndMeasurement(1,2,3)/UsbDeviceFirmwareUpdate(1,2,1)", "UsbWwid"),
        "uart-wireless": parse_seed("Uart(115200,8,N,1)/Bluetooth(001122334455)/"
                                    "BluetoothLE(001122334455,1)/Wi-Fi(myssid)", "Uart"),
        "media": parse_seed(f"CDROM(1,0x10,0x20)/Media({GUID})/Fv({GUID})/FvFile({GUID})/"
                            f"Offset(0x10,0x20)/RamDisk(0x1000,0x2000,1,{GUID})/"
                            "VirtualDisk(0x1,0x2,0)/PersistentVirtualCD(0x3,0x4,0)/"
                            "BBS(HD,Description,0x1)", "RamDisk"),
        "hardware": parse_seed("PcCard(1)/MemoryMapped(11,0x1000,0x1FFF)/Ctrl(0x2)/"
                               "BMC(1,0xFE000000)/Floppy(0)/Keyboard(0)/Serial(1)/"
                               "ParallelPort(0)/PcieRoot(2)", "MemoryMapped"),
        "file-path": parse_seed("\\EFI\\file name.efi", "Path"),
        "empty": parse_seed("", "Dns"),
        "errors": parse_seed("Pci(1,2/Unknown(3)//Pci(1)x", "Pci"),
        "nested": parse_seed("Uri(http://a/(b),c)/Pci((1),2)", "Uri"),
        "args-only": parse_seed("0x1F,GPT,,9999999999999999999999", "HD"),
        "wide": parse_seed("VenHw(" + GUID + ",\u00E9)/\\\u263A", "VenHw", wide=True),
    }
    for name, data in seeds.items():
        write("devpath_parse", name, data)
    dictionary = ['# The separators of device-path text; the build adds "Name(" for every node',
                  "# name (fuzz/CMakeLists.txt)."]
    dictionary += ['"/"', '","', '"("', '")"', '"0x"', f'"{GUID}"', '"\\\\"']
    (CORPUS.parent / "dict").mkdir(exist_ok=True)
    (CORPUS.parent / "dict" / "devpath_parse.dict").write_text("\n".join(dictionary) + "\n")


# --- devpath_format: device-path bytes, load options ---------------------------

def node(type_, subtype, data=b""):
    return struct.pack("<BBH", type_, subtype, 4 + len(data)) + data


def guid_bytes(text):
    a, b, c, d, e = text.split("-")
    return struct.pack("<IHH", int(a, 16), int(b, 16), int(c, 16)) + bytes.fromhex(d + e)


END = node(0x7F, 0xFF)
END_INSTANCE = node(0x7F, 0x01)
PCI_ROOT = node(2, 1, struct.pack("<II", 0x0A0341D0, 0))
PCI = node(1, 1, bytes([0x2, 0x1F]))


# Inputs that showed the known round-trip exceptions (RoundTripExceptions.cpp);
# with QEV_FUZZ_STRICT_ROUND_TRIP=1 each one is a finding again.
def regression_seeds():
    parse = {
        "acpi-numeric-hid": parse_seed("Acpi(0x12345678,0)", "Acpi"),
        "uart-baud-zero": parse_seed("Uart(0,0,N,1)", "Uart"),
        "hd-negative-partition": parse_seed("HD(4294967295,MBR,0x1,0x0,0x0)", "HD"),
        "text-field-parenthesis": parse_seed("a(b", "Wi-Fi"),
        "text-field-comma": parse_seed("Pci(0,0)", "Uri"),
    }
    for name, data in parse.items():
        write("devpath_parse", name, data, prefix="regression")
    acpi_ex = node(2, 2, struct.pack("<III", 0x0A0841D0, 0, 0x00008000) + b"\0x\0\0")
    fmt = {
        "acpiexp-cid-bit15": acpi_ex + END,
        "display-only-ata": node(3, 1, bytes([1, 1]) + struct.pack("<H", 1)) + END,
        "ipv4-long-node": node(3, 12, bytes(23) + bytes(4)) + END,
        "ipv4-short-node": bytes.fromhex("030c1500001100000001000000000000060000000008"),
        "end-instance-alone": END_INSTANCE,
        "empty-instance": PCI_ROOT + END_INSTANCE + END_INSTANCE + PCI_ROOT + END,
        "uart-parity-x": node(3, 14, struct.pack("<IQBBB", 0, 9600, 7, 9, 9)) + END,
        "wifi-comma": node(3, 28, b"net,work".ljust(32, b"\0")) + END,
    }
    for name, data in fmt.items():
        write("devpath_format", name, data, prefix="regression")


def format_seeds():
    g = guid_bytes(GUID)
    paths = {
        "pci-sata": PCI_ROOT + PCI + node(3, 18, struct.pack("<HHH", 0, 0xFFFF, 0)) + END,
        "nvme-hd-file": PCI_ROOT + PCI + node(3, 23, struct.pack("<I", 1) + bytes(range(8)))
        + node(4, 1, struct.pack("<IQQ", 1, 0x800, 0x100000) + g + bytes([2, 2]))
        + node(4, 4, utf16("\\EFI\\BOOT\\BOOTX64.EFI\0")) + END,
        "instances": PCI_ROOT + END_INSTANCE + node(2, 1, struct.pack("<II", 0x0A0841D0, 1)) + END,
        "acpi-ex": node(2, 2, struct.pack("<III", 0x0A0841D0, 0, 0x0A0341D0) + b"HID\0UID\0CID\0")
        + node(2, 3, struct.pack("<III", 1, 2, 3)) + END,
        "vendor": node(1, 4, g + b"\x00\xff") + node(3, 10, guid_bytes("E0C14753-F9BE-11D2-9A0C-0090273FC14D"))
        + node(3, 10, guid_bytes("37499A9D-542F-4C89-A026-35DA142094E4") + struct.pack("<I", 0))
        + node(4, 3, g + b"\x12\x34") + END,
        "network": node(3, 11, bytes.fromhex("001122334455") + bytes(26) + b"\x01")
        + node(3, 12, bytes([10, 0, 0, 1, 192, 168, 0, 1]) + struct.pack("<HHB", 0, 6, 1)
               + bytes([10, 0, 0, 254, 255, 255, 255, 0]))
        + node(3, 13, bytes(15) + b"\x01" + bytes.fromhex("fe80" + "00" * 13 + "01")
               + struct.pack("<HHBB", 0, 17, 2, 64) + bytes(16))
        + node(3, 20, struct.pack("<H", 100))
        + node(3, 19, struct.pack("<HHQH", 0, 0x0802, 0x1234, 1) + b"iqn.target\0")
        + node(3, 31, bytes([0]) + bytes([1, 2, 3, 4]) + bytes(12))
        + node(3, 24, b"http://host/boot.efi") + END,
        "usb": node(3, 5, bytes([1, 2])) + node(3, 15, struct.pack("<HHBBB", 0x1234, 0x5678, 3, 1, 1))
        + node(3, 16, struct.pack("<HHH", 1, 2, 3) + utf16("SER1"))
        + node(3, 17, bytes([5])) + END,
        "storage": node(3, 1, bytes([1, 0]) + struct.pack("<H", 0)) + node(3, 2, struct.pack("<HH", 1, 2))
        + node(3, 3, struct.pack("<IQQ", 0, 1, 2)) + node(3, 21, struct.pack("<I", 0) + bytes(range(16)))
        + node(3, 22, bytes(8) + bytes(8) + struct.pack("<HH", 0x13, 5))
        + node(3, 4, struct.pack("<IQ", 0, 9)) + node(3, 6, struct.pack("<I", 5))
        + node(3, 9, struct.pack("<I", 1) + g + struct.pack("<QQQ", 2, 3, 4))
        + node(3, 25, bytes([1, 2])) + node(3, 26, bytes([3])) + node(3, 29, bytes([4])) + END,
        "uart-wireless": node(3, 14, struct.pack("<IQBBB", 0, 115200, 8, 1, 1))
        + node(3, 27, bytes.fromhex("001122334455")) + node(3, 30, bytes.fromhex("001122334455") + b"\x01")
        + node(3, 28, b"myssid".ljust(32, b"\0")) + END,
        "media": node(4, 2, struct.pack("<IQQ", 1, 0x10, 0x20)) + node(4, 5, g) + node(4, 7, g)
        + node(4, 6, g) + node(4, 8, struct.pack("<IQQ", 0, 0x10, 0x20))
        + node(4, 9, struct.pack("<QQ", 0x1000, 0x2000) + guid_bytes("77AB535A-45FC-624B-5560-F7B281D1F96E")
               + struct.pack("<H", 1))
        + node(5, 1, struct.pack("<HH", 2, 1) + b"Description\0") + END,
        "hardware": node(1, 2, bytes([1])) + node(1, 3, struct.pack("<IQQ", 11, 0x1000, 0x1FFF))
        + node(1, 5, struct.pack("<I", 2)) + node(1, 6, bytes([1]) + struct.pack("<Q", 0xFE000000))
        + END,
        "generic": node(1, 0x80, b"\x01\x02") + node(0x20, 1, b"\xAA") + node(3, 7) + END,
        "short-node": node(1, 1) + END,
        "length-past-end": struct.pack("<BBH", 1, 1, 200) + b"\x00\x01",
        "missing-end": PCI_ROOT + PCI,
        "empty": b"",
    }
    for name, data in paths.items():
        write("devpath_format", name, data)
    path = PCI_ROOT + PCI + node(4, 4, utf16("\\boot.efi\0")) + END
    description = utf16("Boot entry\0")
    option = struct.pack("<IH", 1, len(path)) + description + path + b"optional"
    write("devpath_format", "load-option", option)
    write("devpath_format", "load-option-two-paths",
          struct.pack("<IH", 0x109, 2 * len(path)) + description + path + path)
    write("devpath_format", "load-option-truncated", option[:5])


# --- devpath_protocols: where path A ends (u16), path A, path B ----------------

def protocol_seed(first, second):
    return struct.pack("<H", len(first)) + first + second


def protocol_seeds():
    seeds = {
        "two-paths": protocol_seed(PCI_ROOT + PCI + END, PCI + END),
        "instances": protocol_seed(PCI_ROOT + END_INSTANCE + PCI + END, PCI_ROOT + END),
        "node-length-zero": protocol_seed(PCI_ROOT + b"\x01\x01\x00\x00" + END, PCI + END),
        "no-end": protocol_seed(PCI_ROOT + PCI, PCI),
        "text": protocol_seed(b"", utf16("PciRoot(0x0)/Pci(0x1F,0x2)")),
    }
    for name, data in seeds.items():
        write("devpath_protocols", name, data)


# --- peimage: PE32+ files -------------------------------------------------------

def pe_image(sections, entry=0x1000, relocations=None, subsystem=11, machine=0x8664,
             characteristics=0x0022, imports=None):
    """A small PE32+ file: headers in the first 0x200 bytes, then each
    (name, rva, data, flags) section's data at the next file offsets, and a
    .reloc section of DIR64 entries (rva list) when relocations is given."""
    sections = list(sections)
    if relocations is not None:
        blocks = b""
        by_page = {}
        for rva in relocations:
            by_page.setdefault(rva & ~0xFFF, []).append(rva & 0xFFF)
        for page, offsets in sorted(by_page.items()):
            entries = [(10 << 12) | o for o in offsets]
            if len(entries) % 2:
                entries.append(0)
            blocks += struct.pack("<II", page, 8 + 2 * len(entries))
            blocks += struct.pack(f"<{len(entries)}H", *entries)
        reloc_rva = max(rva for _, rva, _, _ in sections) + 0x1000
        sections.append((b".reloc", reloc_rva, blocks, 0x42000040))
    header = bytearray(0x200)
    header[0:2] = b"MZ"
    struct.pack_into("<I", header, 0x3C, 0x40)
    header[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", header, 0x44, machine, len(sections), 0, 0, 0, 240, characteristics)
    size_of_image = max(rva for _, rva, _, _ in sections) + 0x1000
    opt = 0x58
    struct.pack_into("<HBBIIIIIQIIHHHHHHIIIIHHQQQQII", header, opt, 0x20B, 14, 0, 0x200, 0x200, 0,
                     entry, 0x1000, 0x140000000, 0x1000, 0x200, 0, 0, 0, 0, 0, 0, 0,
                     size_of_image, 0x200, 0, subsystem, 0x0160, 0x100000, 0x1000, 0x100000,
                     0x1000, 0, 16)
    directories = opt + 112
    if imports:
        struct.pack_into("<II", header, directories + 8, *imports)
    if relocations is not None:
        struct.pack_into("<II", header, directories + 40, sections[-1][1], len(sections[-1][2]))
    table = opt + 240
    raw = b""
    offset = 0x200
    for i, (name, rva, body, flags) in enumerate(sections):
        padded = body.ljust((len(body) + 0x1FF) & ~0x1FF, b"\0")
        struct.pack_into("<8sIIIIIIHHI", header, table + 40 * i, name, max(len(body), 1), rva,
                         len(padded), offset if padded else 0, 0, 0, 0, 0, flags)
        raw += padded
        offset += len(padded)
    return bytes(header) + raw


def pe_seeds():
    code = b"\x48\x31\xC0\xC3" + bytes(12)
    data = struct.pack("<QQ", 0x140001000, 0x140003008)
    text = (b".text", 0x1000, code, 0x60000020)
    rdata = (b".data", 0x3000, data, 0xC0000040)
    seeds = {
        "driver": pe_image([text, rdata], relocations=[0x3000, 0x3008]),
        "no-relocations": pe_image([text, rdata]),
        "application": pe_image([text], subsystem=10, relocations=[]),
        "writable-code": pe_image([(b".text", 0x1000, code, 0xE0000020)], relocations=[]),
        "entry-in-data": pe_image([text, rdata], entry=0x3000, relocations=[0x3000]),
        "imports": pe_image([text, rdata], relocations=[0x3000], imports=(0x3000, 40)),
        "wrong-machine": pe_image([text], machine=0x14C, relocations=[]),
        "relocation-outside": pe_image([text, rdata], relocations=[0x4FFC]),
        "bss": pe_image([text, (b".bss", 0x3000, b"", 0xC0000080)], relocations=[]),
    }
    # A driver that fills 8 KiB from its system table on with 0xA5 and
    # returns: it overwrites the simulated platform, the simulation's own
    # memory, rather than anything of the firmware interface.
    scribble = bytes.fromhex("4889D7 B900200000 B0A5 F3AA 31C0 C3")
    seeds["overwrites-the-platform"] = pe_image([(b".text", 0x1000, scribble, 0x60000020), rdata],
                                                relocations=[0x3000, 0x3008])
    seeds["truncated"] = seeds["driver"][:0x180]
    for name, data in seeds.items():
        write("peimage", name, data)

    # Files a careful loader refuses, each once accepted (or judged by where
    # it was loaded): a DIR64 entry patching the relocation directory (the
    # .reloc section lies at 0x4000) or the headers, file alignments out of
    # range, section data off the file alignment or inside the headers, an
    # image base off 64 KiB, SizeOfImage and SizeOfHeaders off their
    # alignments, code with 2 of its 16 bytes in the file, and a small file
    # declaring a 16 MiB image (accepted).
    driver = seeds["driver"]
    optional, table = 0x58, 0x58 + 240
    regressions = {
        "relocation-patches-directory": pe_image([text, rdata], relocations=[0x3000, 0x4008]),
        "file-alignment-0x300": patch32(driver, optional + 36, 0x300),
        "file-alignment-256": patch32(driver, optional + 36, 0x100),
        "section-data-misaligned": patch32(driver, table + 20, 0x210),
        "section-data-in-headers": patch32(driver, table + 20, 0),
        "image-of-16-mib": patch32(patch32(driver, optional + 56, 16 << 20), table + 40 * 2 + 8,
                                   (16 << 20) - 0x4000),
        "image-base-off-64-kib": patch32(driver, optional + 24, 0x40000001),
        "size-of-image-off-section-alignment": patch32(driver, optional + 56, 0x4800),
        "size-of-headers-off-file-alignment": patch32(driver, optional + 60, 0x1C0),
        "relocation-of-header-page": pe_image([text, rdata], relocations=[0x3000, 0x0008]),
        "code-beyond-file-data": patch32(driver, table + 16, 2),
    }
    for name, data in regressions.items():
        write("peimage", name, data, prefix="regression")

    # A signed driver: a certificate table after the sections (the security
    # directory holds its file offset), one WIN_CERTIFICATE of revision 2.0
    # and type PKCS_SIGNED_DATA whose stand-in signature is 21 bytes, padded
    # to 8. The loader checks the table's place and entries and verifies no
    # signature. Then the tables it refuses: an entry's length past the
    # table's end, and a table over the first section's data.
    security = optional + 112 + 4 * 8
    entry = struct.pack("<IHH", 8 + 21, 0x0200, 0x0002) + bytes(range(21))
    entry += bytes(-len(entry) % 8)
    signed = patch32(patch32(driver + entry, security, len(driver)), security + 4, len(entry))
    write("peimage", "signed-driver", signed)
    write("peimage", "certificate-entry-past-table",
          patch32(signed, len(driver), 8 + 21 + 16), prefix="regression")
    write("peimage", "certificate-table-over-section-data",
          patch32(signed, security, 0x200), prefix="regression")


# --- partition_table: number, sector-size shift, sector count (u32), image ----

def partition_seed(number, sectors, image):
    return struct.pack("<BBI", number, 0, sectors) + image


def gpt_image(entries, sectors=2048, entry_count=4):
    """A protective MBR, a GPT header at LBA 1 and its entry array at LBA 2;
    the backup is left out (it reads as zeros)."""
    mbr = bytearray(512)
    struct.pack_into("<B3xBxxxII", mbr, 446, 0, 0xEE, 1, sectors - 1)
    mbr[510:512] = b"\x55\xaa"
    array = bytearray(entry_count * 128)
    for slot, (first, last, unique) in entries.items():
        at = (slot - 1) * 128
        array[at:at + 16] = guid_bytes("C12A7328-F81F-11D2-BA4B-00A0C93EC93B")
        array[at + 16:at + 32] = guid_bytes(unique)
        struct.pack_into("<QQ", array, at + 32, first, last)
    array += bytes(-len(array) % 512)
    header = bytearray(512)
    struct.pack_into("<8sIIIIQQQQ16sQIII", header, 0, b"EFI PART", 0x10000, 92, 0, 0, 1,
                     sectors - 1, 34, sectors - 34, guid_bytes("6A3F0C1E-2B4D-4F5A-9E8C-7D1B2A3C4E5F"),
                     2, entry_count, 128, zlib.crc32(bytes(array[:entry_count * 128])))
    struct.pack_into("<I", header, 16, zlib.crc32(bytes(header[:92])))
    return bytes(mbr) + bytes(header) + bytes(array)


def mbr_image():
    """Primary 1, an extended partition at LBA 8 of 56 sectors, and logical
    partitions 5 and 6 in a chain of two records (LBA 8 and 24)."""
    image = bytearray(32 * 512)

    def entry(record, slot, type_, start, count):
        struct.pack_into("<B3xB3xII", image, record * 512 + 446 + slot * 16, 0, type_, start, count)
        image[record * 512 + 510:record * 512 + 512] = b"\x55\xaa"

    struct.pack_into("<I", image, 440, 0x4E2A1C3B)
    entry(0, 0, 0x0C, 2048, 2048)
    entry(0, 1, 0x0F, 8, 56)
    entry(8, 0, 0x83, 1, 7)
    entry(8, 1, 0x05, 16, 16)
    entry(24, 0, 0x83, 1, 7)
    return bytes(image)


def partition_seeds():
    esp = "0DCF2AD4-0E62-4D4E-8B04-6C6A8F1D8A38"
    root = "6A3F0C1E-2B4D-4F5A-9E8C-7D1B2A3C4E5F"
    write("partition_table", "gpt", partition_seed(1, 2048, gpt_image({1: (34, 99, esp), 3: (100, 199, root)})))
    write("partition_table", "gpt-overlap",
          partition_seed(3, 2048, gpt_image({1: (34, 150, esp), 3: (100, 199, root)})))
    write("partition_table", "mbr-chain", partition_seed(6, 4096, mbr_image()))


def patch32(data, offset, value):
    out = bytearray(data)
    struct.pack_into("<I", out, offset, value)
    return bytes(out)


if __name__ == "__main__":
    text_seeds()
    print_seeds()
    driver_seeds()
    parse_seeds()
    format_seeds()
    protocol_seeds()
    regression_seeds()
    pe_seeds()
    partition_seeds()
