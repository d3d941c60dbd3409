// devpath boot list: the load options, their order and the boot variables,
// as one line an entry with remarks below it, or as one JSON object.
#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/OptionalDataText.h"
#include "host/TextCodec.h"
#include "tools/devpath/boot/BootCommand.h"
#include "tools/devpath/boot/LoadOptionData.h"

namespace devpath_boot {

namespace {

// The Timeout value that NumberVariableText words as an endless wait instead of a count of
// seconds.
constexpr std::uint16_t TimeoutWait = 0xFFFF;

// A UINT16 variable (BootCurrent, BootNext, Timeout).
struct NumberVariable {
  const char* Name;
  // Value and Error are both empty when the variable does not exist. That is no failure: the text
  // listing leaves the line out and the JSON says null.
  std::optional<std::uint16_t> Value;
  std::string Error;
};

// One of four states: missing, unreadable (ReadError set), read but not decoded, or Ok. Data and
// Decoded are filled only in the last two, so the printers test Missing and ReadError before they
// use them.
struct ListedEntry {
  std::uint16_t Number = 0;
  bool Missing = false;
  std::string ReadError;
  std::vector<std::uint8_t> Data;
  DecodedLoadOption Decoded;
  bool Ok() const { return !Missing && ReadError.empty() && Decoded.Ok; }
};

struct Listing {
  // Points at the caller's kind and does not own it; in RunBootList that object outlives the
  // listing.
  const OptionKind* Kind = nullptr;
  std::vector<NumberVariable> Numbers; // Boot options only
  // Keeps an order variable that is absent apart from one that holds no numbers: the JSON has null
  // for the first and [] for the second.
  bool OrderPresent = false;
  // As stored, duplicates included; only the entries listed are reduced to one for each number.
  std::vector<std::uint16_t> Order;
  std::string OrderError;
  std::string ListError;
  std::vector<ListedEntry> Entries;
  std::vector<std::uint16_t> Present; // numbers with an entry variable
  // Counts variables that exist but could not be read or decoded. Missing entries are left out,
  // and any count above zero makes the command fail after the listing is printed.
  int Failures = 0;
};

std::string SpacedHex(const std::vector<std::uint8_t>& bytes) {
  return host::BytesToSpacedHex(bytes.data(), bytes.size());
}

NumberVariable ReadNumberVariable(const VariableStore& directory, const char* name) {
  NumberVariable result{name, std::nullopt, {}};
  // Read gives no variable and no error text when the variable is absent, so the result then stays
  // empty in both fields.
  const std::optional<Variable> variable = directory.Read(name, &result.Error);
  if (variable && variable->Data.size() != 2) {
    result.Error =
        host::ByteCountText(variable->Data.size()) + ", expected 2: " + SpacedHex(variable->Data);
  } else if (variable) {
    // The value is little-endian: the bytes 0a 00 give 10, and 00 01 give 256.
    result.Value = static_cast<std::uint16_t>(variable->Data[0] | (variable->Data[1] << 8));
  }
  return result;
}

ListedEntry ReadEntry(const VariableStore& directory, const OptionKind& kind,
                      std::uint16_t number) {
  ListedEntry entry;
  entry.Number = number;
  const std::optional<Variable> variable =
      directory.Read(OptionName(kind, number), &entry.ReadError);
  if (!variable) {
    // No variable and no error text means that it does not exist; with an error text it exists or
    // may exist but could not be read, which is not called missing.
    entry.Missing = entry.ReadError.empty();
    return entry;
  }
  // The raw bytes are kept even if decoding fails, because both output forms then show them in
  // hex.
  entry.Data = variable->Data;
  entry.Decoded = DecodeLoadOption(entry.Data);
  return entry;
}

Listing ReadListing(const VariableStore& directory, const OptionKind& kind, bool boot) {
  Listing listing;
  listing.Kind = &kind;
  if (boot) {
    for (const char* name : {"BootCurrent", "BootNext", "Timeout"}) {
      listing.Numbers.push_back(ReadNumberVariable(directory, name));
      listing.Failures += listing.Numbers.back().Error.empty() ? 0 : 1;
    }
  }
  // When the order cannot be read, Order stays empty and the entries below come from the variables
  // present alone, so one bad variable does not hide the rest.
  const ReadResult<Order> order = ReadOrder(directory, kind);
  if (order) {
    listing.OrderPresent = order.Value().Present;
    listing.Order = order.Value().Numbers;
  } else {
    ++listing.Failures;
    const ReadError& error = order.Error();
    listing.OrderError = error.Message + (error.Data.empty() ? "" : ": " + SpacedHex(error.Data));
  }
  // A directory that cannot be listed is said apart, not counted as a
  // variable that does not decode.
  const ReadResult<std::vector<std::uint16_t>> numbers = OptionNumbers(directory, kind);
  if (numbers) {
    listing.Present = numbers.Value();
  } else {
    listing.ListError = numbers.Error().Message;
  }
  const std::vector<std::uint16_t>& present = listing.Present;
  // Numbers in the order come first, in that order, then those present but not named in it. With
  // the order 0001,0000,0001 and the variables 0000, 0001 and 0002, this gives 0001, 0000, 0002.
  std::vector<std::uint16_t> shown;
  for (const std::uint16_t number : listing.Order) {
    if (std::find(shown.begin(), shown.end(), number) == shown.end()) {
      shown.push_back(number);
    }
  }
  for (const std::uint16_t number : present) {
    if (std::find(shown.begin(), shown.end(), number) == shown.end()) {
      shown.push_back(number);
    }
  }
  for (const std::uint16_t number : shown) {
    listing.Entries.push_back(ReadEntry(directory, kind, number));
    // The reference is good for this pass only: the next push_back may move the elements.
    const ListedEntry& entry = listing.Entries.back();
    listing.Failures += entry.Ok() || entry.Missing ? 0 : 1;
  }
  return listing;
}

// Text of a description or path on one line, by the escaping rule of
// host::IsEscapedCharacter; in a description also the backslash (as "\\\\")
// and a leading "[", which starts the tool's own remarks.
std::string EscapeLine(const std::string& text, bool description) {
  if (!description) {
    return host::EscapeForMessage(text, std::string::npos);
  }
  // Only a bracket at the very start could pass for a remark. "[hidden] A" becomes "\x5bhidden]
  // A"; the substr below skips the bracket so that it does not appear twice.
  const bool bracket = !text.empty() && text[0] == '[';
  return (bracket ? "\\x5b" : "") + host::EscapeUntrustedText(text.substr(bracket ? 1 : 0));
}

struct AttributeWord {
  std::uint32_t Bit;
  const char* Word;
};

// A row here gives its bit a word and also takes it out of the "other attributes" remark. The
// active bit and the category are not listed because they are shown in their own way.
constexpr AttributeWord AttributeWords[] = {
    {OptionHidden, "hidden"},
    {OptionForceReconnect, "force-reconnect"},
};

std::string CategoryName(std::uint32_t attributes) {
  // Masked but not shifted, so the hex value of an unknown category reads as it stands within the
  // attributes.
  const std::uint32_t category = attributes & OptionCategoryMask;
  if (category == 0) {
    return "boot";
  }
  if (category == OptionCategoryApp) {
    return "app";
  }
  std::ostringstream text;
  text << "category 0x" << std::hex << category;
  return text.str();
}

// " [hidden, app] " style remarks, or " ".
std::string AttributeRemarks(std::uint32_t attributes) {
  std::vector<std::string> words;
  // The active bit counts as known without a word, since PrintEntryText shows it as "*" before the
  // remarks.
  std::uint32_t known = OptionActive | OptionCategoryMask;
  for (const AttributeWord& word : AttributeWords) {
    known |= word.Bit;
    if ((attributes & word.Bit) != 0) {
      words.emplace_back(word.Word);
    }
  }
  if ((attributes & OptionCategoryMask) != 0) {
    words.push_back(CategoryName(attributes));
  }
  // Bits that have no name are still shown, so no attribute that is set goes unmentioned.
  if ((attributes & ~known) != 0) {
    std::ostringstream text;
    text << "other attributes 0x" << std::hex << (attributes & ~known);
    words.push_back(text.str());
  }
  // Starts with the space that follows the active mark. The words "hidden" and "app" build up as "
  // [hidden" and then " [hidden, app] "; with no words the single space remains and the
  // description follows it directly.
  std::string remarks = " ";
  for (size_t i = 0; i < words.size(); ++i) {
    remarks += (i == 0 ? "[" : ", ") + words[i] + (i + 1 == words.size() ? "] " : "");
  }
  return remarks;
}

std::string EntryError(const ListedEntry& entry) {
  if (!entry.ReadError.empty()) {
    return entry.ReadError;
  }
  return entry.Decoded.Error + ", at byte " + std::to_string(entry.Decoded.ErrorOffset) +
         " of the load option";
}

void PrintEntryText(const Listing& listing, const ListedEntry& entry) {
  const std::string name = OptionName(*listing.Kind, entry.Number);
  const DecodedLoadOption& option = entry.Decoded;
  if (entry.Missing) {
    std::cout << name << "  [missing: named in " << listing.Kind->OrderName << ", no " << name
              << " variable]\n";
    return;
  }
  // HasAttributes is tested on its own, not Ok(), so an entry whose decoding failed after its
  // attributes still shows whether it is active.
  const bool active = option.HasAttributes && (option.Attributes & OptionActive) != 0;
  std::cout << name << (active ? "*" : " ");
  if (!entry.ReadError.empty()) {
    std::cout << " [error: " << PrintableMessage(entry.ReadError) << "]\n";
    return;
  }
  // Missing and unreadable entries have returned by now, so this is a decoding failure: Data is
  // filled, and the description is added if decoding got that far.
  if (!entry.Ok()) {
    std::cout << " [error: " << EntryError(entry) << "]"
              << (option.HasDescription ? " " + EscapeLine(option.Description, true) : "") << "\n"
              << "    data, " << host::ByteCountText(entry.Data.size()) << ": "
              << SpacedHex(entry.Data) << "\n";
    return;
  }
  // The first device path shares the line with the description, after a tab. An option without
  // paths still gets the tab.
  std::cout << AttributeRemarks(option.Attributes) << EscapeLine(option.Description, true) << "\t"
            << (option.PathTexts.empty() ? "" : EscapeLine(option.PathTexts[0], false)) << "\n";
  // Starts at the second path, and i + 1 numbers it from one, so the first line printed here says
  // "device path 2".
  for (size_t i = 1; i < option.PathTexts.size(); ++i) {
    std::cout << "    device path " << i + 1 << ": " << EscapeLine(option.PathTexts[i], false)
              << "\n";
  }
  if (!option.OptionalData.empty()) {
    std::cout << "    "
              << "optional data, " << host::DescribeOptionalData(option.OptionalData) << "\n";
  }
}

// The value of BootCurrent, BootNext or Timeout; an entry number that names
// no entry (present false) is marked as missing.
std::string NumberVariableText(const NumberVariable& variable, const OptionKind& kind,
                               bool present) {
  // Past this test Value is dereferenced without a check, so a caller must not pass a variable
  // that has neither a value nor an error; PrintText skips those.
  if (!variable.Error.empty()) {
    return "[error: " + variable.Error + "]";
  }
  // Name is a plain C string, and comparing it with == directly would compare addresses. The
  // string_view compares the characters.
  if (std::string_view(variable.Name) != "Timeout") {
    return OptionNumberText(*variable.Value) +
           (present ? "" : "  [missing: no " + OptionName(kind, *variable.Value) + " variable]");
  }
  if (*variable.Value == TimeoutWait) {
    return "65535 (wait indefinitely)";
  }
  return std::to_string(*variable.Value) + (*variable.Value == 1 ? " second" : " seconds");
}

// True when BootCurrent or BootNext holds a number with no entry variable.
bool NamesMissingEntry(const Listing& listing, const NumberVariable& variable) {
  // Timeout is ruled out because its value is a number of seconds, which must not be looked up
  // among the entry numbers.
  return variable.Value && std::string_view(variable.Name) != "Timeout" &&
         std::find(listing.Present.begin(), listing.Present.end(), *variable.Value) ==
             listing.Present.end();
}

void PrintText(const Listing& listing) {
  for (const NumberVariable& variable : listing.Numbers) {
    if (variable.Value || !variable.Error.empty()) {
      std::cout << variable.Name << ": "
                << NumberVariableText(variable, *listing.Kind,
                                      !NamesMissingEntry(listing, variable))
                << "\n";
    }
  }
  if (!listing.OrderError.empty()) {
    // The message is expected to open with the order's name and ": ", which was just printed and
    // is cut off here: 9 + 2 = 11 characters for BootOrder. The wording in ReadOrder and this cut
    // have to change together, since substr throws when the text is shorter than the cut.
    std::cout << listing.Kind->OrderName << ": [error: "
              << listing.OrderError.substr(std::string(listing.Kind->OrderName).size() + 2)
              << "]\n";
  } else if (listing.OrderPresent) {
    std::cout << listing.Kind->OrderName << ": " << OrderText(listing.Order) << "\n";
  }
  for (const ListedEntry& entry : listing.Entries) {
    PrintEntryText(listing, entry);
  }
}

std::string JsonUnitEscape(std::uint32_t unit) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) {
    out += hex[(unit >> shift) & 0xF];
  }
  return out;
}

