// Device paths for host C++ programs: UTF-8 text to device-path bytes and
// back, and the EFI_LOAD_OPTION data of Boot#### and Driver#### variables.
//
// Every function returns its result or an Error that says what is wrong with
// the input and where: the node's name, the character in the text or the
// byte offset in the binary input. None throws (host memory running out is
// an OutOfMemory error too), and all of them may be called from several
// threads at once. Binary device paths are the UEFI packed form: nodes of a
// 4-byte header (Type, SubType, little-endian Length) and their data, ended
// by the end-of-path node 7f ff 04 00.
#pragma once

#if __cplusplus < 202002L
#error "qev/DevicePath.hpp needs C++20"
#endif

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qev/Result.hpp"

namespace qev {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The project version, "major.minor.patch".
const char* Version() noexcept;

enum class ErrorCode {
  // UTF-8 input.
  InvalidUtf8,  // a byte sequence that is not UTF-8
  NulCharacter, // U+0000
  // Device-path text.
  EmptyNode,               // nothing where a node must be ("A//B", "A/")
  UnknownNodeName,         // Name( with a name no node has
  MissingCloseParenthesis, // Name( without its ")"
  TextAfterNode,           // something other than "/", "," or the end after ")"
  NodeNotBuilt,            // the node would be longer than 65,535 bytes
  DnsWithoutAddress,       // Dns() names no server
  EndOfPathInText,         // an end-of-path node written in the text
  // Binary device paths.
  NodeTooShort,    // a node's Length is below 4
  NodeBeyondInput, // a node runs past the end of the input
  MissingEnd,      // the input ends without an end-of-path node
  BytesAfterEnd,   // bytes follow the end-of-path node (or the single node)
  // EFI_LOAD_OPTION data.
  OptionTruncated,         // shorter than Attributes and FilePathListLength
  DescriptionUnended,      // the Description has no zero character
  FilePathListBeyondInput, // FilePathListLength runs past the end of the data
  NoFilePath,              // a load option to encode has no file path
  FilePathListTooLong,     // the file paths pass the 65,535 bytes of FilePathListLength
  // Hexadecimal text.
  InvalidHexDigit,  // a character that is neither a hexadecimal digit nor white space
  OddHexDigitCount, // the digits do not pair up into bytes
  // Variable files and directories (qev/VariableFiles.hpp).
  VariableFileTooShort, // fewer bytes than the 4-byte attribute word
  NotVariableFile,      // a symbolic link, a directory, a device, or too large to be one
  InvalidVariableName,  // an empty name, or one holding "/" or a zero byte
  VariableExists,       // a variable to create is there already
  DamagedVariableFile,  // U-Boot's variable file is not whole and sound (Byte: where)
  VariableRefused, // the store cannot hold the variable (U-Boot's file: a volatile one, PK, KEK)
  // Boot entries (qev/BootEntries.hpp).
  BootEntryRefused, // a check before any write refused the change (an entry exists, a number names
                    // none, ...)
  DiskUnreadable,   // the disk, its partition table or its sysfs path does not give the path asked
                    // for
  PathTextRefused,  // a path text the strict check refuses
  SystemError,      // the system refused an open, read, write, rename, lock or listing
  // Any conversion.
  OutOfMemory,
};

struct Error {
  ErrorCode Code = ErrorCode::OutOfMemory;
  // One line saying what is wrong and where, as the devpath tool prints it:
  //   unknown node name "Pcie" at character 14
  //   node runs past the end of the input at byte 6
  std::string Message;
  // The node at fault in a text: its name, or a file-path node's whole text.
  // Empty when the fault is not in a named node.
  std::string Node;
  // Text input: the 1-based number of the character at fault.
  std::optional<std::size_t> Character;
  // Binary input: the 0-based offset of the byte at fault. Text input: the
  // 0-based offset in the UTF-8 text of the first byte of that character.
  std::optional<std::size_t> Byte;
};

// Result<T> (qev/Result.hpp) is the value of a successful conversion, or its
// Error; Value() of a failed one aborts with the error's message.

struct FormatOptions {
  // Shorter display texts of AcpiEx, Ata, IPv4, IPv6, CDROM and BBS nodes,
  // which need not parse back to the same bytes.
  bool DisplayOnly = false;
  // Short names (VenPcAnsi, VenUtf8, ...) for well-known messaging vendor nodes.
  bool Shortcuts = false;
  // Every text on one line: a node whose text would hold a control character
  // (a line feed in a Uri, say) or a lone UTF-16 surrogate is written in the
  // generic form, Msg(24,...) or MediaPath(4,...), which parses back to the
  // same bytes.
  bool OneLine = false;
  // Added to every byte offset an error reports, in Byte and in the message:
  // for bytes cut out of a larger input, so the offset counts in that input.
  std::size_t ErrorOffsetBase = 0;
};

struct ParseOptions {
  // Also read the spellings that boot-entry listings print: File(PATH) as the
  // file-path node PATH and FvVol(GUID) as Fv(GUID), as devpath parse and
  // boot create read them. Errors and problems still name the characters of
  // the text as written.
  bool ListingSpellings = false;
};

// Device-path text ("PciRoot(0x0)/Pci(0x1F,0x2)") to its bytes: the nodes, an
// end-of-instance node after every instance but the last, and the
// end-of-path node.
Result<Bytes> ParsePath(std::string_view text, ParseOptions options = {}) noexcept;

// The text of one node (Name(arguments), or a file path) to that node alone,
// without an end node.
Result<Bytes> ParseNode(std::string_view text, ParseOptions options = {}) noexcept;

// A problem the strict check finds in a text: something the parser reads
// other than it says (a number too large for its field, a keyword that is
// none of the node's, a malformed GUID or address, an argument too many, ...).
struct TextProblem {
  // One line, as devpath parse --strict prints it:
  //   Pci argument 1 "0x100" at character 5: does not fit 8 bits; keeps the low 8 bits: 0x00
  std::string Message;
  // The node's name in the text (a file-path node's whole text).
  std::string Node;
  // The 1-based number of the character at fault, and the 0-based offset in
  // the UTF-8 text of its first byte.
  std::size_t Character = 0;
  std::size_t Byte = 0;
  // A warning of a text that parses as written but is seldom meant so (a
  // file path split by "/", or ending in "\"); it does not refuse the text.
  bool Warning = false;
};

// The strict check of a text as ParsePath (CheckNodeText: ParseNode) reads
// it: the problems in text order, none when the text means what it says. A
// text the parser refuses has at least one. At most 100 are described; a
// last TextProblem then says "and N more problems not shown" (Character 0).
// The only Error is text that is not UTF-8 without U+0000 (or memory running
// out).
Result<std::vector<TextProblem>> CheckPathText(std::string_view text,
                                               ParseOptions options = {}) noexcept;
Result<std::vector<TextProblem>> CheckNodeText(std::string_view text,
                                               ParseOptions options = {}) noexcept;

// A whole binary device path, up to and including its end-of-path node, to
// text. Bytes after the end-of-path node are an error.
Result<std::string> FormatPath(ByteView path, FormatOptions options = {}) noexcept;

// One binary node to text; bytes after the node are an error.
Result<std::string> FormatNode(ByteView node, FormatOptions options = {}) noexcept;

// Load option attribute bits.
inline constexpr std::uint32_t LoadOptionActive = 0x00000001;
inline constexpr std::uint32_t LoadOptionForceReconnect = 0x00000002;
inline constexpr std::uint32_t LoadOptionHidden = 0x00000008;
inline constexpr std::uint32_t LoadOptionCategoryApp = 0x00000100;

// The fields of an EFI_LOAD_OPTION.
struct LoadOption {
  std::uint32_t Attributes = LoadOptionActive;
  std::string Description; // UTF-8
  // The FilePathList: binary device paths, each ending in an end-of-path
  // node; the first is the device the option loads.
  std::vector<Bytes> FilePaths;
  Bytes OptionalData;

