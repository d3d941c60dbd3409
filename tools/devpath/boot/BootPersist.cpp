// devpath boot persist: on a machine whose U-Boot keeps its variables in
// memory at run time, writes the EFI system partition's ubootefi.var from the
// firmware's VarToFile variable, so that a change made from Linux is still
// there at the next start.
#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/devpath/boot/BootCommand.h"

namespace devpath_boot {

namespace {

struct PersistOptions {
  CommonOptions Common;
  std::optional<std::string> Esp;
};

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

// The mount points of FAT file systems (vfat, msdos) in mountinfo.
std::vector<std::string> FatMounts(std::istream& mountinfo) {
  std::vector<std::string> mounts;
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
      mounts.push_back(UnescapeMountField(words[4]));
    }
  }
  return mounts;
}

// The mounted EFI system partition: a FAT mount at a usual place, else the
// one FAT mount there is. False with *error when there is none or the
// choice is not clear.
bool FindEsp(std::string* esp, std::string* error) {
  const std::string path = SystemRoot() + "/proc/self/mountinfo";
  std::ifstream mountinfo(path);
  if (!mountinfo) {
    *error = "cannot read " + path + " to find the EFI system partition; give --esp DIR";
    return false;
  }
  const std::vector<std::string> mounts = FatMounts(mountinfo);
  for (const std::string_view usual : UsualEspMounts) {
    if (std::find(mounts.begin(), mounts.end(), usual) != mounts.end()) {
      *esp = SystemRoot() + std::string(usual);
      return true;
    }
  }
  if (mounts.size() == 1) {
    *esp = SystemRoot() + mounts[0];
    return true;
  }
  if (mounts.empty()) {
    *error = "no FAT file system is mounted, so no EFI system partition is; mount it or give "
             "--esp DIR";
    return false;
  }
  std::string list;
  for (const std::string& mount : mounts) {
    list += (list.empty() ? "" : ", ") + mount;
  }
  *error = "several FAT file systems are mounted (" + list +
           ") and none at /efi, /boot/efi or /boot; give --esp DIR";
  return false;
}

std::string Plural(std::size_t count, const char* one) {
  return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

} // namespace

int RunBootPersist(int argc, char** argv) {
  PersistOptions options;
  constexpr tool_options::OptionSpec own[] = {{"--esp", "a directory"}};
  const int read = ReadArguments(argc, argv, own, &options.Common,
                                 [&](std::size_t index, std::string_view value) -> std::string {
                                   if (index == OperandIndex) {
                                     return "boot persist takes no operand: " + std::string(value);
                                   }
                                   options.Esp = value;
                                   return value.empty() ? "--esp needs a directory" : "";
                                 });
  if (read != ExitOk) {
    return read == HelpShown ? ExitOk : read;
  }
  const CommonOptions& common = options.Common;
  if (common.Directory && common.System) {
    return UsageError("--efivars and --system exclude each other");
  }
  if (options.Esp && common.VariableFile) {
    return UsageError("--esp and --uboot-var-file exclude each other");
  }
  if (!common.IsBoot()) {
    return UsageError("boot persist copies the whole store; it has no --driver or --sysprep form");
  }
  // The firmware's variables: --efivars DIR (another efivarfs, or a copy of
  // one), else the machine's.
  CommonOptions source = common;
  source.VariableFile.reset();
  VariableDirectory efivars;
  const int opened = OpenVariableDirectory(source, &efivars);
  if (opened != ExitOk) {
    return opened;
  }
  std::string error;
  const std::optional<Variable> varToFile =
      efivars.ReadVendor(host::UbootVarToFileName, host::UbootVarToFileGuidName, &error);
  const std::string varToFileName =
      std::string(host::UbootVarToFileName) + "-" + host::UbootVarToFileGuidName;
  if (!varToFile) {
    if (!error.empty()) {
      return Failure(error + "; nothing written");
    }
    std::cout << "the firmware has no " << varToFileName << " in "
              << PrintableMessage(efivars.Path())
              << ": it keeps its variables itself, so there is no file to write\n";
    return ExitOk;
  }
  // The store must be whole and sound before anything is replaced.
  host::UbootVariableFileContent content;
  host::UbootFileDamage damage;
  if (!host::DecodeUbootVariableFile(varToFile->Data, &content, &damage)) {
    return Failure(varToFileName + " is damaged at byte " + std::to_string(damage.Offset) +
                   " (after its attribute word): " + damage.What + "; nothing written");
  }
  std::string target;
  if (common.VariableFile) {
    target = *common.VariableFile;
  } else {
    std::string esp = options.Esp.value_or("");
    if (!options.Esp && !FindEsp(&esp, &error)) {
      return Failure(error);
    }
    target = esp + (esp.ends_with('/') ? "" : "/") + host::UbootVariableFileName;
  }
  const std::size_t slash = target.rfind('/');
  const std::string directoryPath =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
  const std::string fileName = slash == std::string::npos ? target : target.substr(slash + 1);
  VariableDirectory directory;
  directory.SetLockWait(CommandLockWait(common));
  if (!directory.Open(directoryPath, &error) || !directory.Lock(&error)) {
    return Failure(error + "; nothing written");
  }
  std::vector<std::uint8_t> old;
  bool absent = false;
  if (host::ReadStoredFile(target, &old, &absent, &error) && old == varToFile->Data) {
    std::cout << PrintableMessage(target) << " already holds " << varToFileName << " ("
              << Plural(content.Variables.size(), "variable") << "); nothing written\n";
    return ExitOk;
  }
  if (!absent && !error.empty()) {
    return Failure(error + "; nothing written");
  }
  host::UbootVariableFileContent oldContent;
  if (!absent && !host::DecodeUbootVariableFile(old, &oldContent, &damage)) {
    std::cerr << "devpath: warning: "
              << PrintableMessage(target + " was damaged at byte " + std::to_string(damage.Offset) +
                                  ": " + damage.What + "; U-Boot ignores it, and it is replaced")
              << "\n";
  }
  if (!directory.ReplaceFile(fileName, varToFile->Data, &error)) {
    return Failure(error + "; " + target + " left as it was");
  }
  std::cout << "wrote " << PrintableMessage(target) << " ("
            << Plural(varToFile->Data.size(), "byte") << ", "
            << Plural(content.Variables.size(), "variable") << ") from " << varToFileName << "\n";
  return ExitOk;
}

} // namespace devpath_boot
