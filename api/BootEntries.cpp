// The boot-entry operations of the host API over host/BootEntries and the
// disk reader of host/disk, the code devpath boot runs: this file builds
// load options from texts and disks, and moves results into API types.
#include "qev/BootEntries.hpp"

#include <algorithm>
#include <utility>

#include "api/BootOutcome.h"
#include "api/Errors.h"
#include "api/VariableStoreAccess.h"
#include "host/BootEntries.h"
#include "host/VarToFile.h"
#include "host/disk/DiskDevice.h"
#include "host/disk/DiskPath.h"
#include "host/disk/PartitionTable.h"
#include "host/disk/SysfsHardwarePath.h"

namespace qev {

namespace {

std::vector<VariableChange> Changes(const std::vector<host::BootChange>& changes) {
  std::vector<VariableChange> out;
  for (const host::BootChange& change : changes) {
    out.push_back({change.Name, !change.Value.has_value(), change.What});
  }
  return out;
}

} // namespace

BootResult<BootEntryChanges> internal::FromOutcome(host::BootOutcome outcome) {
  if (outcome.Result != host::BootOutcome::Status::Done) {
    BootEntryError error;
    static_cast<Error&>(error) = internal::MakeError(
        outcome.Result == host::BootOutcome::Status::Refused ? ErrorCode::BootEntryRefused
                                                             : ErrorCode::SystemError,
        std::move(outcome.Message));
    error.Done = Changes(outcome.Done);
    error.NotDone = Changes(outcome.NotDone);
    error.Warnings = std::move(outcome.Warnings);
    return error;
  }
  BootEntryChanges changes;
  changes.Done = Changes(outcome.Done);
  changes.Notes = std::move(outcome.Notes);
  changes.Warnings = std::move(outcome.Warnings);
  changes.Number = outcome.Number;
  return changes;
}

namespace {

using internal::CatchOutOfMemory;
using internal::MakeError;

const host::OptionKind& HostKind(LoadOptionKind kind) {
  switch (kind) {
  case LoadOptionKind::Driver:
    return host::DriverOptions;
  case LoadOptionKind::SysPrep:
    return host::SysPrepOptions;
  case LoadOptionKind::Boot:
    break;
  }
  return host::BootOptions;
}

// Runs a host operation on the store; memory running out is an error too.
template <typename Operation>
BootResult<BootEntryChanges> Run(Operation operation) noexcept {
  try {
    return internal::FromOutcome(operation());
  } catch (const std::bad_alloc&) {
    BootEntryError error;
    static_cast<Error&>(error) = internal::OutOfMemoryError();
    return error;
  }
}

devpath_disk::DiskPathRequest Request(const DiskEntryPath& entry) {
  devpath_disk::DiskPathRequest request;
  request.Disk = entry.Disk.Device;
  request.Part = entry.Disk.Partition;
  request.SectorSize = entry.Disk.SectorSize;
  request.Loader = entry.Loader;
  request.FullPath = entry.FullPath;
  request.AllowShort = entry.AllowShort;
  request.Sysfs = entry.Sysfs;
  return request;
}

LoadOptionError OptionError(ErrorCode code, std::string message, std::vector<std::string> lines) {
  LoadOptionError error;
  static_cast<Error&>(error) = MakeError(code, std::move(message));
  error.Lines = std::move(lines);
  return error;
}

} // namespace

Result<HardDriveNode> ReadHardDriveNode(const DiskPartition& disk) noexcept {
  return CatchOutOfMemory([&]() -> Result<HardDriveNode> {
    devpath_disk::DiskDevice device;
    std::string error;
    if (!device.Open(disk.Device, disk.SectorSize, &error)) {
      return MakeError(ErrorCode::DiskUnreadable, std::move(error));
    }
    if (device.IsBlockDevice()) {
      error = devpath_disk::PartitionDeviceProblem(devpath_disk::DefaultSysfsRoot,
                                                   device.DeviceNumber());
      if (!error.empty()) {
        return MakeError(ErrorCode::DiskUnreadable, std::move(error));
      }
    }
    const devpath_disk::PartitionLookup lookup =
        devpath_disk::FindPartition(device.Sectors(), disk.Partition);
    if (!lookup.Partition) {
      return MakeError(ErrorCode::DiskUnreadable, disk.Device + ": " + lookup.Error);
    }
    HardDriveNode node;
    node.Text = devpath_disk::HardDriveText(*lookup.Partition);
    node.Warnings = lookup.Warnings;
    Result<Bytes> bytes = ParseNode(node.Text);
    if (!bytes) {
      return bytes.Error();
    }
    node.Node = std::move(bytes).Value();
    return node;
  });
}

Result<DiskPath> ReadDiskEntryPath(const DiskEntryPath& entry) noexcept {
  return CatchOutOfMemory([&]() -> Result<DiskPath> {
    DiskPath path;
    std::string error;
    if (!devpath_disk::DiskPathText(Request(entry), &path.Text, &path.Notes, &error)) {
      return MakeError(ErrorCode::DiskUnreadable, std::move(error));
    }
    return path;
  });
}

Result<BuiltLoadOption, LoadOptionError> BuildLoadOption(const NewBootEntry& entry) noexcept {
  try {
    BuiltLoadOption built;
    std::vector<std::string> texts = entry.PathTexts;
    if (entry.Disk) {
      std::string text;
      std::string error;
      if (!devpath_disk::DiskPathText(Request(*entry.Disk), &text, &built.Notes, &error)) {
        return OptionError(ErrorCode::DiskUnreadable, error + "; nothing written",
                           std::move(built.Notes));
      }
      texts.insert(texts.begin(), text);
    }
    LoadOption fields;
    fields.Attributes = entry.Attributes;
    fields.Description = entry.Description;
    fields.OptionalData = entry.OptionalData;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::string label =
          texts.size() == 1 ? "path text: " : "path text " + std::to_string(i + 1) + ": ";
      Result<Bytes> path = ParsePath(texts[i], {.ListingSpellings = true});
      if (!path) {
        return OptionError(path.Error().Code, label + path.Error().Message, std::move(built.Notes));
      }
      std::vector<TextProblem> problems;
      if (!entry.Lenient) {
        Result<std::vector<TextProblem>> checked =
            CheckPathText(texts[i], {.ListingSpellings = true});
        if (!checked) {
          return OptionError(checked.Error().Code, label + checked.Error().Message,
                             std::move(built.Notes));
        }
        problems = std::move(checked).Value();
      }
      const bool refused = std::any_of(problems.begin(), problems.end(),
                                       [](const TextProblem& each) { return !each.Warning; });
      for (const TextProblem& each : problems) {
        if (refused || each.Warning) {
          built.Notes.push_back((each.Warning ? "warning: " : "") + label + each.Message);
        }
      }
      if (refused) {
        return OptionError(ErrorCode::PathTextRefused,
                           "nothing written: the path text does not mean what it says "
                           "(--lenient writes it as the parser reads it)",
                           std::move(built.Notes));
      }
      fields.FilePaths.push_back(std::move(path).Value());
    }
    Result<Bytes> encoded = EncodeLoadOption(fields);
    if (!encoded) {
      return OptionError(encoded.Error().Code, encoded.Error().Message, std::move(built.Notes));
    }
    built.Option = std::move(encoded).Value();
    return built;
  } catch (const std::bad_alloc&) {
    return OptionError(ErrorCode::OutOfMemory, "out of memory", {});
  }
}

