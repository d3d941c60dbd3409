// Realistic device-path texts for benchmarks: boot entries for NVMe, SATA,
// USB and network boot (MAC, IPv4, IPv6, URI, iSCSI), consoles with UART and
// terminal nodes, RAM disks, GPT and MBR partitions, firmware volumes and
// file paths. Every text parses.
#pragma once

// Holds UTF-16 device-path texts, one array entry per path, which the format benchmark parses into
// binary and formats back. Adjacent literals join into one entry, so a comma outside the quotes
// ends a path, while a comma inside them, as after AcpiAdr(0x80010100), starts a second instance
// of the same path. The benchmark uses whole paths for one set and cuts them into nodes for
// another, where each node starts a window, so a new entry shifts the node mix and the timings. A
// node kind that SnprintfFormatPath does not know makes the affected sets stop with an error.
inline constexpr const char16_t* DevicePathCorpus[] = {
    // NVMe boot entries.
    u"PciRoot(0x0)/Pci(0x1D,0x0)/Pci(0x0,0x0)/NVMe(0x1,00-25-38-5A-91-B0-2C-4E)/"
    u"HD(1,GPT,8E2B4A3C-1D5F-4E6A-9B7C-0D1E2F3A4B5C,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
    u"PciRoot(0x0)/Pci(0x1B,0x4)/Pci(0x0,0x0)/NVMe(0x2,00-00-00-00-00-00-00-00)/"
    u"HD(2,GPT,C12A7328-F81F-11D2-BA4B-00A0C93EC93B,0x100800,0x32000)/"
    u"\\EFI\\Microsoft\\Boot\\bootmgfw.efi",
    u"PcieRoot(0x1)/Pci(0x3,0x1)/Pci(0x0,0x0)/NVMe(0x1,8C-E3-8E-10-00-4A-1B-22)",
    // SATA, ATA and SAS disks.
    u"PciRoot(0x0)/Pci(0x17,0x0)/Sata(0x0,0xFFFF,0x0)/"
    u"HD(1,GPT,4F6C2D1A-9E8B-4C7D-A1F2-3B4C5D6E7F80,0x800,0x82000)/\\EFI\\ubuntu\\shimx64.efi",
    u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0x0,0x0)/HD(1,MBR,0x0006D3A1,0x800,0x1DC800)",
    u"PciRoot(0x0)/Pci(0x1F,0x1)/Ata(Primary,Master,0x0)",
    u"PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x2,0xFFFF,0x0)/CDROM(0x1,0x2E4,0x2000)",
    u"PcieRoot(0x0)/Pci(0x3,0x0)/Pci(0x0,0x0)/"
    u"SasEx(0x5000C500A1B2C3D4,0x0,0x0,SAS,Internal,Direct,0)/"
    u"HD(1,GPT,0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9,0x800,0x200000)",
    // USB boot.
    u"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/HD(1,MBR,0x4E1A2B3C,0x800,0x3A3E000)/"
    u"\\EFI\\BOOT\\BOOTX64.EFI",
    u"PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)/USB(0x2,0x0)/"
    u"UsbMassStorage(0x0781,0x5581,0x6,0x50)",
    u"PciRoot(0x0)/Pci(0x14,0x0)/UsbWwid(0x0781,0x5581,0x0,\"4C530001230512117453\")/Unit(0x0)",
    // Network boot: PXE over IPv4 and IPv6, HTTP boot, VLAN, iSCSI.
    u"PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001B21A4C6E2,0x1)/"
    u"IPv4(0.0.0.0,UDP,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)",
    u"PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001B21A4C6E2,0x1)/"
    u"IPv4(192.168.1.10,TCP,Static,192.168.1.50,192.168.1.1,255.255.255.0)/"
    u"Dns(192.168.1.1,8.8.8.8)/Uri(http://192.168.1.10/boot/grubx64.efi)",
    u"PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001B21A4C6E2,0x1)/"
    u"IPv6(::,UDP,StatefulAutoConfigure,::,64,::)",
    u"PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/"
    u"IPv6(2001:db8::10,TCP,Static,2001:db8::20,64,2001:db8::1)/"
    u"Uri(https://boot.example.com/efi/shimx64.efi)",
    u"PciRoot(0x0)/Pci(0x2,0x0)/MAC(525400123456,0x1)/Vlan(0x64)/"
    u"IPv4(10.0.100.5,UDP,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)",
    u"PciRoot(0x0)/Pci(0x1C,0x0)/Pci(0x0,0x0)/MAC(001B21A4C6E2,0x1)/"
    u"IPv4(10.0.0.5,TCP,Static,10.0.0.20,10.0.0.1,255.255.255.0)/"
    u"iSCSI(iqn.2010-04.org.example:storage.disk1,0x1,0x0,None,None,None,TCP)/"
    u"HD(1,GPT,5D3C2B1A-0F9E-4D8C-B7A6-958473625140,0x800,0x100000)",
    u"PciRoot(0x0)/Pci(0x14,0x3)/Wi-Fi(HomeNetwork)/"
    u"IPv4(192.168.0.20,TCP,DHCP,0.0.0.0,0.0.0.0,0.0.0.0)/Uri(http://192.168.0.1/boot.efi)",
    // Consoles: UART with terminal types, graphics, keyboards.
    u"PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenVt100()",
    u"PciRoot(0x0)/Pci(0x16,0x3)/Uart(115200,8,N,1)/UartFlowCtrl(Hardware)/VenVt100Plus()",
    u"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100),"
    u"PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenUtf8()",
    u"PciRoot(0x0)/Pci(0x1F,0x0)/Keyboard(0x0),"
    u"PciRoot(0x0)/Pci(0x14,0x0)/UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)",
    u"PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x1)/Uart(9600,8,N,1)/VenPcAnsi()",
    // RAM disks, firmware files, vendor media, legacy boot.
    u"VirtualDisk(0x7A000000,0x7AFFFFFF,0)/\\EFI\\BOOT\\BOOTX64.EFI",
    u"RamDisk(0x100000000,0x1003FFFFF,1,77AB535A-45FC-624B-5560-F7B281D1F96E)",
    u"PciRoot(0x0)/PersistentVirtualCD(0x80000000,0x8FFFFFFF,0)",
    u"Fv(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(462CAA21-7614-4503-836E-8AB6F4662331)",
    u"PciRoot(0x0)/Pci(0x1A,0x0)/eMMC(0x0)/Ctrl(0x0)/"
    u"HD(1,GPT,1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9,0x800,0x100000)/\\EFI\\BOOT\\BOOTX64.EFI",
    u"VenHw(93B1A0F5-27B3-4D6C-8A2B-1E5F3C9D0A7E,0102030405)/"
    u"VenMedia(D2C0F4A1-3B5E-4F67-8091-A2B3C4D5E6F7)/Offset(0x0,0xFFFF)",
    u"BBS(HD,P0: Samsung SSD 860 EVO,0x0)",
};
