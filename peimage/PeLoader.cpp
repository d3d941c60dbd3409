#include "peimage/PeLoader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

namespace peimage {
namespace {

// Files larger than this are refused before they are read.
constexpr std::uint64_t MaxFileSize = 256u << 20;

int ProtectionOf(std::uint32_t characteristics) {
  int protection = PROT_NONE;
  if ((characteristics & SectionRead) != 0) {
    protection |= PROT_READ;
  }
  if ((characteristics & SectionWrite) != 0) {
    protection |= PROT_READ | PROT_WRITE;
  }
  if ((characteristics & SectionExecute) != 0) {
    protection |= PROT_READ | PROT_EXEC;
  }
  return protection;
}

std::uint64_t AlignToPage(std::uint64_t value) {
  return (value + PageSize - 1) / PageSize * PageSize;
}

Result HostError(const std::string& what) {
  return Result{Refusal::HostFailure, what + ": " + std::strerror(errno)};
}

} // namespace

LoadedImage::LoadedImage(LoadedImage&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), mapped_(std::exchange(other.mapped_, 0)),
      headers_(std::move(other.headers_)) {}

LoadedImage& LoadedImage::operator=(LoadedImage&& other) noexcept {
  if (this != &other) {
    Release();
    base_ = std::exchange(other.base_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    headers_ = std::move(other.headers_);
  }
  return *this;
}

LoadedImage::~LoadedImage() {
  Release();
}

void LoadedImage::Release() {
  if (base_ != nullptr) {
    munmap(base_, mapped_);
  }
  base_ = nullptr;
  mapped_ = 0;
  headers_ = Headers{};
}

EFI_IMAGE_ENTRY_POINT LoadedImage::Entry() const {
  if (base_ == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<EFI_IMAGE_ENTRY_POINT>(base_ + headers_.AddressOfEntryPoint);
}

Result LoadImage(const std::uint8_t* bytes, std::size_t size, LoadedImage& image) {
  image.Release();
  Headers headers;
  Result result = ReadHeaders(bytes, size, headers);
  if (!result.Ok()) {
    return result;
  }
  result = CheckHeaders(headers, size);
  if (!result.Ok()) {
    return result;
  }
  if (sysconf(_SC_PAGESIZE) != PageSize) {
    return Result{Refusal::HostFailure, "host page size is not 4 KiB"};
  }
  const std::size_t mapped = AlignToPage(headers.SizeOfImage);
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    return HostError("cannot map " + std::to_string(mapped) + " bytes for the image");
  }
  auto* base = static_cast<std::uint8_t*>(memory);
  result = LayOutImage(bytes, size, headers, base, reinterpret_cast<std::uint64_t>(base));
  if (result.Ok() && mprotect(base, mapped, PROT_READ) != 0) {
    result = HostError("cannot protect the image headers");
  }
  for (const Section& section : headers.Sections) {
    if (!result.Ok()) {
      break;
    }
    if (section.Extent() != 0 &&
        mprotect(base + section.VirtualAddress, AlignToPage(section.Extent()),
                 ProtectionOf(section.Characteristics)) != 0) {
      result = HostError("cannot protect section '" + section.Name + "'");
    }
  }
  if (!result.Ok()) {
    munmap(base, mapped);
    return result;
  }
  image.base_ = base;
  image.mapped_ = mapped;
  image.headers_ = std::move(headers);
  return result;
}

Result LoadImageFile(const std::string& path, LoadedImage& image) {
  image = LoadedImage{};
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    return HostError("cannot open " + path);
  }
  const std::streamoff length = file.tellg();
  if (length < 0) {
    return HostError("cannot read " + path);
  }
  if (static_cast<std::uint64_t>(length) > MaxFileSize) {
    return Result{Refusal::ImageTooLarge, path + " is larger than 256 MiB"};
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), length)) {
    return HostError("cannot read " + path);
  }
  return LoadImage(bytes.data(), bytes.size(), image);
}

} // namespace peimage
