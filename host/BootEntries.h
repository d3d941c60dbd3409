// The boot-entry operations of devpath boot, on any variable store: create
// an entry, delete one, set the order, BootNext and Timeout, activate and
// deactivate. Each takes the store's lock for its whole read-modify-write,
// checks everything before the first write, writes an entry before an order
// names it and takes a number out of the order (and BootNext) before the
// entry goes, so that no order names a missing entry even after a crash, and
// says what it did, or what it did and did not do when a write failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/VariableFiles.h"

namespace host {

// A set of load options: their variable prefix and order variable.
struct OptionKind {
  const char* Prefix;    // "Boot"
  const char* OrderName; // "BootOrder"
};

inline constexpr OptionKind BootOptions = {"Boot", "BootOrder"};
inline constexpr OptionKind DriverOptions = {"Driver", "DriverOrder"};
inline constexpr OptionKind SysPrepOptions = {"SysPrep", "SysPrepOrder"};

// "Boot0001" for number 1.
std::string OptionName(const OptionKind& kind, std::uint16_t number);
// "0001,0000", or "(empty)".
std::string OrderText(const std::vector<std::uint16_t>& order);

// A read that failed: one line, and the bytes of a variable that was read
// but does not decode (else empty).
struct BootReadError {
  std::string Message;
  std::vector<std::uint8_t> Data;
};

// Numbers of the options of that kind in the store, ascending; false with
// *error when the store cannot be listed.
bool OptionNumbers(const VariableStore& store, const OptionKind& kind,
                   std::vector<std::uint16_t>* numbers, BootReadError* error);

// The order variable of a kind of option. Not set reads as an empty order.
struct Order {
  bool Present = false;
  std::vector<std::uint16_t> Numbers;
  Variable Stored; // as read, so that a rewrite keeps its attributes
};

// False with *error when the order variable cannot be read or decoded.
bool ReadOrder(const VariableStore& store, const OptionKind& kind, Order* order,
               BootReadError* error);

// One change of one variable: a new value, or its removal. An exclusive
// change creates a variable that must not exist yet.
struct BootChange {
  std::string Name;
  std::optional<Variable> Value;
  std::string What; // "Boot0003 (new entry, \"Debian\")", "BootOrder 0003,0001"
  bool Exclusive = false;
};

// What an operation did.
struct BootOutcome {
  enum class Status {
    Done,    // every change made (perhaps none: see Notes)
    Refused, // nothing written: Message says why
    Failed,  // a change failed: Message is its error; Done holds those made
             // before it, NotDone it and those after it
  };
  Status Result = Status::Done;
  std::string Message;
  std::vector<BootChange> Done;
  std::vector<BootChange> NotDone;
  // What was found when nothing needed doing ("BootNext is not set",
  // "Boot0001 is already active").
  std::vector<std::string> Notes;
  // What was left alone on the way ("BootNext: ...; left as it is").
  std::vector<std::string> Warnings;
  // CreateEntry: the number of the entry written.
  std::uint16_t Number = 0;
};

// Makes the changes in turn, stopping at the first that fails; a write of
// no data is made as a removal, as the firmware makes it. Does not take the
// lock: the operations below do.
BootOutcome ApplyBootChanges(VariableStore& store, const std::vector<BootChange>& changes);

// Where a new entry goes in the order.
enum class OrderPlace { First, Last, None };

// Writes the load option (its bytes, EFI_LOAD_OPTION) as an entry: number,
// else the lowest number neither present nor in the order (created
// exclusively, so that one another writer took meanwhile is passed over),
// then puts it in the order. An existing entry is refused unless replace.
BootOutcome CreateEntry(VariableStore& store, const OptionKind& kind,
                        const std::vector<std::uint8_t>& option, const std::string& description,
                        std::optional<std::uint16_t> number, OrderPlace place, bool replace);
// Takes the number out of the order and (for Boot entries) out of BootNext,
// then removes the entry; refused when neither the entry nor the order has
// the number.
BootOutcome DeleteEntry(VariableStore& store, const OptionKind& kind, std::uint16_t number);
// Sets the order; refused when a number is in it twice, or names no entry
// unless force.
BootOutcome SetOrder(VariableStore& store, const OptionKind& kind,
                     const std::vector<std::uint16_t>& order, bool force);
// Drops the repeated numbers of the order, keeping the first of each.
BootOutcome DedupeOrder(VariableStore& store, const OptionKind& kind);
// Removes a variable (the order, BootNext, Timeout), or notes it is not set.
BootOutcome ClearVariable(VariableStore& store, const std::string& name);
// Sets BootNext; refused for a number with no Boot entry unless force.
BootOutcome SetBootNext(VariableStore& store, std::uint16_t number, bool force);
// Sets Timeout, in seconds (65535: wait indefinitely).
BootOutcome SetTimeout(VariableStore& store, std::uint16_t seconds);
// Sets or clears the entry's active bit, or notes it is so already.
BootOutcome SetActive(VariableStore& store, const OptionKind& kind, std::uint16_t number,
                      bool active);

} // namespace host