// A JSON string; the characters of host::IsEscapedCharacter as \uNNNN (a
// pair above U+FFFF), so that none reaches a terminal raw and every one comes
// back from the JSON.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  size_t index = 0;
  while (index < text.size()) {
    const size_t start = index;
    std::uint32_t c;
    // A bad sequence costs one replacement character and one byte. Setting the index to start + 1
    // guarantees progress and lets a good character right after the bad byte still be read.
    if (!host::NextUtf8Character(text, &index, &c)) {
      out += "\\ufffd";
      index = start + 1;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (host::IsEscapedCharacter(c) && c > 0xFFFF) {
      out += JsonUnitEscape(0xD800 + ((c - 0x10000) >> 10)) +
             JsonUnitEscape(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else if (host::IsEscapedCharacter(c)) {
      out += JsonUnitEscape(c);
    } else {
      out.append(text, start, index - start);
    }
  }
  return out + "\"";
}

std::string JsonStringArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    out += (i == 0 ? "" : ", ") + JsonString(items[i]);
  }
  return out + "]";
}

// The data's bytes, and where it reads as text, the text, its encoding and
// the binary bytes after it (trailing_hex, null when there are none).
std::string JsonOptionalData(const std::vector<std::uint8_t>& data) {
  const host::OptionalDataText text = host::ClassifyOptionalData(data);
  const bool bytes = text.Encoding == host::OptionalDataText::Bytes;
  // These are finished pieces of JSON with their own quotes, because null must appear without any;
  // they are not passed through JsonString.
  const char* encoding = bytes                                           ? "null"
                         : text.Encoding == host::OptionalDataText::Ucs2 ? "\"ucs2\""
                                                                         : "\"ascii\"";
  // TextSize counts the bytes of data that the text takes up. With 10 bytes and a TextSize of 8,
  // trailing_hex holds the last two.
  const bool trailing = !bytes && text.TextSize < data.size();
  return "{\"size\": " + std::to_string(data.size()) +
         ", \"hex\": " + JsonString(host::BytesToHex(data.data(), data.size())) +
         ", \"text\": " + (bytes ? "null" : JsonString(text.Text)) + ", \"encoding\": " + encoding +
         ", \"trailing_hex\": " +
         (trailing ? JsonString(
                         host::BytesToHex(data.data() + text.TextSize, data.size() - text.TextSize))
                   : "null") +
         "}";
}

