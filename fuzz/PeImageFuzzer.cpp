// Fuzzes the PE32+ image loader's validation and lay-out on arbitrary file
// bytes. Nothing of the image runs.
//
// Input: the file bytes, in a heap block of exactly their size.
//
// Checks: a refusal always has a message; the input is
// never written; and reading, checking and laying out step by step (into an
// exactly-sized image buffer, at another load address) refuses with the same
// code as ValidateAndLayOut.
//
// Images whose headers pass and declare more than LaidOutImageLimit bytes
// are only read and checked: laying out means zeroing the whole image, and a
// few small files declaring 16 MiB images would slow every run down to a
// crawl. The lay-out code does not depend on the size beyond that.

#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "peimage/PeImage.h"

namespace {

constexpr std::uint32_t LaidOutImageLimit = 1u << 20;
constexpr std::uint64_t StagedLoadAddress = 0x0000123456780000ULL;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> file(new std::uint8_t[size == 0 ? 1 : size]);
  std::memcpy(file.get(), data, size);
  qevfuzz::PoolScope poolScope;

  const peimage::Result<peimage::Headers> read = peimage::ReadHeaders(file.get(), size);
  peimage::Result<> staged =
      read.Ok() ? peimage::CheckHeaders(read.Value(), size) : peimage::Result<>(read.Error());
  QEV_FUZZ_CHECK(staged.Ok() || !staged.Error().Message.empty());
  if (staged.Ok()) {
    const peimage::Headers& headers = read.Value();
    QEV_FUZZ_CHECK(headers.SizeOfImage <= peimage::MaxImageSize);
    if (headers.SizeOfImage > LaidOutImageLimit) {
      return 0;
    }
    std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[headers.SizeOfImage]);
    staged = peimage::LayOutImage(file.get(), size, headers, image.get(), StagedLoadAddress);
  }
  QEV_FUZZ_CHECK(staged.Ok() || !staged.Error().Message.empty());
  QEV_FUZZ_CHECK(std::memcmp(file.get(), data, size) == 0);

  const peimage::Result<> whole = peimage::ValidateAndLayOut(file.get(), size);
  QEV_FUZZ_CHECK(whole.Ok() || !whole.Error().Message.empty());
  QEV_FUZZ_CHECK(peimage::RefusalOf(staged) == peimage::RefusalOf(whole));
  QEV_FUZZ_CHECK(std::memcmp(file.get(), data, size) == 0);
  return 0;
}
