// The hooks the boot commands' tests use to fail a change, end the process
// at a step, play a second writer, write as on efivarfs and move the system
// root. They act only in the test build of devpath (devpath_test_build,
// compiled with QEV_DEVPATH_TEST_HOOKS), which nothing installs; in the
// installed devpath SystemRootForTests() is "" and ApplyChangeHooks does
// nothing, and no environment variable is read.
#pragma once

#include <string>

#include "host/VariableFiles.h"

namespace devpath_boot {

// The root of /sys and /proc: DEVPATH_BOOT_TEST_SYSTEM_ROOT in the test
// build, else "" (the machine's own).
std::string SystemRootForTests();

// In the test build, from the environment: DEVPATH_BOOT_TEST_FAIL_CHANGE=N
// makes the N-th change fail, DEVPATH_BOOT_TEST_KILL_AT_STEP=N kills the
// process with SIGKILL at the N-th step of the changes,
// DEVPATH_BOOT_TEST_OTHER_WRITER=NAME creates the variable NAME at the first
// step, as a tool that takes no lock could, and
// DEVPATH_BOOT_TEST_EFIVARFS_WRITES=1 writes, removes and locks as on
// efivarfs.
void ApplyChangeHooks(host::VariableStore& store);

} // namespace devpath_boot
