#!/usr/bin/env python3
"""Writes the generated seed inputs of the fuzz targets into fuzz/corpus/<target>/.

Each target's input layout is described at the top of its fuzzer source; the
builders below follow those layouts. Files are named seed-<what>, so that
rerunning this script replaces them and leaves inputs that the fuzzers found
(crash-..., regression-...) alone. Run it after changing a layout:

    fuzz/make_seeds.py
"""

import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"seed-{name}").write_bytes(data)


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

NODE_NAMES = [
    "Path", "HardwarePath", "Pci", "PcCard", "MemoryMapped", "VenHw", "Ctrl", "BMC", "AcpiPath",
    "Acpi", "PciRoot", "PcieRoot", "Floppy", "Keyboard", "Serial", "ParallelPort", "AcpiEx",
    "AcpiExp", "AcpiAdr", "Msg", "Ata", "Scsi", "Fibre", "FibreEx", "I1394", "USB", "I2O",
    "Infiniband", "VenMsg", "VenPcAnsi", "VenVt100", "VenVt100Plus", "VenUtf8", "UartFlowCtrl",
    "SAS", "SasEx", "NVMe", "UFS", "SD", "eMMC", "DebugPort", "MAC", "IPv4", "IPv6", "Uart",
    "UsbClass", "UsbAudio", "UsbCDCControl", "UsbHID", "UsbImage", "UsbPrinter",
    "UsbMassStorage", "UsbHub", "UsbCDCData", "UsbSmartCard", "UsbVideo", "UsbDiagnostic",
    "UsbWireless", "UsbDeviceFirmwareUpdate", "UsbIrdaBridge", "UsbTestAndMeasurement",
    "UsbWwid", "Unit", "iSCSI", "Vlan", "Dns", "Uri", "Bluetooth", "Wi-Fi", "BluetoothLE",
    "MediaPath", "HD", "CDROM", "VenMedia", "Media", "Fv", "FvFile", "Offset", "RamDisk",
    "VirtualDisk", "VirtualCD", "PersistentVirtualDisk", "PersistentVirtualCD", "BbsPath", "BBS",
    "Sata",
]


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
    dictionary = ["# Node names and the separators of device-path text."]
    dictionary += [f'"{name}("' for name in NODE_NAMES]
    dictionary += ['"/"', '","', '"("', '")"', '"0x"', f'"{GUID}"', '"\\\\"']
    (CORPUS.parent / "dict").mkdir(exist_ok=True)
    (CORPUS.parent / "dict" / "devpath_parse.dict").write_text("\n".join(dictionary) + "\n")


if __name__ == "__main__":
    text_seeds()
    print_seeds()
    driver_seeds()
    parse_seeds()
