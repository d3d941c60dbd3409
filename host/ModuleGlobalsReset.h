// Putting the driver's module globals back to their state at load, for host
// code that runs the linked driver (or library code that reads the globals)
// more than once in one process.
#pragma once

namespace host {

// Sets ModuleSystemTable, ModuleBootServices, ModuleRuntimeServices and
// ModulePcdProtocol to null, as a fresh load of the image has them.
void ResetModuleGlobals();

} // namespace host
