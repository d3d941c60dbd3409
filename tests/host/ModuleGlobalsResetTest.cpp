/*
 * Points the four module globals at local tables, so that a null afterwards proves the reset
 * cleared it; the reset also keeps later tests from seeing pointers to dead locals.
 */
#include "host/ModuleGlobalsReset.h"

#include <gtest/gtest.h>

#include "uefi/ModuleGlobals.h"

namespace {

TEST(ModuleGlobalsReset, EveryGlobalIsNullAfterwards) {
  EFI_SYSTEM_TABLE system{};
  EFI_BOOT_SERVICES boot{};
  EFI_RUNTIME_SERVICES runtime{};
  PCD_PROTOCOL pcd{};
  ModuleSystemTable = &system;
  ModuleBootServices = &boot;
  ModuleRuntimeServices = &runtime;
  ModulePcdProtocol = &pcd;

  host::ResetModuleGlobals();

  EXPECT_EQ(ModuleSystemTable, nullptr);
  EXPECT_EQ(ModuleBootServices, nullptr);
  EXPECT_EQ(ModuleRuntimeServices, nullptr);
  EXPECT_EQ(ModulePcdProtocol, nullptr);
}

} // namespace
