/*
 * Maps UEFI statuses to their names and back through one constant table that all three functions
 * scan from the top. Since lookup, parsing and listing share that table, a new row reaches all of
 * them at once. A status without a row still prints, as hexadecimal, but that text does not parse
 * back. Nothing here changes after compilation, so there is no order of calls to keep.
 */
#include "sim/StatusNames.h"

#include <cstdio>

namespace sim {

namespace {

// UEFI statuses the firmware headers do not define, as the firmware never
// returns them; the simulation can still be made to.
constexpr EFI_STATUS EfiWarnFileSystem = 6;
constexpr EFI_STATUS EfiWarnResetRequired = 7;
// UEFI errors have the top bit of the status set and warnings have it clear, which is why the two
// warnings above are plain numbers.
constexpr EFI_STATUS EfiIpAddressConflict = EfiErrorCode(34);
constexpr EFI_STATUS EfiHttpError = EfiErrorCode(35);

struct NamedStatus {
  EFI_STATUS status;
  const char* name;
};

// Rows stand in the order of their values, warnings before errors, and StatusNameList prints them
// as they stand, so a new row belongs at its value's place.
constexpr NamedStatus StatusNames[] = {
    {EFI_SUCCESS, "EFI_SUCCESS"},
    {EFI_WARN_UNKNOWN_GLYPH, "EFI_WARN_UNKNOWN_GLYPH"},
    {EFI_WARN_DELETE_FAILURE, "EFI_WARN_DELETE_FAILURE"},
    {EFI_WARN_WRITE_FAILURE, "EFI_WARN_WRITE_FAILURE"},
    {EFI_WARN_BUFFER_TOO_SMALL, "EFI_WARN_BUFFER_TOO_SMALL"},
    {EFI_WARN_STALE_DATA, "EFI_WARN_STALE_DATA"},
    {EfiWarnFileSystem, "EFI_WARN_FILE_SYSTEM"},
    {EfiWarnResetRequired, "EFI_WARN_RESET_REQUIRED"},
    {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
    {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
    {EFI_NOT_READY, "EFI_NOT_READY"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
    {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
    {EFI_VOLUME_CORRUPTED, "EFI_VOLUME_CORRUPTED"},
    {EFI_VOLUME_FULL, "EFI_VOLUME_FULL"},
    {EFI_NO_MEDIA, "EFI_NO_MEDIA"},
    {EFI_MEDIA_CHANGED, "EFI_MEDIA_CHANGED"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
    {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED"},
    {EFI_NO_RESPONSE, "EFI_NO_RESPONSE"},
    {EFI_NO_MAPPING, "EFI_NO_MAPPING"},
    {EFI_TIMEOUT, "EFI_TIMEOUT"},
    {EFI_NOT_STARTED, "EFI_NOT_STARTED"},
    {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED"},
    {EFI_ABORTED, "EFI_ABORTED"},
    {EFI_ICMP_ERROR, "EFI_ICMP_ERROR"},
    {EFI_TFTP_ERROR, "EFI_TFTP_ERROR"},
    {EFI_PROTOCOL_ERROR, "EFI_PROTOCOL_ERROR"},
    {EFI_INCOMPATIBLE_VERSION, "EFI_INCOMPATIBLE_VERSION"},
    {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
    {EFI_CRC_ERROR, "EFI_CRC_ERROR"},
    {EFI_END_OF_MEDIA, "EFI_END_OF_MEDIA"},
    {EFI_END_OF_FILE, "EFI_END_OF_FILE"},
    {EFI_INVALID_LANGUAGE, "EFI_INVALID_LANGUAGE"},
    {EFI_COMPROMISED_DATA, "EFI_COMPROMISED_DATA"},
    {EfiIpAddressConflict, "EFI_IP_ADDRESS_CONFLICT"},
    {EfiHttpError, "EFI_HTTP_ERROR"},
};

} // namespace

std::string StatusName(EFI_STATUS status) {
  for (const NamedStatus& entry : StatusNames) {
    if (entry.status == status) {
      return entry.name;
    }
  }
  // Room for "0x", 16 digits and the terminating zero: 19 characters.
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(status));
  return text;
}

std::optional<EFI_STATUS> ParseStatusName(std::string_view name) {
  for (const NamedStatus& entry : StatusNames) {
    // Compares the whole text, case included, so "efi_not_found" and "EFI_NOT" give nullopt.
    if (name == entry.name) {
      return entry.status;
    }
  }
  return std::nullopt;
}

std::string StatusNameList() {
  std::string list;
  for (const NamedStatus& entry : StatusNames) {
    // The list is empty only before the first name, so no separator leads or trails.
    list += list.empty() ? "" : ", ";
    list += entry.name;
  }
  return list;
}

} // namespace sim
