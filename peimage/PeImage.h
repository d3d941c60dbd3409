// Reading, checking and placing PE32+ images the way a UEFI firmware loader
// does, so that the firmware image itself can run on the host. Nothing here
// reads outside the file bytes it is given or writes outside the image buffer,
// whatever the input; a refusal always comes with a code and a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "qev/Result.hpp"

namespace peimage {

inline constexpr std::uint16_t MachineX64 = 0x8664;
inline constexpr std::uint16_t MagicPe32Plus = 0x20B;

inline constexpr std::uint16_t SubsystemEfiApplication = 10;
inline constexpr std::uint16_t SubsystemEfiBootServiceDriver = 11;
inline constexpr std::uint16_t SubsystemEfiRuntimeDriver = 12;

// COFF file characteristics.
inline constexpr std::uint16_t FileRelocsStripped = 0x0001;
inline constexpr std::uint16_t FileExecutableImage = 0x0002;

// Section characteristics.
inline constexpr std::uint32_t SectionContainsCode = 0x00000020;
inline constexpr std::uint32_t SectionExecute = 0x20000000;
inline constexpr std::uint32_t SectionRead = 0x40000000;
inline constexpr std::uint32_t SectionWrite = 0x80000000;

// Data-directory indices.
inline constexpr std::size_t DirectoryImport = 1;
// The certificate table (Authenticode signatures): its "address" is a file
// offset, and the table is never loaded.
inline constexpr std::size_t DirectorySecurity = 4;
inline constexpr std::size_t DirectoryBaseRelocation = 5;
inline constexpr std::size_t DirectoryCount = 16;

// Base-relocation types.
inline constexpr std::uint16_t RelocationAbsolute = 0;
inline constexpr std::uint16_t RelocationDir64 = 10;

// Header layout: the size of each header and the offset of each field read,
// from the start of its header.
inline constexpr std::uint64_t DosHeaderSize = 64;
inline constexpr std::uint64_t DosPeOffsetField = 0x3C;
inline constexpr std::uint16_t DosSignature = 0x5A4D;    // "MZ"
inline constexpr std::uint32_t PeSignature = 0x00004550; // "PE\0\0"
inline constexpr std::uint64_t PeSignatureSize = 4;
inline constexpr std::uint64_t CoffHeaderSize = 20;
inline constexpr std::uint64_t CoffMachineField = 0;
inline constexpr std::uint64_t CoffNumberOfSectionsField = 2;
inline constexpr std::uint64_t CoffSizeOfOptionalHeaderField = 16;
inline constexpr std::uint64_t CoffCharacteristicsField = 18;
inline constexpr std::uint64_t OptionalMagicField = 0;
inline constexpr std::uint64_t OptionalEntryPointField = 16;
inline constexpr std::uint64_t OptionalImageBaseField = 24;
inline constexpr std::uint64_t OptionalSectionAlignmentField = 32;
inline constexpr std::uint64_t OptionalFileAlignmentField = 36;
inline constexpr std::uint64_t OptionalSizeOfImageField = 56;
inline constexpr std::uint64_t OptionalSizeOfHeadersField = 60;
inline constexpr std::uint64_t OptionalSubsystemField = 68;
inline constexpr std::uint64_t OptionalDllCharacteristicsField = 70;
inline constexpr std::uint64_t OptionalNumberOfRvaAndSizesField = 108;
inline constexpr std::uint64_t OptionalFixedSize = 112; // PE32+ fields before the directories
inline constexpr std::uint64_t DirectoryEntrySize = 8;
inline constexpr std::uint64_t DirectorySizeField = 4;
inline constexpr std::uint64_t SectionHeaderSize = 40;
inline constexpr std::uint64_t SectionVirtualSizeField = 8;
inline constexpr std::uint64_t SectionVirtualAddressField = 12;
inline constexpr std::uint64_t SectionSizeOfRawDataField = 16;
inline constexpr std::uint64_t SectionPointerToRawDataField = 20;
inline constexpr std::uint64_t SectionCharacteristicsField = 36;
inline constexpr std::uint64_t RelocationBlockHeaderSize = 8;
inline constexpr std::uint64_t RelocationBlockSizeField = 4;
inline constexpr std::uint64_t RelocationEntrySize = 2;
inline constexpr std::uint64_t Dir64Size = 8;
// WIN_CERTIFICATE: dwLength (header included), wRevision, wCertificateType,
// then the certificate; each entry starts on an 8-byte boundary of the file.
inline constexpr std::uint64_t CertificateHeaderSize = 8;
inline constexpr std::uint64_t CertificateRevisionField = 4;
inline constexpr std::uint64_t CertificateTypeField = 6;
inline constexpr std::uint64_t CertificateAlignment = 8;
inline constexpr std::uint16_t CertificateRevision1 = 0x0100;
inline constexpr std::uint16_t CertificateRevision2 = 0x0200;
inline constexpr std::uint16_t CertificatePkcsSignedData = 0x0002;

// The file alignments a loader accepts: powers of two in this range.
inline constexpr std::uint32_t MinFileAlignment = 512;
inline constexpr std::uint32_t MaxFileAlignment = 64u << 10;

// The largest SizeOfImage accepted. Our driver is far smaller; anything near
// this size is a damaged or foreign file.
inline constexpr std::uint32_t MaxImageSize = 64u << 20;
// ImageBase is a multiple of this, as the PE format requires.
inline constexpr std::uint64_t ImageBaseAlignment = 64u << 10;
// Sections start on page boundaries so that each gets its own protection.
inline constexpr std::uint32_t PageSize = 4096;
// The most sections an image may have.
inline constexpr std::uint16_t MaxSections = 96;

struct DataDirectory {
  std::uint32_t VirtualAddress = 0;
  std::uint32_t Size = 0;
};

struct Section {
  std::string Name; // up to 8 characters, unprintable bytes shown as '?'
  std::uint32_t VirtualSize = 0;
  std::uint32_t VirtualAddress = 0;
  std::uint32_t SizeOfRawData = 0;
  std::uint32_t PointerToRawData = 0;
  std::uint32_t Characteristics = 0;

