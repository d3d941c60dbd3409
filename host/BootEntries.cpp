/*
 * Creates, deletes, orders and switches UEFI load options in a VariableStore, and sets the
 * variables that go with them. Each operation takes the store's lock before it reads the store,
 * works out a list of BootChange records and hands it to ApplyBootChanges, which carries them out
 * in turn and stops at the first failure. The sequence of that list matters: a new entry is
 * written before the order names it, and a deleted one goes after the references to it. A request
 * turned down before any write comes back as Refused, and one that finds nothing to change as a
 * note.
 */
#include "host/BootEntries.h"

#include <algorithm>
#include <utility>

#include "host/BootVariables.h"
#include "uefi/LoadOption.h"

namespace host {

namespace {

using Status = BootOutcome::Status;

BootOutcome Refused(std::string message) {
  BootOutcome outcome;
  outcome.Result = Status::Refused;
  outcome.Message = std::move(message);
  return outcome;
}

// Result keeps its default, the same one ApplyBootChanges returns when every change was made.
BootOutcome Noted(std::string note) {
  BootOutcome outcome;
  outcome.Notes.push_back(std::move(note));
  return outcome;
}

bool Contains(const std::vector<std::uint16_t>& numbers, std::uint16_t number) {
  return std::find(numbers.begin(), numbers.end(), number) != numbers.end();
}

// Takes the store's lock; "" or why nothing was written.
std::string TakeLock(VariableStore& store) {
  std::string error;
  return store.Lock(&error) ? "" : error + "; nothing written";
}

// Takes the lock, then reads the order and the numbers of the entries
// present; "" or why nothing was (done: "written", "removed").
std::string LockAndRead(VariableStore& store, const OptionKind& kind, Order* order,
                        std::vector<std::uint16_t>* present, const char* done) {
  // The lock comes before the reads, so that the changes worked out from them still fit the store
  // when they are written.
  std::string error;
  if (!store.Lock(&error)) {
    return error + "; nothing " + done;
  }
  BootReadError read;
  if (!ReadOrder(store, kind, order, &read) || !OptionNumbers(store, kind, present, &read)) {
    return read.Message + "; nothing " + done;
  }
  return "";
}

// The lowest number with no entry that the order does not name either.
std::optional<std::uint16_t> LowestFreeNumber(const std::vector<std::uint16_t>& present,
                                              const std::vector<std::uint16_t>& order) {
  // The counter is wider than 16 bits: a uint16_t would wrap from 0xFFFF to 0 and the loop would
  // not end with all numbers in use. Entries 0 and 1 with an order naming 2 give 3, since a new
  // entry at 2 would inherit that place in the order.
  for (unsigned number = 0; number <= 0xFFFF; ++number) {
    const auto candidate = static_cast<std::uint16_t>(number);
    if (!Contains(present, candidate) && !Contains(order, candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

// The new entry (created exclusively unless it replaces one), then the order
// naming it.
std::vector<BootChange> EntryChanges(const OptionKind& kind,
                                     const std::vector<std::uint8_t>& option,
                                     const std::string& description, std::uint16_t number,
                                     bool replace, OrderPlace place, const Order& old) {
  const std::string name = OptionName(kind, number);
  std::vector<BootChange> changes;
  // Starts from a fresh Variable, so a replacement does not take over the attributes of the entry
  // it replaces.
  Variable entry;
  entry.Data = option;
  changes.push_back({name, entry,
                     name + (replace ? " (replaced, \"" : " (new entry, \"") + description + "\")",
                     !replace});
  std::vector<std::uint16_t> order = old.Numbers;
  if (place != OrderPlace::None) {
    // Erasing first moves a number already listed instead of naming it twice: 1,2,3 with 3 placed
    // first becomes 3,1,2. With OrderPlace::None the list stays as it is, even if it names the
    // number.
    order.erase(std::remove(order.begin(), order.end(), number), order.end());
    order.insert(place == OrderPlace::First ? order.begin() : order.end(), number);
  }
  // Replacing the entry that already stands at the wanted end leaves the list equal, and then the
  // order variable is not written again.
  if (order != old.Numbers || (place != OrderPlace::None && !old.Present)) {
    Variable orderVariable = old.Stored;
    orderVariable.Data = EncodeNumberList(order);
    changes.push_back(
        {kind.OrderName, orderVariable, std::string(kind.OrderName) + " " + OrderText(order)});
  }
  return changes;
}

// The changed order variable, keeping the attributes it was stored with.
BootChange OrderChange(const OptionKind& kind, const Order& old,
                       const std::vector<std::uint16_t>& order) {
  Variable variable = old.Stored;
  variable.Data = EncodeNumberList(order);
  return {kind.OrderName, variable, std::string(kind.OrderName) + " " + OrderText(order)};
}

} // namespace

std::string OptionName(const OptionKind& kind, std::uint16_t number) {
  return kind.Prefix + OptionNumberText(number);
}

std::string OrderText(const std::vector<std::uint16_t>& order) {
  std::string text;
  for (const std::uint16_t number : order) {
    text += (text.empty() ? "" : ",") + OptionNumberText(number);
  }
  return text.empty() ? "(empty)" : text;
}

bool OptionNumbers(const VariableStore& store, const OptionKind& kind,
                   std::vector<std::uint16_t>* numbers, BootReadError* error) {
  std::vector<std::string> names;
  std::string message;
  if (!store.Names(&names, &message)) {
    *error = {message, {}};
    return false;
  }
  // Cleared only once the names could be read, so a failure leaves the caller's list untouched.
  numbers->clear();
  for (const std::string& name : names) {
    std::uint16_t number;
    if (ParseOptionName(name, kind.Prefix, &number)) {
      numbers->push_back(number);
    }
  }
  // Sorted, so that the result does not depend on the sequence in which the store lists its names.
  std::sort(numbers->begin(), numbers->end());
  return true;
}

bool ReadOrder(const VariableStore& store, const OptionKind& kind, Order* order,
               BootReadError* error) {
  std::string message;
  std::optional<Variable> read = store.Read(kind.OrderName, &message);
  // The message, not the empty optional, marks a failed read. No value and no message means the
  // variable is not set, which is a success that leaves Present false and the list empty.
  if (!message.empty()) {
    *error = {std::string(kind.OrderName) + ": " + message, {}};
    return false;
  }
  *order = Order();
  if (!read) {
    return true;
  }
  // Data of an odd size, 5 bytes for instance, is refused rather than cut to 2 numbers, and the
  // raw bytes go back with the error so that the caller can still show them.
  if (!DecodeNumberList(read->Data, &order->Numbers)) {
    *error = {std::string(kind.OrderName) + ": " + std::to_string(read->Data.size()) +
                  " bytes, not a whole number of 2-byte entries",
              read->Data};
    return false;
  }
  order->Present = true;
  // Moved last, because the decoding above still needs the data. Stored keeps the attributes for a
  // later write of the order.
  order->Stored = std::move(*read);
  return true;
}

BootOutcome ApplyBootChanges(VariableStore& store, const std::vector<BootChange>& requested) {
  // No variable holds no data: the firmware deletes one written without data
  // (efivarfs passes such a write on as a delete), so an order left with no
  // number is removed, as it is on the firmware, in every store.
  std::vector<BootChange> changes = requested;
  for (BootChange& change : changes) {
    if (change.Value && change.Value->Data.empty()) {
      change.Value.reset();
    }
  }
  BootOutcome outcome;
  // Nothing is rolled back. If the second of three changes fails, Done holds the first and NotDone
  // the second and third.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const BootChange& change = changes[i];
    std::string error;
    bool exists = false;
    const bool done = !change.Value      ? store.Remove(change.Name, &error)
                      : change.Exclusive ? store.Create(change.Name, *change.Value, &exists, &error)
                                         : store.Write(change.Name, *change.Value, &error);
    if (done) {
      outcome.Done.push_back(change);
      continue;
    }
    // Refused promises that nothing was written, so it is kept for an exclusive create that finds
    // its variable present as the very first change. At a later index earlier changes are already
    // in the store, and the result is Failed. CreateEntry relies on this difference.
    outcome.Result = exists && i == 0 ? Status::Refused : Status::Failed;
    outcome.Message = std::move(error);
    outcome.NotDone.assign(changes.begin() + static_cast<std::ptrdiff_t>(i), changes.end());
    return outcome;
  }
  return outcome;
}

BootOutcome CreateEntry(VariableStore& store, const OptionKind& kind,
                        const std::vector<std::uint8_t>& option, const std::string& description,
                        std::optional<std::uint16_t> number, OrderPlace place, bool replace) {
  Order order;
  std::vector<std::uint16_t> present;
  if (std::string refused = LockAndRead(store, kind, &order, &present, "written");
      !refused.empty()) {
    return Refused(std::move(refused));
  }
  // A number another tool takes meanwhile (efivarfs has no lock they would
  // all take) shows as the exclusive create failing; the next free one is
  // tried.
  std::vector<std::uint16_t> taken = present;
  // Each further pass adds one number to taken, so the loop ends at the latest when
  // LowestFreeNumber has none left.
  while (true) {
    const std::optional<std::uint16_t> chosen =
        number ? number : LowestFreeNumber(taken, order.Numbers);
    if (!chosen) {
      return Refused(std::string("no free ") + kind.Prefix + " number; nothing written");
    }
    const std::string name = OptionName(kind, *chosen);
    // True only for a number the caller gave, because LowestFreeNumber skips all of present. An
    // automatic choice therefore never replaces an entry that was read here.
    const bool exists = Contains(present, *chosen);
    if (exists && !replace) {
      return Refused(name + " exists (--force replaces it); nothing written");
    }
    BootOutcome outcome = ApplyBootChanges(
        store, EntryChanges(kind, option, description, *chosen, exists, place, order));
    outcome.Number = *chosen;
    // The entry is the first change in the list, so Refused means that its exclusive create lost
    // and the order is still untouched. With entries 0 and 2 and an empty order, 1 is tried first
    // and, if it was taken meanwhile, 3 next.
    const bool lostRace = outcome.Result == Status::Refused;
    if (!lostRace) {
      return outcome;
    }
    // A number the caller asked for is not swapped for another one.
    if (number) {
      return Refused(name + " exists (--force replaces it); nothing written");
    }
    taken.push_back(*chosen);
  }
}

BootOutcome DeleteEntry(VariableStore& store, const OptionKind& kind, std::uint16_t number) {
  Order order;
  std::vector<std::uint16_t> present;
  if (std::string refused = LockAndRead(store, kind, &order, &present, "removed");
      !refused.empty()) {
    return Refused(std::move(refused));
  }
  const std::string name = OptionName(kind, number);
  // One of the two is enough to go on: a number that only the order names is still taken out of
  // it.
  if (!Contains(present, number) && !Contains(order.Numbers, number)) {
    return Refused("no " + name + " and " + kind.OrderName + " does not name it; nothing removed");
  }
  // Nothing names the entry any more before it goes: a crash in between
  // leaves at worst an entry that list shows and nothing boots.
  std::vector<BootChange> changes;
  std::vector<std::string> warnings;
  if (Contains(order.Numbers, number)) {
    std::vector<std::uint16_t> kept = order.Numbers;
    kept.erase(std::remove(kept.begin(), kept.end(), number), kept.end());
    // If the order named nothing else, kept is empty and ApplyBootChanges turns this write into a
    // removal.
    changes.push_back(OrderChange(kind, order, kept));
  }
  // BootNext refers to Boot entries alone, so the same number of another kind must leave it in
  // place.
  if (std::string_view(kind.Prefix) == BootOptions.Prefix) {
    std::string message;
    const std::optional<Variable> next = store.Read("BootNext", &message);
    // A BootNext that cannot be read does not stop the deletion; the caller gets a warning
    // instead.
    if (!message.empty()) {
      warnings.push_back("BootNext: " + message + "; left as it is");
    }
    // Compared as encoded bytes, so data of any size other than one 2-byte number does not match
    // and stays.
    if (next && next->Data == EncodeNumberList({number})) {
      changes.push_back({"BootNext", std::nullopt, "BootNext"});
    }
  }
  if (Contains(present, number)) {
    changes.push_back({name, std::nullopt, name});
  }
  BootOutcome outcome = ApplyBootChanges(store, changes);
  // Set afterwards, since ApplyBootChanges builds its outcome anew.
  outcome.Warnings = std::move(warnings);
  return outcome;
}

BootOutcome SetOrder(VariableStore& store, const OptionKind& kind,
                     const std::vector<std::uint16_t>& order, bool force) {
  // Each number is looked up among those before it, so 1,2,1 is refused at the third. This needs
  // no store and runs before the lock is taken.
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (std::find(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(i), order[i]) !=
        order.begin() + static_cast<std::ptrdiff_t>(i)) {
      return Refused(OptionNumberText(order[i]) + " is in the list twice; nothing written");
    }
  }
  if (std::string locked = TakeLock(store); !locked.empty()) {
    return Refused(std::move(locked));
  }
  std::vector<std::uint16_t> present;
  BootReadError error;
  if (!OptionNumbers(store, kind, &present, &error)) {
    return Refused(error.Message + "; nothing written");
  }
  for (const std::uint16_t number : order) {
    if (!force && !Contains(present, number)) {
      return Refused("no " + OptionName(kind, number) +
                     " (--force puts it in the order anyway); nothing written");
    }
  }
  Order old;
  std::string message;
  // Only the attributes are taken over and the old data is not decoded, so an order that ReadOrder
  // would refuse for its odd size can still be replaced here.
  if (const std::optional<Variable> stored = store.Read(kind.OrderName, &message)) {
    old.Stored.Attributes = stored->Attributes;
  } else if (!message.empty()) {
    return Refused(std::string(kind.OrderName) + ": " + message + "; nothing written");
  }
  return ApplyBootChanges(store, {OrderChange(kind, old, order)});
}

BootOutcome DedupeOrder(VariableStore& store, const OptionKind& kind) {
  if (std::string locked = TakeLock(store); !locked.empty()) {
    return Refused(std::move(locked));
  }
  Order order;
  BootReadError error;
  if (!ReadOrder(store, kind, &order, &error)) {
    return Refused(error.Message + "; nothing written");
  }
  std::vector<std::uint16_t> kept;
  // The first mention of a number keeps its place: 1,2,1,3 becomes 1,2,3.
  for (const std::uint16_t number : order.Numbers) {
    if (!Contains(kept, number)) {
      kept.push_back(number);
    }
  }
  // An order that is not set also ends here, as both lists are then empty.
  if (kept == order.Numbers) {
    return Noted(std::string(kind.OrderName) +
                 (order.Present ? " names no number twice" : " is not set"));
  }
  return ApplyBootChanges(store, {OrderChange(kind, order, kept)});
}

BootOutcome ClearVariable(VariableStore& store, const std::string& name) {
  if (std::string locked = TakeLock(store); !locked.empty()) {
    return Refused(std::move(locked));
  }
  std::string error;
  // Only a variable known to be absent ends here; after a read that failed with a message the
  // removal is still tried.
  if (!store.Read(name, &error) && error.empty()) {
    return Noted(name + " is not set");
  }
  return ApplyBootChanges(store, {{name, std::nullopt, name}});
}

BootOutcome SetBootNext(VariableStore& store, std::uint16_t number, bool force) {
  if (std::string locked = TakeLock(store); !locked.empty()) {
    return Refused(std::move(locked));
  }
  std::vector<std::uint16_t> present;
  BootReadError error;
  if (!OptionNumbers(store, BootOptions, &present, &error)) {
    return Refused(error.Message + "; nothing written");
  }
  if (!force && !Contains(present, number)) {
    return Refused("no " + OptionName(BootOptions, number) +
                   " (--force sets BootNext anyway); nothing written");
  }
  Variable next;
  next.Data = EncodeNumberList({number});
  return ApplyBootChanges(store, {{"BootNext", next, "BootNext " + OptionNumberText(number)}});
}

BootOutcome SetTimeout(VariableStore& store, std::uint16_t seconds) {
  if (std::string locked = TakeLock(store); !locked.empty()) {
    return Refused(std::move(locked));
  }
  Variable timeout;
  // The timeout is a single 16-bit value, so a list of one number has the right encoding.
  timeout.Data = EncodeNumberList({seconds});
  return ApplyBootChanges(store, {{"Timeout", timeout, "Timeout " + std::to_string(seconds)}});
}

BootOutcome SetActive(VariableStore& store, const OptionKind& kind, std::uint16_t number,
                      bool active) {
  if (std::string locked = TakeLock(store); !locked.empty()) {
    return Refused(std::move(locked));
  }
  const std::string name = OptionName(kind, number);
  std::string error;
  std::optional<Variable> entry = store.Read(name, &error);
  if (!entry) {
    return Refused(name + ": " + (error.empty() ? "no such entry" : error));
  }
  // The active bit is in the first byte of the little-endian Attributes.
  constexpr UINT16 attributes = LoadOptionLayout::Attributes.Offset;
  // Without this check a damaged, shorter entry would be indexed past its end below.
  if (entry->Data.size() < LoadOptionLayout::Attributes.End()) {
    return Refused(name + ": " + std::to_string(entry->Data.size()) +
                   " bytes, too short for the attributes of a load option");
  }
  const bool wasActive = (entry->Data[attributes] & LOAD_OPTION_ACTIVE) != 0;
  if (wasActive == active) {
    return Noted(name + " is already " + (active ? "active" : "inactive"));
  }
  // The bit is known to differ from the wanted state, so flipping it sets it: 0x09 becomes 0x08
  // when switched off. The other bits, the rest of the option and the variable's own attributes go
  // back as they were read.
  entry->Data[attributes] = static_cast<std::uint8_t>(entry->Data[attributes] ^ LOAD_OPTION_ACTIVE);
  return ApplyBootChanges(store, {{name, entry, name + (active ? " (active)" : " (inactive)")}});
}

} // namespace host