std::string JsonBool(bool value) {
  return value ? "true" : "false";
}

// Each entry has the same keys whatever its state, with null or an empty array where nothing was
// decoded, so a reader need not test for them. The exception is data_hex, which only entries with
// an error carry.
void PrintJsonEntry(const Listing& listing, const ListedEntry& entry) {
  const DecodedLoadOption& option = entry.Decoded;
  const std::string number = OptionNumberText(entry.Number);
  std::cout << "    {\"name\": " << JsonString(OptionName(*listing.Kind, entry.Number))
            << ", \"number\": " << JsonString(number);
  if (option.HasAttributes) {
    std::cout << ", \"attributes\": " << option.Attributes
              << ", \"active\": " << JsonBool((option.Attributes & OptionActive) != 0)
              << ", \"hidden\": " << JsonBool((option.Attributes & OptionHidden) != 0)
              << ", \"category\": " << JsonString(CategoryName(option.Attributes));
  } else {
    std::cout << ", \"attributes\": null, \"active\": null, \"hidden\": null, \"category\": null";
  }
  if (entry.Ok()) {
    std::vector<std::string> hex;
    for (const std::vector<std::uint8_t>& path : option.PathBytes) {
      hex.push_back(host::BytesToHex(path.data(), path.size()));
    }
    std::cout << ", \"description\": " << JsonString(option.Description)
              << ", \"paths\": " << JsonStringArray(option.PathTexts)
              << ", \"paths_hex\": " << JsonStringArray(hex)
              << ", \"optional_data\": " << JsonOptionalData(option.OptionalData)
              << ", \"error\": null}";
    return;
  }
  // The error is an object, opened here. Each of the three branches below closes it after its
  // offset, and the brace at the very end closes the entry.
  std::cout
      << ", \"description\": " << (option.HasDescription ? JsonString(option.Description) : "null")
      << ", \"paths\": [], \"paths_hex\": [], \"optional_data\": null, \"error\": {\"message\": ";
  if (entry.Missing) {
    std::cout << JsonString("missing: named in " + std::string(listing.Kind->OrderName) + ", no " +
                            OptionName(*listing.Kind, entry.Number) + " variable")
              << ", \"offset\": null}";
  } else if (!entry.ReadError.empty()) {
    std::cout << JsonString(entry.ReadError) << ", \"offset\": null}";
  } else {
    std::cout << JsonString(option.Error) << ", \"offset\": " << option.ErrorOffset << "}";
  }
  // Hex appears only where bytes were read but did not decode. For a missing or unreadable entry
  // there are none, and null keeps that apart from a variable with empty data.
  std::cout << ", \"data_hex\": "
            << (entry.Missing || !entry.ReadError.empty()
                    ? "null"
                    : JsonString(host::BytesToHex(entry.Data.data(), entry.Data.size())))
            << "}";
}