  // Bytes the section spans in the image: VirtualSize, or SizeOfRawData
  // when a linker left VirtualSize zero.
  std::uint32_t Extent() const { return VirtualSize != 0 ? VirtualSize : SizeOfRawData; }
  // Bytes copied from the file; the rest of the extent is zero.
  std::uint32_t FileBytes() const { return SizeOfRawData < Extent() ? SizeOfRawData : Extent(); }
  bool Contains(std::uint64_t rva) const {
    return rva >= VirtualAddress && rva - VirtualAddress < Extent();
  }
};

// The header fields as stored in the file.
struct Headers {
  std::uint32_t PeHeaderOffset = 0;
  std::uint16_t Machine = 0;
  std::uint16_t NumberOfSections = 0;
  std::uint16_t SizeOfOptionalHeader = 0;
  std::uint16_t Characteristics = 0;
  std::uint16_t Magic = 0;
  std::uint32_t AddressOfEntryPoint = 0;
  std::uint64_t ImageBase = 0;
  std::uint32_t SectionAlignment = 0;
  std::uint32_t FileAlignment = 0;
  std::uint32_t SizeOfImage = 0;
  std::uint32_t SizeOfHeaders = 0;
  std::uint16_t Subsystem = 0;
  std::uint16_t DllCharacteristics = 0;
  std::uint32_t NumberOfRvaAndSizes = 0;
  DataDirectory Directories[DirectoryCount]; // zero beyond NumberOfRvaAndSizes
  std::uint32_t SectionTableOffset = 0;
  std::vector<Section> Sections;
};

enum class Refusal {
  None,
  Truncated,
  BadDosSignature,
  BadPeSignature,
  BadOptionalHeader,
  NotPe32Plus,
  BadSectionTable,
  WrongMachine,
  NotExecutable,
  WrongSubsystem,
  BadAlignment,
  ImageTooLarge,
  BadHeaderSize,
  SectionOutsideFile,
  SectionDataOverlapsHeaders,
  SectionOutsideImage,
  SectionsOverlap,
  WritableAndExecutable,
  CodeBeyondFileData,
  EntryOutsideImage,
  EntryNotInCode,
  HasImports,
  RelocationsOutsideImage,
  BadRelocationBlock,
  RelocationOutsideImage,
  RelocationPatchesRelocations,
  RelocationPatchesHeaders,
  UnsupportedRelocation,
  NotRelocatable,
  HostFailure,
  NotAFile, // a directory, a device, an empty file: nothing to load
  CertificateTableOutsideFile,
  CertificateTableOverlapsImage, // over the headers or a section's file data
  BadCertificateTable,           // misaligned, or an entry that does not fit
};

// Why an image was refused.
struct LoadError {
  Refusal Code = Refusal::None;
  std::string Message;
};

// What each step gives: its value (nothing, for a check) or its refusal.
template <typename T = void>
using Result = qev::Result<T, LoadError>;

// The refusal of a result and its message: Refusal::None and empty when it
// succeeded.
template <typename T>
Refusal RefusalOf(const Result<T>& result) {
  return result.Ok() ? Refusal::None : result.Error().Code;
}
template <typename T>
std::string MessageOf(const Result<T>& result) {
  return result.Ok() ? std::string() : result.Error().Message;
}

// "EFI application", "EFI boot-service driver", "EFI runtime driver", or
// "unknown subsystem".
const char* SubsystemName(std::uint16_t subsystem);

// Reads the DOS, PE, COFF and optional headers and the section table of the
// size bytes at bytes. Refuses only what keeps the headers from being read
// as PE32+: short file, bad signatures, a short optional header, a section
// table outside the file.
Result<Headers> ReadHeaders(const std::uint8_t* bytes, std::size_t size);

// Checks read headers the way a firmware loader does before placing the
// image: machine, subsystem, section and file alignment, the image base on a
// 64 KiB boundary, sizes (SizeOfImage a multiple of the section alignment,
// SizeOfHeaders of the file alignment), every section's file data aligned,
// inside the file and after the headers, every section inside the image, an
// executable section's bytes all in the file, the entry point in an
// executable section, no imports, the relocation directory inside the image.
// fileSize is the size of the file.
Result<> CheckHeaders(const Headers& headers, std::size_t fileSize);

// Checks the certificate table of a signed image without verifying any
// signature: the table lies in the file and ends with it (a signature covers
// every byte before the table), 8-byte aligned, after the headers and clear
// of every section's file data (so no byte of it is loaded), and
// its entries, each on an 8-byte boundary, fill it with WIN_CERTIFICATE
// headers of revision 1.0 or 2.0 whose lengths stay inside it. An image with
// an empty security directory has no table and passes.
Result<> CheckCertificateTable(const std::uint8_t* bytes, std::size_t size, const Headers& headers);

// Places checked headers and sections into image (headers.SizeOfImage bytes),
// zeroes the rest, and applies the base relocations for an image running at
// loadAddress. The relocation blocks are read as the file placed them, and
// all of them are checked before any is applied, so the verdict does not
// depend on the load address: malformed blocks, blocks for a page of the
// headers, unsupported types, targets outside the image or inside the
// relocation directory are refused.
// The certificate table is checked (CheckCertificateTable) and not placed.
// Call only with headers that passed CheckHeaders for this file.
Result<> LayOutImage(const std::uint8_t* bytes, std::size_t size, const Headers& headers,
                     std::uint8_t* image, std::uint64_t loadAddress);

// Reads, checks and lays out the file into a heap buffer at a load address
// other than its preferred base, without running any of it. This is the whole
// validation a loader applies; fuzzers call it on arbitrary bytes.
Result<> ValidateAndLayOut(const std::uint8_t* bytes, std::size_t size);

} // namespace peimage
