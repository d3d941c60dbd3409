#include "host/disk/NvmeIdentify.h"

#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace devpath_disk {

namespace {

constexpr std::uint8_t IdentifyOpcode = 0x06;
constexpr std::uint32_t IdentifyNamespaceCns = 0;
constexpr std::uint32_t IdentifyPageSize = 4096;
constexpr std::uint32_t IdentifyTimeoutMs = 5000;

std::string Failure(const std::string& path, const char* what, int error) {
  std::string text = std::string(what) + " through " + path + ": " + std::strerror(error);
  if (error == EACCES || error == EPERM) {
    text += " (the NVMe admin command needs root)";
  } else if (error == ENOTTY || error == EINVAL) {
    text += " (not an NVMe namespace device)";
  }
  return text;
}

} // namespace

NvmeIdentity ReadNvmeIdentity(int fd, const std::string& path) {
  NvmeIdentity identity;
  int id;
  do {
    id = ioctl(fd, NVME_IOCTL_ID);
  } while (id < 0 && errno == EINTR);
  if (id <= 0) {
    identity.Error = Failure(path, "the namespace id", id < 0 ? errno : ENOTTY);
    return identity;
  }
  identity.NamespaceId = static_cast<std::uint32_t>(id);
  identity.Page.assign(IdentifyPageSize, 0);
  nvme_admin_cmd command;
  std::memset(&command, 0, sizeof command);
  command.opcode = IdentifyOpcode;
  command.nsid = identity.NamespaceId;
  command.addr = reinterpret_cast<std::uintptr_t>(identity.Page.data());
  command.data_len = IdentifyPageSize;
  command.cdw10 = IdentifyNamespaceCns;
  command.timeout_ms = IdentifyTimeoutMs;
  int status;
  do {
    status = ioctl(fd, NVME_IOCTL_ADMIN_CMD, &command);
  } while (status < 0 && errno == EINTR);
  if (status != 0) {
    identity.Error = status < 0 ? Failure(path, "Identify Namespace", errno)
                                : "Identify Namespace through " + path +
                                      ": the controller answered status " + std::to_string(status);
    identity.Page.clear();
  }
  return identity;
}

} // namespace devpath_disk
