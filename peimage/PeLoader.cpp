/*
 * Turns the bytes of a PE32+ file into an image mapped in this process, ready to be entered.
 * LoadImageFile reads the file into a buffer and hands it to LoadImage, which parses and checks
 * the headers, fills writable memory and only then narrows the page protections. The first refusal
 * ends the load. On success the mapping passes to a LoadedImage, so a pointer from Entry() or
 * Base() is good only while the object that owns the mapping lives.
 */
#include "peimage/PeLoader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace peimage {
namespace {

// Files larger than this are refused before they are read.
constexpr std::uint64_t MaxFileSize = 256u << 20;

// Write and execute each bring read with them. A section with none of the three flags gets
// PROT_NONE, so touching it faults.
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

// Rounds up: 0x1234 gives 0x2000, while 0x1000 and 0 stay as they are. The 64-bit sum cannot wrap
// for a 32-bit size.
std::uint64_t AlignToPage(std::uint64_t value) {
  return (value + PageSize - 1) / PageSize * PageSize;
}

// What a file that is not a regular one is, for a refusal.
std::string FileKind(mode_t mode) {
  if (S_ISCHR(mode)) {
    return "a character device";
  }
  if (S_ISBLK(mode)) {
    return "a block device";
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "a special file";
}

// Call this straight after the failing call, before another one can overwrite errno.
LoadError HostError(const std::string& what) {
  return LoadError{Refusal::HostFailure, what + ": " + std::strerror(errno)};
}

} // namespace

// The source is left with a null base_, so its destructor does not unmap memory that now belongs
// here.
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

// Clearing the fields makes a second call harmless and brings Size() back to 0.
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

Result<LoadedImage> LoadImage(const std::uint8_t* bytes, std::size_t size) {
  Result<Headers> read = ReadHeaders(bytes, size);
  if (!read.Ok()) {
    return read.Error();
  }
  Headers headers = std::move(read).Value();
  Result<> result = CheckHeaders(headers, size);
  if (!result.Ok()) {
    return result.Error();
  }
  // mprotect works in whole host pages. With larger ones, neighbouring sections 4 KiB apart could
  // not have different protections.
  if (sysconf(_SC_PAGESIZE) != PageSize) {
    return LoadError{Refusal::HostFailure, "host page size is not 4 KiB"};
  }
  const std::size_t mapped = AlignToPage(headers.SizeOfImage);
  void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    return HostError("cannot map " + std::to_string(mapped) + " bytes for the image");
  }
  auto* base = static_cast<std::uint8_t*>(memory);
  // The address of the mapping itself is the load address, so relocated pointers are right only at
  // this place and the image must not be moved afterwards.
  result = LayOutImage(bytes, size, headers, base, reinterpret_cast<std::uint64_t>(base));
  // The whole mapping turns read-only first and the loop then sets each section. The other order
  // would take the sections' write and execute rights away again.
  if (result.Ok() && mprotect(base, mapped, PROT_READ) != 0) {
    result = HostError("cannot protect the image headers");
  }
  for (const Section& section : headers.Sections) {
    if (!result.Ok()) {
      break;
    }
    // An empty section has no pages to protect. An extent of 0x1800 covers two pages, 0x2000
    // bytes.
    if (section.Extent() != 0 &&
        mprotect(base + section.VirtualAddress, AlignToPage(section.Extent()),
                 ProtectionOf(section.Characteristics)) != 0) {
      result = HostError("cannot protect section '" + section.Name + "'");
    }
  }
  // No LoadedImage owns the mapping yet, so a failure in layout or protection has to unmap it
  // here.
  if (!result.Ok()) {
    munmap(base, mapped);
    return result.Error();
  }
  LoadedImage image;
  image.base_ = base;
  image.mapped_ = mapped;
  image.headers_ = std::move(headers);
  return image;
}

Result<LoadedImage> LoadImageFile(const std::string& path) {
  struct stat about {};
  if (stat(path.c_str(), &about) != 0) {
    return HostError("cannot open " + path);
  }
  if (S_ISDIR(about.st_mode)) {
    return LoadError{Refusal::NotAFile, path + " is a directory, not an image file"};
  }
  // Tested before open, because opening a FIFO for reading can block until a writer appears.
  if (!S_ISREG(about.st_mode)) {
    return LoadError{Refusal::NotAFile, path + " is not a regular file (" +
                                            FileKind(about.st_mode) + "), not an image file"};
  }
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return HostError("cannot open " + path);
  }
  // Read to the end rather than trust the size: some files report 0 bytes
  // and still have content.
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t count = read(file, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      // The message is built before close, which may change errno.
      const LoadError failed = HostError("cannot read " + path);
      close(file);
      return failed;
    }
    if (count == 0) {
      break;
    }
    // Tested before the chunk is appended, so the buffer never holds more than the limit; exactly
    // 256 MiB still passes.
    if (bytes.size() + static_cast<std::size_t>(count) > MaxFileSize) {
      close(file);
      return LoadError{Refusal::ImageTooLarge, path + " is larger than 256 MiB"};
    }
    bytes.insert(bytes.end(), chunk, chunk + count);
  }
  close(file);
  if (bytes.empty()) {
    return LoadError{Refusal::NotAFile, path + " is empty"};
  }
  return LoadImage(bytes.data(), bytes.size());
}

} // namespace peimage
