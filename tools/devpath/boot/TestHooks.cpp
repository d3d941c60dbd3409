#include "tools/devpath/boot/TestHooks.h"

#ifdef QEV_DEVPATH_TEST_HOOKS

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace devpath_boot {

namespace {

// The step at which the process ends, as a crash or a SIGKILL would, and
// the variable file another tool (one that takes no lock) creates at the
// first step.
unsigned KillAtStep = 0;

std::string& OtherWriterFile() {
  static std::string file;
  return file;
}

void TestStepHook(unsigned step) {
  if (step == 1 && !OtherWriterFile().empty()) {
    static constexpr char bytes[] = {7, 0, 0, 0, 'o', 't', 'h', 'e', 'r'};
    const int fd = open(OtherWriterFile().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 && write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
      close(fd);
    }
  }
  if (step == KillAtStep) {
    raise(SIGKILL);
  }
}

} // namespace

std::string SystemRootForTests() {
  const char* root = std::getenv("DEVPATH_BOOT_TEST_SYSTEM_ROOT");
  return root != nullptr ? root : "";
}

void ApplyChangeHooks(host::VariableStore& store) {
  if (const char* fail = std::getenv("DEVPATH_BOOT_TEST_FAIL_CHANGE")) {
    store.FailChange(static_cast<unsigned>(std::strtoul(fail, nullptr, 10)));
  }
  if (const char* kill = std::getenv("DEVPATH_BOOT_TEST_KILL_AT_STEP")) {
    KillAtStep = static_cast<unsigned>(std::strtoul(kill, nullptr, 10));
  }
  if (const char* other = std::getenv("DEVPATH_BOOT_TEST_OTHER_WRITER")) {
    OtherWriterFile() = store.Path() + "/" + other + "-" + host::GlobalVariableGuidName;
  }
  store.SetStepHook(TestStepHook);
  if (std::getenv("DEVPATH_BOOT_TEST_EFIVARFS_WRITES") != nullptr) {
    store.UseEfivarfsWrites();
  }
}

} // namespace devpath_boot

#else

namespace devpath_boot {

std::string SystemRootForTests() {
  return "";
}

void ApplyChangeHooks(host::VariableStore&) {}

} // namespace devpath_boot

#endif
