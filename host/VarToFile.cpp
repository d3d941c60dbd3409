#include "host/VarToFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "host/UbootVariableFile.h"

namespace host {

namespace {

// Where the EFI system partition is usually mounted, in the order looked at.
constexpr std::string_view UsualEspMounts[] = {"/efi", "/boot/efi", "/boot"};

// A mount point of /proc/self/mountinfo, whose space, tab, newline and
// backslash are written as \ and three octal digits.
std::string UnescapeMountField(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i + 1),
                    field.begin() + static_cast<std::ptrdiff_t>(i + 4),
                    [](char c) { return c >= '0' && c <= '7'; })) {
      text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                       (field[i + 3] - '0')));
      i += 3;
    } else {
      text.push_back(field[i]);
    }
  }
  return text;
}

struct FatMount {
  std::string Point;  // "/boot/efi"
  std::string Device; // "8:1"
};

// The FAT file systems (vfat, msdos) in mountinfo.
std::vector<FatMount> FatMounts(std::istream& mountinfo) {
  std::vector<FatMount> mounts;
  for (std::string line; std::getline(mountinfo, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string word; fields >> word;) {
      words.push_back(word);
    }
    const auto separator = std::find(words.begin(), words.end(), "-");
    if (words.size() < 5 || separator == words.end() || separator + 1 == words.end()) {
      continue;
    }
    const std::string& type = *(separator + 1);
    if (type == "vfat" || type == "msdos") {
      mounts.push_back({UnescapeMountField(words[4]), words[2]});
    }
  }
  return mounts;
}

// Whether the partition of the block device ("8:1") has the type of an EFI
// system partition (GPT C12A7328-F81F-11D2-BA4B-00A0C93EC93B, MBR 0xEF),
// as udev recorded it when it probed the partition table; std::nullopt when
// there is no record (no udev, or a device it did not probe).
std::optional<bool> HasEspType(const std::string& root, const std::string& device) {
  std::ifstream record(root + "/run/udev/data/b" + device);
  const std::string key = "E:ID_PART_ENTRY_TYPE=";
  for (std::string line; record && std::getline(record, line);) {
    if (line.compare(0, key.size(), key) == 0) {
      std::string type = line.substr(key.size());
      std::transform(type.begin(), type.end(), type.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      return type == "c12a7328-f81f-11d2-ba4b-00a0c93ec93b" || type == "0xef";
    }
  }
  return std::nullopt;
}

// The one mount of the list, else the one at the first usual place; none
// when that does not choose.
std::optional<std::string> Choose(const std::vector<std::string>& mounts) {
  if (mounts.size() == 1) {
    return mounts[0];
  }
  for (const std::string_view usual : UsualEspMounts) {
    if (std::find(mounts.begin(), mounts.end(), usual) != mounts.end()) {
      return std::string(usual);
    }
  }
  return std::nullopt;
}

std::string List(const std::vector<std::string>& mounts) {
  std::string list;
  for (const std::string& mount : mounts) {
    list += (list.empty() ? "" : ", ") + mount;
  }
  return list;
}

} // namespace

bool FindMountedEsp(const std::string& root, std::string* esp, std::string* error) {
  const std::string path = root + "/proc/self/mountinfo";
  std::ifstream mountinfo(path);
  if (!mountinfo) {
    *error = "cannot read " + path + " to find the EFI system partition; give --esp DIR";
    return false;
  }
  // U-Boot reads the file from the partition of the ESP's type: a FAT mount
  // of that type is the one, one of another type never is; the rest are
  // told apart by where they are mounted.
  std::vector<std::string> typed;
  std::vector<std::string> untyped;
  for (const FatMount& mount : FatMounts(mountinfo)) {
    const std::optional<bool> isEsp = HasEspType(root, mount.Device);
    if (!isEsp) {
      untyped.push_back(mount.Point);
    } else if (*isEsp) {
      typed.push_back(mount.Point);
    }
  }
  const std::vector<std::string>& candidates = typed.empty() ? untyped : typed;
  if (const std::optional<std::string> chosen = Choose(candidates)) {
    *esp = root + *chosen;
    return true;
  }
  if (candidates.empty()) {
    *error = "no FAT file system of an EFI system partition is mounted; mount it or give "
             "--esp DIR";
    return false;
  }
  *error = "several FAT file systems are mounted (" + List(candidates) +
           ") and none at /efi, /boot/efi or /boot; give --esp DIR";
  return false;
}

