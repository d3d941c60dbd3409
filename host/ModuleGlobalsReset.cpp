/*
 * Clears the four module globals, so a later run finds no pointer left by an earlier one.
 */
#include "host/ModuleGlobalsReset.h"

#include "uefi/ModuleGlobals.h"

namespace host {

void ResetModuleGlobals() {
  ModuleSystemTable = nullptr;
  ModuleBootServices = nullptr;
  ModuleRuntimeServices = nullptr;
  ModulePcdProtocol = nullptr;
}

} // namespace host
