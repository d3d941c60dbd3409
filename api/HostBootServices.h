// The boot services behind the host API's calls into the firmware library:
// AllocatePool and FreePool on the host heap, safe from several threads.
#pragma once

namespace qev {

// Points ModuleBootServices at the host table when no table is set. A table
// that is already set (a simulated platform's pool in the tests) stays and
// is used instead. Safe to call from several threads at once; the API calls
// it before every conversion.
void UseHostBootServices();

} // namespace qev