  bool operator==(const LoadOption&) const = default;
};

// Reads EFI_LOAD_OPTION data. Every field is checked against the data;
// errors carry the byte offset in the data.
Result<LoadOption> DecodeLoadOption(ByteView data) noexcept;

// Writes the EFI_LOAD_OPTION data of option. Refuses a description that is not
// UTF-8 without U+0000 (Character and Byte are positions in the description),
// no file path, a file path that is not
// one well-formed device path (Byte is the offset in that path; the message
// names the path) and file paths longer than 65,535 bytes together.
Result<Bytes> EncodeLoadOption(const LoadOption& option) noexcept;

// A UTF-8 text as load-option OptionalData in UCS-2: little-endian code
// units without a terminating zero, the form a Linux kernel's EFI stub reads
// its command line in (devpath boot create --optional-data). A character
// above U+FFFF becomes a surrogate pair. Refuses text that is not UTF-8
// without U+0000.
Result<Bytes> EncodeUcs2Text(std::string_view utf8) noexcept;

// How load-option OptionalData reads: as text only where it is text a person
// wrote, otherwise as bytes (the rule devpath boot list and format
// --load-option show it by). Text is
//   - UCS-2 (a kernel command line, a shell's arguments) or printable ASCII,
//     with at most one zero character after it, or
//   - such a text of four characters or more, a zero character, then binary
//     bytes (Windows' "WINDOWS" and its boot configuration reference).
// UCS-2 text has only printable characters, none that reorder or hide text,
// no surrogate, and at least half of them in Latin-1, so that bytes which
// happen to pair into CJK characters are not taken for text. ASCII is tried
// first.
enum class OptionalDataKind { Binary, Ucs2, Ascii };

struct OptionalDataText {
  OptionalDataKind Kind = OptionalDataKind::Binary;
  std::string Text; // UTF-8, without its zero; empty for Binary
  bool TrailingZero = false;
  // How many bytes of the data the text and its zero take; the rest are
  // binary. 0 for Binary.
  std::size_t TextSize = 0;

  bool operator==(const OptionalDataText&) const = default;
};

// The only Error is memory running out.
Result<OptionalDataText> ClassifyOptionalData(ByteView data) noexcept;

// Bytes as devpath prints them: two lower-case hexadecimal digits a byte, no
// separators ("7fff0400").
Result<std::string> BytesToHex(ByteView bytes) noexcept;

// Hexadecimal text as devpath reads it: digits of either case, space, tab,
// CR and LF ignored. Refuses any other character (Character and Byte name it)
// and an odd number of digits.
Result<Bytes> HexToBytes(std::string_view text) noexcept;

// EFI_LOAD_OPTION data as the lines devpath format --load-option prints,
// each ended by a line feed:
//   Attributes: 0x00000001 ACTIVE CATEGORY_BOOT
//   Description: <text>
//   FilePath[0]: <device path text>
//   OptionalData: <n> bytes
Result<std::string> FormatLoadOption(ByteView data, FormatOptions options = {}) noexcept;

} // namespace qev