namespace {

std::string Plural(std::size_t count, const char* one) {
  return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

BootOutcome Refused(std::string message) {
  BootOutcome outcome;
  outcome.Result = BootOutcome::Status::Refused;
  outcome.Message = std::move(message);
  return outcome;
}

} // namespace

BootOutcome PersistVarToFile(const PersistRequest& request) {
  VariableDirectory efivars;
  std::string error;
  if (!efivars.Open(request.Efivars, &error)) {
    return Refused(error + "; nothing written");
  }
  const std::optional<Variable> varToFile =
      efivars.ReadVendor(UbootVarToFileName, UbootVarToFileGuidName, &error);
  const std::string varToFileName = std::string(UbootVarToFileName) + "-" + UbootVarToFileGuidName;
  BootOutcome outcome;
  if (!varToFile) {
    if (!error.empty()) {
      return Refused(error + "; nothing written");
    }
    outcome.Notes.push_back("the firmware has no " + varToFileName + " in " + efivars.Path() +
                            ": it keeps its variables itself, so there is no file to write");
    return outcome;
  }
  // The store must be whole and sound before anything is replaced.
  UbootVariableFileContent content;
  UbootFileDamage damage;
  if (!DecodeUbootVariableFile(varToFile->Data, &content, &damage)) {
    return Refused(varToFileName + " is damaged at byte " + std::to_string(damage.Offset) +
                   " (after its attribute word): " + damage.What + "; nothing written");
  }
  std::string target;
  if (request.File) {
    target = *request.File;
  } else {
    std::string esp = request.Esp.value_or("");
    if (!request.Esp && !FindMountedEsp(request.Root, &esp, &error)) {
      return Refused(error);
    }
    target = esp + (esp.ends_with('/') ? "" : "/") + UbootVariableFileName;
  }
  const std::size_t slash = target.rfind('/');
  const std::string directoryPath =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string fileName = slash == std::string::npos ? target : target.substr(slash + 1);
  VariableDirectory directory;
  directory.SetLockWait(request.Wait);
  if (!directory.Open(directoryPath, &error) || !directory.Lock(&error)) {
    return Refused(error + "; nothing written");
  }
  std::vector<std::uint8_t> old;
  bool absent = false;
  if (ReadStoredFile(target, &old, &absent, &error) && old == varToFile->Data) {
    outcome.Notes.push_back(target + " already holds " + varToFileName + " (" +
                            Plural(content.Variables.size(), "variable") + "); nothing written");
    return outcome;
  }
  if (!absent && !error.empty()) {
    return Refused(error + "; nothing written");
  }
  UbootVariableFileContent oldContent;
  if (!absent && !DecodeUbootVariableFile(old, &oldContent, &damage)) {
    outcome.Warnings.push_back(target + " was damaged at byte " + std::to_string(damage.Offset) +
                               ": " + damage.What + "; U-Boot ignores it, and it is replaced");
  }
  const BootChange change{target, *varToFile,
                          target + " (" + Plural(varToFile->Data.size(), "byte") + ", " +
                              Plural(content.Variables.size(), "variable") + ") from " +
                              varToFileName};
  if (!directory.ReplaceFile(fileName, varToFile->Data, &error)) {
    outcome.Result = BootOutcome::Status::Failed;
    outcome.Message = error;
    outcome.NotDone.push_back(change);
    return outcome;
  }
  outcome.Done.push_back(change);
  return outcome;
}

} // namespace host