void PrintJson(const Listing& listing) {
  std::vector<std::string> errors;
  std::vector<std::string> missing; // BootCurrent, BootNext naming no entry
  std::cout << "{\n";
  for (const NumberVariable& variable : listing.Numbers) {
    std::cout << "  \"" << variable.Name << "\": ";
    // Null stands both for an absent variable and for one with an error; the errors array tells
    // them apart.
    if (!variable.Value) {
      std::cout << "null";
    } else if (std::string_view(variable.Name) == "Timeout") {
      // Timeout is a JSON number, while entry numbers are strings in the same form as the "number"
      // of an entry, so the two can be matched.
      std::cout << *variable.Value;
    } else {
      std::cout << JsonString(OptionNumberText(*variable.Value));
    }
    std::cout << ",\n";
    if (!variable.Error.empty()) {
      errors.push_back(std::string(variable.Name) + ": " + variable.Error);
    }
    if (NamesMissingEntry(listing, variable)) {
      missing.emplace_back(variable.Name);
    }
  }
  // Numbers is filled for Boot options only, so the other kinds have no "missing" key at all.
  if (!listing.Numbers.empty()) {
    std::cout << "  \"missing\": " << JsonStringArray(missing) << ",\n";
  }
  std::cout << "  \"" << listing.Kind->OrderName << "\": ";
  if (!listing.OrderPresent || !listing.OrderError.empty()) {
    std::cout << "null";
  } else {
    std::vector<std::string> order;
    for (const std::uint16_t number : listing.Order) {
      order.push_back(OptionNumberText(number));
    }
    std::cout << JsonStringArray(order);
  }
  if (!listing.OrderError.empty()) {
    // The errors array takes faults of the number variables, the order and the directory listing.
    // What is wrong with a single entry stays in that entry's own "error".
    errors.push_back(listing.OrderError);
  }
  if (!listing.ListError.empty()) {
    errors.push_back(listing.ListError);
  }
  std::cout << ",\n  \"entries\": [";
  for (size_t i = 0; i < listing.Entries.size(); ++i) {
    // The comma goes before each entry but the first, since JSON allows none after the last.
    std::cout << (i == 0 ? "\n" : ",\n");
    PrintJsonEntry(listing, listing.Entries[i]);
  }
  std::cout << (listing.Entries.empty() ? "" : "\n  ")
            << "],\n  \"errors\": " << JsonStringArray(errors) << "\n}\n";
}

} // namespace

