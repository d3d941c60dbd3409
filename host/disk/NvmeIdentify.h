// The identity of an NVMe namespace as its controller reports it, read from
// the namespace's block device through the kernel's NVMe admin passthrough.
#pragma once

#include <string>

#include "host/disk/SysfsHardwarePath.h"

namespace devpath_disk {

// The namespace id of the open namespace device fd (path for messages) and
// its Identify Namespace data (CNS 0). The admin command needs root
// (CAP_SYS_ADMIN); without it, or on a device that is not an NVMe
// namespace, Error says so.
NvmeIdentity ReadNvmeIdentity(int fd, const std::string& path);

} // namespace devpath_disk
