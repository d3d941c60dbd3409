// devpath boot persist: on a machine whose U-Boot keeps its variables in
// memory at run time, writes the EFI system partition's ubootefi.var from the
// firmware's VarToFile variable, so that a change made from Linux is still
// there at the next start.
#include <optional>
#include <string>
#include <string_view>

#include "api/BootOutcome.h"
#include "host/VarToFile.h"
#include "tools/devpath/boot/BootCommand.h"

namespace devpath_boot {

namespace {

struct PersistOptions {
  CommonOptions Common;
  std::optional<std::string> Esp;
};

} // namespace

int RunBootPersist(int argc, char** argv) {
  PersistOptions options;
  const int read = ReadArguments(
      argc, argv, devpath_tool::BootPersist, &options.Common,
      [&](std::optional<devpath_tool::OptionId> option, std::string_view value) -> std::string {
        if (!option) {
          return "boot persist takes no operand: " + std::string(value);
        }
        options.Esp = value; // --esp, its one option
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
  // one), else the machine's, which must be there.
  CommonOptions source = common;
  source.VariableFile.reset();
  VariableDirectory efivars;
  const int opened = OpenVariableDirectory(source, &efivars);
  if (opened != ExitOk) {
    return opened;
  }
  host::PersistRequest request;
  request.Efivars = efivars.Path();
  request.File = common.VariableFile;
  request.Esp = options.Esp;
  request.Root = SystemRoot();
  request.Wait = CommandLockWait(common);
  return Report(qev::internal::FromOutcome(host::PersistVarToFile(request)));
}

} // namespace devpath_boot