int RunBootList(int argc, char** argv) {
  CommonOptions options;
  bool json = false;
  const int read = ReadArguments(
      argc, argv, devpath_tool::BootList, &options,
      [&](std::optional<devpath_tool::OptionId> option, std::string_view value) -> std::string {
        // The command takes no plain arguments; an option id that reaches the line below can only
        // be --json.
        if (!option) {
          return "unknown argument " + std::string(value) + " to boot list";
        }
        json = true; // --json, its one option
        return "";
      });
  if (read != ExitOk) {
    return read == HelpShown ? ExitOk : read;
  }
  if (const std::string usage = StoreOptionsUsage(options); !usage.empty()) {
    return UsageError(usage);
  }
  std::optional<qev::VariableStore> store;
  const int opened = OpenDirectory(options, &store);
  if (opened != ExitOk) {
    return opened;
  }
  const Listing listing = ReadListing(HostStore(*store), *options.Kind, options.IsBoot());
  if (json) {
    PrintJson(listing);
  } else {
    PrintText(listing);
  }
  int status = ExitOk;
  // Problems are reported after the listing, so whatever could be read is printed even when the
  // command fails. Both messages appear if both kinds of problem occurred, and the later status is
  // the one returned.
  if (!listing.ListError.empty()) {
    status = Failure(listing.ListError);
  }
  if (listing.Failures > 0) {
    status =
        Failure(std::to_string(listing.Failures) + " variable" +
                (listing.Failures == 1 ? "" : "s") + " could not be decoded (see the listing)");
  }
  return status;
}

} // namespace devpath_boot
