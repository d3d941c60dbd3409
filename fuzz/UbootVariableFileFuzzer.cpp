// Fuzzes the reader of U-Boot's variable file on arbitrary file bytes.
//
// Input: the file bytes. They are read as they are, and again with the
// header's length and CRC-32 set to the file's, so that the entries behind a
// header that does not match them are read too.
//
// Checks: a refused file says where (a byte of the file, or its end) and what
// is wrong, and gives no variables; a file that is read is whole and sound,
// so writing its variables back gives a file of the same size that reads as
// the same variables (its padding zeros, where the one read may hold
// anything).

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "host/Crc32.h"
#include "host/UbootVariableFile.h"

namespace {

void Check(const std::vector<std::uint8_t>& bytes) {
  host::UbootVariableFileContent content;
  host::UbootFileDamage damage;
  if (!host::DecodeUbootVariableFile(bytes, &content, &damage)) {
    QEV_FUZZ_CHECK(!damage.What.empty());
    // At the end of the file for an entry cut short there.
    QEV_FUZZ_CHECK(damage.Offset <= bytes.size());
    QEV_FUZZ_CHECK(content.Variables.empty());
    return;
  }
  std::vector<std::uint8_t> again;
  std::string error;
  QEV_FUZZ_CHECK(host::EncodeUbootVariableFile(content, &again, &error));
  QEV_FUZZ_CHECK(again.size() == bytes.size());
  host::UbootVariableFileContent reread;
  QEV_FUZZ_CHECK(host::DecodeUbootVariableFile(again, &reread, &damage));
  QEV_FUZZ_CHECK(reread == content);
}

void Put32(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    (*bytes)[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  Check(bytes);
  if (size >= host::UbootVariableFileHeaderSize && size <= 0xFFFFFFFF) {
    Put32(&bytes, 16, static_cast<std::uint32_t>(size));
    Put32(&bytes, 20,
          host::Crc32(bytes.data() + host::UbootVariableFileHeaderSize,
                      size - host::UbootVariableFileHeaderSize));
    Check(bytes);
  }
  return 0;
}