BootResult<BootEntryChanges> CreateBootEntry(VariableStore& store, ByteView option,
                                             std::string_view description,
                                             const CreateOptions& options) noexcept {
  return Run([&] {
    const host::OrderPlace place = options.Place == OrderPlace::First  ? host::OrderPlace::First
                                   : options.Place == OrderPlace::Last ? host::OrderPlace::Last
                                                                       : host::OrderPlace::None;
    return host::CreateEntry(StoreAccess::Host(store), HostKind(options.Kind),
                             std::vector<std::uint8_t>(option.begin(), option.end()),
                             std::string(description), options.Number, place, options.Replace);
  });
}

BootResult<BootEntryChanges> CreateBootEntry(VariableStore& store, const NewBootEntry& entry,
                                             const CreateOptions& options) noexcept {
  Result<BuiltLoadOption, LoadOptionError> built = BuildLoadOption(entry);
  if (!built) {
    BootEntryError error;
    static_cast<Error&>(error) = built.Error();
    return error;
  }
  return CreateBootEntry(store, built.Value().Option, entry.Description, options);
}

BootResult<BootEntryChanges> DeleteBootEntry(VariableStore& store, std::uint16_t number,
                                             LoadOptionKind kind) noexcept {
  return Run([&] { return host::DeleteEntry(StoreAccess::Host(store), HostKind(kind), number); });
}

BootResult<BootEntryChanges> SetBootOrder(VariableStore& store,
                                          const std::vector<std::uint16_t>& order, bool force,
                                          LoadOptionKind kind) noexcept {
  return Run(
      [&] { return host::SetOrder(StoreAccess::Host(store), HostKind(kind), order, force); });
}

BootResult<BootEntryChanges> DedupeBootOrder(VariableStore& store, LoadOptionKind kind) noexcept {
  return Run([&] { return host::DedupeOrder(StoreAccess::Host(store), HostKind(kind)); });
}

BootResult<BootEntryChanges> ClearBootOrder(VariableStore& store, LoadOptionKind kind) noexcept {
  return Run(
      [&] { return host::ClearVariable(StoreAccess::Host(store), HostKind(kind).OrderName); });
}

BootResult<BootEntryChanges> SetBootNext(VariableStore& store, std::uint16_t number,
                                         bool force) noexcept {
  return Run([&] { return host::SetBootNext(StoreAccess::Host(store), number, force); });
}

BootResult<BootEntryChanges> ClearBootNext(VariableStore& store) noexcept {
  return Run([&] { return host::ClearVariable(StoreAccess::Host(store), "BootNext"); });
}

BootResult<BootEntryChanges> SetBootTimeout(VariableStore& store, std::uint16_t seconds) noexcept {
  return Run([&] { return host::SetTimeout(StoreAccess::Host(store), seconds); });
}

BootResult<BootEntryChanges> ClearBootTimeout(VariableStore& store) noexcept {
  return Run([&] { return host::ClearVariable(StoreAccess::Host(store), "Timeout"); });
}

BootResult<BootEntryChanges> SetBootEntryActive(VariableStore& store, std::uint16_t number,
                                                bool active, LoadOptionKind kind) noexcept {
  return Run(
      [&] { return host::SetActive(StoreAccess::Host(store), HostKind(kind), number, active); });
}

BootResult<BootEntryChanges> PersistUbootVariables(std::string_view efivars,
                                                   std::optional<std::string> file) noexcept {
  return Run([&] {
    host::PersistRequest request;
    request.Efivars = std::string(efivars);
    request.File = std::move(file);
    return host::PersistVarToFile(request);
  });
}

} // namespace qev
