#include "peimage/PeImage.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

namespace peimage {
namespace {

// Little-endian reads of a byte range. Callers check Has first; a read
// outside the range yields 0 rather than touching memory beyond it.
class ByteView {
public:
  ByteView(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}

  // Compares by subtraction because offset + length could wrap around. With 100 bytes, offset 96
  // and length 4 pass as 4 <= 4, while offset 101 fails the first test before size_ - offset could
  // underflow.
  bool Has(std::uint64_t offset, std::uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }
  std::uint16_t U16(std::uint64_t offset) const {
    return static_cast<std::uint16_t>(Read(offset, 2));
  }
  std::uint32_t U32(std::uint64_t offset) const {
    return static_cast<std::uint32_t>(Read(offset, 4));
  }
  std::uint64_t U64(std::uint64_t offset) const { return Read(offset, 8); }
  // Unlike the numeric reads this has no range check of its own; the caller must have established
  // with Has that the bytes it will touch exist.
  const std::uint8_t* At(std::uint64_t offset) const { return data_ + offset; }

private:
  // Starts at the highest address and shifts downwards, so the result depends on neither host byte
  // order nor alignment. The bytes 64 86 give 0x86 first and then 0x8664.
  std::uint64_t Read(std::uint64_t offset, unsigned length) const {
    std::uint64_t value = 0;
    if (!Has(offset, length)) {
      return value;
    }
    for (unsigned index = length; index != 0; --index) {
      value = (value << 8) | data_[offset + index - 1];
    }
    return value;
  }

  const std::uint8_t* data_;
  std::uint64_t size_;
};

// The longest result is "0x", 16 digits and the terminator, 19 characters, which fits the buffer.
std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

LoadError Refuse(Refusal code, std::string message) {
  return LoadError{code, std::move(message)};
}

std::string SectionLabel(const Section& section) {
  return "section '" + section.Name + "'";
}

// A name that fills all 8 bytes has no terminator, so the count must stop the loop as well as the
// zero. Bytes outside printable ASCII become '?', which keeps refusal messages printable; bytes
// from 0x80 up fail the test whether char is signed or unsigned.
std::string ReadSectionName(const std::uint8_t* name) {
  std::string text;
  for (unsigned index = 0; index < 8 && name[index] != 0; ++index) {
    const char c = static_cast<char>(name[index]);
    text += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

// Clearing the lowest set bit leaves zero only for a single-bit value: 0x1000 & 0xFFF is 0, but
// 0x1800 & 0x17FF is 0x1000. Zero needs its own test because it would pass the bit test.
bool IsPowerOfTwo(std::uint32_t value) {
  return value != 0 && (value & (value - 1)) == 0;
}

// What the PE format asks of the sizes once the alignments are known good:
// the image base on a 64 KiB boundary, SizeOfImage a whole number of
// section-alignment units, SizeOfHeaders of file-alignment units.
Result<> CheckImageGranularity(const Headers& headers) {
  if (headers.ImageBase % ImageBaseAlignment != 0) {
    return Refuse(Refusal::BadAlignment,
                  "image base " + Hex(headers.ImageBase) + " is not a multiple of 64 KiB");
  }
  // Both alignments serve as divisors from here on, so they must be nonzero. CheckHeaders has
  // refused zero before it calls this function.
  if (headers.SizeOfImage % headers.SectionAlignment != 0) {
    return Refuse(Refusal::BadAlignment, "SizeOfImage " + Hex(headers.SizeOfImage) +
                                             " is not a multiple of the section alignment " +
                                             Hex(headers.SectionAlignment));
  }
  if (headers.SizeOfHeaders % headers.FileAlignment != 0) {
    return Refuse(Refusal::BadAlignment, "SizeOfHeaders " + Hex(headers.SizeOfHeaders) +
                                             " is not a multiple of the file alignment " +
                                             Hex(headers.FileAlignment));
  }
  return {};
}

// A linker writes every byte of code to the file; only data may be left for
// the loader to zero. Executable bytes past the file data would run as
// zeros, which is no code anyone built.
Result<> CheckCodeInFile(const Section& section) {
  if ((section.Characteristics & SectionExecute) != 0 && section.FileBytes() < section.Extent()) {
    return Refuse(Refusal::CodeBeyondFileData,
                  SectionLabel(section) + " is executable but its file data (" +
                      Hex(section.SizeOfRawData) + " bytes) is shorter than its " +
                      Hex(section.Extent()) + " bytes in memory");
  }
  return {};
}

// A relocation block names the page it patches; the headers' pages are no
// code or data an image patches.
Result<> CheckRelocationPage(const Headers& headers, std::uint64_t block, std::uint32_t pageRva) {
  // Entry offsets only add to the page address, so testing the page start alone keeps every target
  // of the block at or above SizeOfHeaders.
  if (pageRva < headers.SizeOfHeaders) {
    return Refuse(Refusal::RelocationPatchesHeaders,
                  "relocation block at " + Hex(block) + " patches page " + Hex(pageRva) +
                      ", which holds the headers (" + Hex(headers.SizeOfHeaders) + " bytes)");
  }
  return {};
}

} // namespace

const char* SubsystemName(std::uint16_t subsystem) {
  switch (subsystem) {
  case SubsystemEfiApplication:
    return "EFI application";
  case SubsystemEfiBootServiceDriver:
    return "EFI boot-service driver";
  case SubsystemEfiRuntimeDriver:
    return "EFI runtime driver";
  default:
    return "unknown subsystem";
  }
}

namespace {

// Fills headers as it goes, so after a refusal they are only partly set; ReadHeaders then returns
// the error instead of them. Each range is tested before its fields are read, because an
// out-of-range read yields 0, which could not be told from a real zero in the file.
Result<> ReadHeadersInto(const std::uint8_t* bytes, std::size_t size, Headers& headers) {
  const ByteView file(bytes, size);
  if (!file.Has(0, DosHeaderSize)) {
    return Refuse(Refusal::Truncated,
                  "file of " + std::to_string(size) + " bytes is too short for a DOS header");
  }
  if (file.U16(0) != DosSignature) {
    return Refuse(Refusal::BadDosSignature, "missing MZ signature at the start of the file");
  }
  headers.PeHeaderOffset = file.U32(DosPeOffsetField);
  // The offset is a full 32-bit value taken from the file. Widening it keeps the sums below from
  // wrapping back into the file.
  const std::uint64_t pe = headers.PeHeaderOffset;
  if (!file.Has(pe, PeSignatureSize + CoffHeaderSize)) {
    return Refuse(Refusal::Truncated, "PE header offset " + Hex(pe) + " lies outside the file");
  }
  if (file.U32(pe) != PeSignature) {
    return Refuse(Refusal::BadPeSignature, "missing PE signature at offset " + Hex(pe));
  }
  const std::uint64_t coff = pe + PeSignatureSize;
  headers.Machine = file.U16(coff + CoffMachineField);
  headers.NumberOfSections = file.U16(coff + CoffNumberOfSectionsField);
  headers.SizeOfOptionalHeader = file.U16(coff + CoffSizeOfOptionalHeaderField);
  headers.Characteristics = file.U16(coff + CoffCharacteristicsField);

  const std::uint64_t optional = coff + CoffHeaderSize;
  // The fixed fields must lie within the declared header size. A shorter header would have its
  // missing fields read from the section table that follows it.
  if (headers.SizeOfOptionalHeader < OptionalFixedSize) {
    return Refuse(Refusal::BadOptionalHeader, "optional header of " +
                                                  std::to_string(headers.SizeOfOptionalHeader) +
                                                  " bytes is too short for PE32+");
  }
  if (!file.Has(optional, headers.SizeOfOptionalHeader)) {
    return Refuse(Refusal::Truncated, "optional header runs past the end of the file");
  }
  headers.Magic = file.U16(optional + OptionalMagicField);
  if (headers.Magic != MagicPe32Plus) {
    return Refuse(Refusal::NotPe32Plus,
                  "optional header magic " + Hex(headers.Magic) + " is not PE32+ (0x20B)");
  }
  headers.AddressOfEntryPoint = file.U32(optional + OptionalEntryPointField);
  headers.ImageBase = file.U64(optional + OptionalImageBaseField);
  headers.SectionAlignment = file.U32(optional + OptionalSectionAlignmentField);
  headers.FileAlignment = file.U32(optional + OptionalFileAlignmentField);
  headers.SizeOfImage = file.U32(optional + OptionalSizeOfImageField);
  headers.SizeOfHeaders = file.U32(optional + OptionalSizeOfHeadersField);
  headers.Subsystem = file.U16(optional + OptionalSubsystemField);
  headers.DllCharacteristics = file.U16(optional + OptionalDllCharacteristicsField);
  headers.NumberOfRvaAndSizes = file.U32(optional + OptionalNumberOfRvaAndSizesField);
  // The count is limited first, which also bounds the index into Directories below. In PE32+ the
  // fixed part is 112 bytes and an entry 8, so 16 directories need a declared size of at least
  // 240.
  if (headers.NumberOfRvaAndSizes > DirectoryCount ||
      OptionalFixedSize + DirectoryEntrySize * headers.NumberOfRvaAndSizes >
          headers.SizeOfOptionalHeader) {
    return Refuse(Refusal::BadOptionalHeader,
                  std::to_string(headers.NumberOfRvaAndSizes) +
                      " data directories do not fit the optional header");
  }
  for (std::uint32_t index = 0; index < headers.NumberOfRvaAndSizes; ++index) {
    const std::uint64_t entry = optional + OptionalFixedSize + DirectoryEntrySize * index;
    headers.Directories[index] =
        DataDirectory{file.U32(entry), file.U32(entry + DirectorySizeField)};
  }

  // The section table follows the declared optional header size, not the fixed size plus the
  // directories, so extra bytes in the optional header are stepped over.
  const std::uint64_t table = optional + headers.SizeOfOptionalHeader;
  headers.SectionTableOffset = static_cast<std::uint32_t>(table);
  if (headers.NumberOfSections > MaxSections) {
    return Refuse(Refusal::BadSectionTable, std::to_string(headers.NumberOfSections) +
                                                " sections exceed the limit of " +
                                                std::to_string(MaxSections));
  }
  // This one test covers every table entry, including the name bytes that ReadSectionName reads
  // through a bare pointer.
  if (!file.Has(table, SectionHeaderSize * headers.NumberOfSections)) {
    return Refuse(Refusal::BadSectionTable, "section table runs past the end of the file");
  }
  headers.Sections.reserve(headers.NumberOfSections);
  for (std::uint16_t index = 0; index < headers.NumberOfSections; ++index) {
    const std::uint64_t entry = table + SectionHeaderSize * index;
    Section section;
    section.Name = ReadSectionName(file.At(entry));
    section.VirtualSize = file.U32(entry + SectionVirtualSizeField);
    section.VirtualAddress = file.U32(entry + SectionVirtualAddressField);
    section.SizeOfRawData = file.U32(entry + SectionSizeOfRawDataField);
    section.PointerToRawData = file.U32(entry + SectionPointerToRawDataField);
    section.Characteristics = file.U32(entry + SectionCharacteristicsField);
    headers.Sections.push_back(std::move(section));
  }
  return {};
}

} // namespace

Result<Headers> ReadHeaders(const std::uint8_t* bytes, std::size_t size) {
  Headers headers;
  if (Result<> read = ReadHeadersInto(bytes, size, headers); !read.Ok()) {
    return read.Error();
  }
  return headers;
}

// The order of the tests matters: the alignments are proved before anything is divided by them,
// and SizeOfHeaders is settled before the sections are measured against it. fileSize must be the
// size of the same file the headers were read from, since the copies in LayOutImage rely on the
// bounds set here.
Result<> CheckHeaders(const Headers& headers, std::size_t fileSize) {
  if (headers.Machine != MachineX64) {
    return Refuse(Refusal::WrongMachine,
                  "machine " + Hex(headers.Machine) + " is not x86-64 (0x8664)");
  }
  if ((headers.Characteristics & FileExecutableImage) == 0) {
    return Refuse(Refusal::NotExecutable, "file is not marked as an executable image");
  }
  // A range test is enough because the three accepted subsystem values, 10, 11 and 12, are
  // consecutive.
  if (headers.Subsystem < SubsystemEfiApplication ||
      headers.Subsystem > SubsystemEfiRuntimeDriver) {
    return Refuse(Refusal::WrongSubsystem, "subsystem " + std::to_string(headers.Subsystem) +
                                               " is not an EFI subsystem (10, 11 or 12)");
  }
  // Neither half suffices alone: 0x200 is a power of two but smaller than a page, and 0x3000 is a
  // whole number of pages but no power of two.
  if (!IsPowerOfTwo(headers.SectionAlignment) || headers.SectionAlignment % PageSize != 0) {
    return Refuse(Refusal::BadAlignment, "section alignment " + Hex(headers.SectionAlignment) +
                                             " is not a power of two of at least 4 KiB");
  }
  if (!IsPowerOfTwo(headers.FileAlignment) || headers.FileAlignment < MinFileAlignment ||
      headers.FileAlignment > MaxFileAlignment) {
    return Refuse(Refusal::BadAlignment, "file alignment " + Hex(headers.FileAlignment) +
                                             " is not a power of two from 512 to 64 KiB");
  }
  // SizeOfImage comes straight from the file and decides how much ValidateAndLayOut allocates and
  // LayOutImage clears, so it is capped here.
  if (headers.SizeOfImage > MaxImageSize) {
    return Refuse(Refusal::ImageTooLarge,
                  "SizeOfImage " + Hex(headers.SizeOfImage) + " exceeds the limit of 64 MiB");
  }
  const std::uint64_t tableEnd =
      std::uint64_t{headers.SectionTableOffset} + SectionHeaderSize * headers.NumberOfSections;
  // SizeOfHeaders is later the length of a copy from file to image. It must reach past the section
  // table, stay inside the file that is read and stay inside the image that is written.
  if (headers.SizeOfHeaders < tableEnd || headers.SizeOfHeaders > fileSize ||
      headers.SizeOfHeaders > headers.SizeOfImage) {
    return Refuse(Refusal::BadHeaderSize,
                  "SizeOfHeaders " + Hex(headers.SizeOfHeaders) +
                      " does not cover the section table or does not fit the file and the image");
  }
  if (const Result<> granularity = CheckImageGranularity(headers); !granularity.Ok()) {
    return granularity;
  }

  // Sections must come in ascending address order, starting after the headers. If one section
  // occupies 0x1000 to 0x2800, a next one at 0x2000 is refused and one at 0x3000 accepted; gaps
  // between sections are allowed.
  std::uint64_t previousEnd = headers.SizeOfHeaders;
  for (const Section& section : headers.Sections) {
    // The sum is formed in 64 bits because 0xFFFFFF00 + 0x200 would wrap to 0x100 in 32 bits and
    // seem to fit. A section without raw data has nothing to copy, so its file pointer is not
    // examined in any of these tests.
    if (section.SizeOfRawData != 0 &&
        std::uint64_t{section.PointerToRawData} + section.SizeOfRawData > fileSize) {
      return Refuse(Refusal::SectionOutsideFile,
                    SectionLabel(section) + " file data " + Hex(section.PointerToRawData) + "+" +
                        Hex(section.SizeOfRawData) + " lies outside the file of " + Hex(fileSize) +
                        " bytes");
    }
    if (section.SizeOfRawData != 0 && section.PointerToRawData % headers.FileAlignment != 0) {
      return Refuse(Refusal::BadAlignment, SectionLabel(section) + " file data at " +
                                               Hex(section.PointerToRawData) +
                                               " is not on a file-alignment boundary");
    }
    if (section.SizeOfRawData != 0 && section.PointerToRawData < headers.SizeOfHeaders) {
      return Refuse(Refusal::SectionDataOverlapsHeaders,
                    SectionLabel(section) + " file data at " + Hex(section.PointerToRawData) +
                        " overlaps the headers (" + Hex(headers.SizeOfHeaders) + " bytes)");
    }
    if (section.VirtualAddress % headers.SectionAlignment != 0) {
      return Refuse(Refusal::BadAlignment, SectionLabel(section) + " at " +
                                               Hex(section.VirtualAddress) +
                                               " is not on a section-alignment boundary");
    }
    // Widened for the same reason as the file range. This bound on the memory range keeps the
    // section copy in LayOutImage within the image buffer.
    const std::uint64_t end = std::uint64_t{section.VirtualAddress} + section.Extent();
    if (end > headers.SizeOfImage) {
      return Refuse(Refusal::SectionOutsideImage,
                    SectionLabel(section) + " " + Hex(section.VirtualAddress) + "+" +
                        Hex(section.Extent()) + " lies outside the image of " +
                        Hex(headers.SizeOfImage) + " bytes");
    }
    if (section.VirtualAddress < previousEnd) {
      return Refuse(Refusal::SectionsOverlap, SectionLabel(section) + " at " +
                                                  Hex(section.VirtualAddress) +
                                                  " overlaps the headers or the section before it");
    }
    if ((section.Characteristics & SectionWrite) != 0 &&
        (section.Characteristics & SectionExecute) != 0) {
      return Refuse(Refusal::WritableAndExecutable,
                    SectionLabel(section) + " is both writable and executable");
    }
    if (const Result<> code = CheckCodeInFile(section); !code.Ok()) {
      return code;
    }
    // The end is kept without rounding up: the next section must start on an alignment boundary
    // anyway, so it cannot share an alignment unit with this one.
    previousEnd = end;
  }

  const std::uint32_t entry = headers.AddressOfEntryPoint;
  // Zero gets its own message because in PE it means that no entry point is given; the refusal
  // code is the same as for an address beyond the image.
  if (entry == 0) {
    return Refuse(Refusal::EntryOutsideImage, "image has no entry point");
  }
  if (entry >= headers.SizeOfImage) {
    return Refuse(Refusal::EntryOutsideImage, "entry point " + Hex(entry) +
                                                  " lies outside the image of " +
                                                  Hex(headers.SizeOfImage) + " bytes");
  }
  // Lying inside the image is not enough, since the address could still fall in the headers, in a
  // data section or in a gap between sections.
  bool entryInCode = false;
  for (const Section& section : headers.Sections) {
    if ((section.Characteristics & SectionExecute) != 0 && section.Contains(entry)) {
      entryInCode = true;
    }
  }
  if (!entryInCode) {
    return Refuse(Refusal::EntryNotInCode,
                  "entry point " + Hex(entry) + " is not inside an executable section");
  }

  // The size alone decides whether the directory is present; its address is not looked at.
  if (headers.Directories[DirectoryImport].Size != 0) {
    return Refuse(Refusal::HasImports,
                  "image has an import directory; a firmware image imports nothing");
  }
  const DataDirectory& relocations = headers.Directories[DirectoryBaseRelocation];
  // CollectRelocations walks the directory inside the placed image and depends on this bound. An
  // empty directory passes whatever its address is, because the walk then reads nothing.
  if (relocations.Size != 0 &&
      std::uint64_t{relocations.VirtualAddress} + relocations.Size > headers.SizeOfImage) {
    return Refuse(Refusal::RelocationsOutsideImage,
                  "relocation directory " + Hex(relocations.VirtualAddress) + "+" +
                      Hex(relocations.Size) + " lies outside the image of " +
                      Hex(headers.SizeOfImage) + " bytes");
  }
  return {};
}

namespace {

LoadError RefuseCertificates(Refusal code, const std::string& message) {
  return LoadError{code, "certificate table: " + message};
}

} // namespace

Result<> CheckCertificateTable(const std::uint8_t* bytes, std::size_t size,
                               const Headers& headers) {
  const DataDirectory& table = headers.Directories[DirectorySecurity];
  if (table.Size == 0) {
    return {};
  }
  const ByteView file(bytes, size);
  const std::uint64_t start = table.VirtualAddress;
  const std::uint64_t end = start + table.Size;
  const std::string where = Hex(start) + "+" + Hex(table.Size);
  if (!file.Has(start, table.Size)) {
    return RefuseCertificates(Refusal::CertificateTableOutsideFile,
                              where + " lies outside the file of " + Hex(size) + " bytes");
  }
  if (start < headers.SizeOfHeaders) {
    return RefuseCertificates(Refusal::CertificateTableOverlapsImage,
                              where + " overlaps the headers (" + Hex(headers.SizeOfHeaders) +
                                  " bytes)");
  }
  for (const Section& section : headers.Sections) {
    const std::uint64_t dataStart = section.PointerToRawData;
    const std::uint64_t dataEnd = dataStart + section.SizeOfRawData;
    if (section.SizeOfRawData != 0 && start < dataEnd && dataStart < end) {
      return RefuseCertificates(Refusal::CertificateTableOverlapsImage,
                                where + " overlaps the file data of " + SectionLabel(section) +
                                    " (" + Hex(dataStart) + "+" + Hex(section.SizeOfRawData) + ")");
    }
  }
  if (end != size) {
    return RefuseCertificates(Refusal::BadCertificateTable,
                              where + " ends " + Hex(size - end) +
                                  " bytes before the end of the file; bytes after it would be "
                                  "neither loaded nor signed");
  }
  if (start % CertificateAlignment != 0) {
    return RefuseCertificates(Refusal::BadCertificateTable,
                              where + " does not start on an 8-byte boundary of the file");
  }
  for (std::uint64_t entry = start; entry < end;) {
    if (end - entry < CertificateHeaderSize) {
      return RefuseCertificates(Refusal::BadCertificateTable,
                                Hex(end - entry) + " bytes at " + Hex(entry) +
                                    " are too few for an entry's 8-byte header");
    }
    const std::uint32_t length = file.U32(entry);
    const std::uint16_t revision = file.U16(entry + CertificateRevisionField);
    if (length < CertificateHeaderSize || length > end - entry) {
      return RefuseCertificates(Refusal::BadCertificateTable,
                                "entry at " + Hex(entry) + " has length " + Hex(length) +
                                    ", which does not fit between its header and the table's "
                                    "end " +
                                    Hex(end));
    }
    if (revision != CertificateRevision1 && revision != CertificateRevision2) {
      return RefuseCertificates(Refusal::BadCertificateTable,
                                "entry at " + Hex(entry) + " has revision " + Hex(revision) +
                                    ", not 1.0 (0x100) or 2.0 (0x200)");
    }
    entry += (std::uint64_t{length} + CertificateAlignment - 1) / CertificateAlignment *
             CertificateAlignment;
  }
  return {};
}

namespace {

// Reads every relocation block of the placed, not yet patched image and
// collects the DIR64 targets, refusing the whole directory at its first
// fault. Every block and target is checked against the image size.
Result<> CollectRelocations(const Headers& headers, const std::uint8_t* image,
                            std::vector<std::uint32_t>& targets) {
  const DataDirectory& directory = headers.Directories[DirectoryBaseRelocation];
  const ByteView view(image, headers.SizeOfImage);
  const std::uint64_t directoryEnd = std::uint64_t{directory.VirtualAddress} + directory.Size;
  std::uint64_t offset = 0;
  while (offset < directory.Size) {
    const std::uint64_t block = std::uint64_t{directory.VirtualAddress} + offset;
    // The loop condition keeps offset below the directory size, so the subtraction cannot
    // underflow. One to seven leftover bytes cannot hold a block header and are refused rather
    // than ignored.
    if (directory.Size - offset < RelocationBlockHeaderSize) {
      return Refuse(Refusal::BadRelocationBlock, "relocation block header at " + Hex(block) +
                                                     " runs past the relocation directory");
    }
    const std::uint32_t pageRva = view.U32(block);
    const std::uint32_t blockSize = view.U32(block + RelocationBlockSizeField);
    // The lower limit also guarantees progress: a block size of 0 would leave offset unchanged and
    // the loop would never end. The upper limit makes the last block finish exactly at the end of
    // the directory or before it.
    if (blockSize < RelocationBlockHeaderSize || blockSize > directory.Size - offset ||
        blockSize % RelocationEntrySize != 0) {
      return Refuse(Refusal::BadRelocationBlock,
                    "relocation block at " + Hex(block) + " has size " + Hex(blockSize) +
                        ", which does not fit the relocation directory");
    }
    if (const Result<> page = CheckRelocationPage(headers, block, pageRva); !page.Ok()) {
      return page;
    }
    for (std::uint64_t at = RelocationBlockHeaderSize; at < blockSize; at += RelocationEntrySize) {
      // The top four bits hold the type and the low twelve the offset in the page. Entry 0xA010 in
      // a block for page 0x3000 is type 10, DIR64, with target 0x3010.
      const std::uint16_t entry = view.U16(block + at);
      const std::uint16_t type = entry >> 12;
      const std::uint64_t target = std::uint64_t{pageRva} + (entry & 0xFFF);
      // Absolute entries are padding that patches nothing, so they are skipped before the type and
      // range tests could refuse them.
      if (type == RelocationAbsolute) {
        continue;
      }
      if (type != RelocationDir64) {
        return Refuse(Refusal::UnsupportedRelocation, "relocation type " + std::to_string(type) +
                                                          " at " + Hex(target) +
                                                          " is not supported (only DIR64)");
      }
      // All eight bytes must fit, not just the first. In an image of 0x5000 bytes, target 0x4FF8
      // is the last one accepted.
      if (!view.Has(target, Dir64Size)) {
        return Refuse(Refusal::RelocationOutsideImage, "relocation target " + Hex(target) +
                                                           " lies outside the image of " +
                                                           Hex(headers.SizeOfImage) + " bytes");
      }
      // Tests whether two half-open ranges overlap. With a directory at 0x4000, a target at 0x3FF8
      // ends exactly where the directory begins and passes, while 0x3FF9 reaches one byte into it
      // and is refused.
      if (target < directoryEnd && target + Dir64Size > directory.VirtualAddress) {
        return Refuse(Refusal::RelocationPatchesRelocations,
                      "relocation target " + Hex(target) +
                          " lies inside the relocation directory " + Hex(directory.VirtualAddress) +
                          "+" + Hex(directory.Size));
      }
      // The cast loses nothing, since the target was just shown to lie below the 32-bit
      // SizeOfImage.
      targets.push_back(static_cast<std::uint32_t>(target));
    }
    offset += blockSize;
  }
  return {};
}

// Checks nothing itself: targets must come from a successful CollectRelocations over the same
// image. The values are copied out and back because a target need not be 8-byte aligned, and they
// are read in host byte order, which has to be little-endian to match the image.
void ApplyRelocations(const std::vector<std::uint32_t>& targets, std::uint8_t* image,
                      std::uint64_t delta) {
  for (const std::uint32_t target : targets) {
    std::uint64_t value;
    std::memcpy(&value, image + target, sizeof value);
    value += delta;
    std::memcpy(image + target, &value, sizeof value);
  }
}

} // namespace

Result<> LayOutImage(const std::uint8_t* bytes, std::size_t size, const Headers& headers,
                     std::uint8_t* image, std::uint64_t loadAddress) {
  // Re-check what the copies below rely on, so that a caller that skipped
  // CheckHeaders still gets a refusal rather than an out-of-bounds copy.
  const Result<> checked = CheckHeaders(headers, size);
  if (!checked.Ok()) {
    return checked;
  }
  if (const Result<> certificates = CheckCertificateTable(bytes, size, headers);
      !certificates.Ok()) {
    return certificates;
  }
  std::memset(image, 0, headers.SizeOfImage);
  std::memcpy(image, bytes, headers.SizeOfHeaders);
  for (const Section& section : headers.Sections) {
    if (section.SizeOfRawData != 0 && section.FileBytes() != 0) {
      std::memcpy(image + section.VirtualAddress, bytes + section.PointerToRawData,
                  section.FileBytes());
    }
  }
  std::vector<std::uint32_t> targets;
  const Result<> relocations = CollectRelocations(headers, image, targets);
  if (!relocations.Ok()) {
    return relocations;
  }
  const std::uint64_t delta = loadAddress - headers.ImageBase;
  if (delta == 0) {
    return {};
  }
  // Without IMAGE_FILE_RELOCS_STRIPPED, an empty relocation directory means
  // the image holds no absolute address and runs wherever it is placed.
  if ((headers.Characteristics & FileRelocsStripped) != 0) {
    return Refuse(Refusal::NotRelocatable, "image had its base relocations stripped and cannot "
                                           "move from its preferred base " +
                                               Hex(headers.ImageBase));
  }
  ApplyRelocations(targets, image, delta);
  return {};
}

// Answers only whether the file would load: the image built here is released on return and just
// the status is passed on.
Result<> ValidateAndLayOut(const std::uint8_t* bytes, std::size_t size) {
  const Result<Headers> read = ReadHeaders(bytes, size);
  if (!read.Ok()) {
    return read.Error();
  }
  const Headers& headers = read.Value();
  // LayOutImage repeats this check, but it has to run here as well, before SizeOfImage sets the
  // size of the allocation below.
  if (Result<> checked = CheckHeaders(headers, size); !checked.Ok()) {
    return checked;
  }
  // Not zeroed here: the lay-out zeroes the image itself.
  const std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[headers.SizeOfImage]);
  // A load address away from the preferred base, so that relocations apply.
  return LayOutImage(bytes, size, headers, image.get(), headers.ImageBase + 0x10000000);
}

} // namespace peimage
