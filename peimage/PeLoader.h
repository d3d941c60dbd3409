// Loading a PE32+ firmware image into host memory so that its entry point
// can be called, as a firmware loader does before it starts a driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "peimage/PeImage.h"
#include "uefi/Uefi.h"

namespace peimage {

// An image placed in a mapping of its own: headers and gaps read-only, each
// section with the protection its flags ask for (never writable and
// executable at once). The mapping is released when the object goes.
class LoadedImage {
public:
  LoadedImage() = default;
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;
  LoadedImage(LoadedImage&& other) noexcept;
  LoadedImage& operator=(LoadedImage&& other) noexcept;
  ~LoadedImage();

  bool Loaded() const { return base_ != nullptr; }
  std::uint8_t* Base() const { return base_; }
  // SizeOfImage: the bytes from Base() that belong to the image.
  std::size_t Size() const { return headers_.SizeOfImage; }
  const Headers& ImageHeaders() const { return headers_; }
  // The image's entry point, relocated; null when nothing is loaded.
  EFI_IMAGE_ENTRY_POINT Entry() const;

private:
  friend Result<LoadedImage> LoadImage(const std::uint8_t* bytes, std::size_t size);
  void Release();

  std::uint8_t* base_ = nullptr;
  std::size_t mapped_ = 0;
  Headers headers_;
};

// Checks and places the size bytes at bytes into a fresh mapping, applies the
// base relocations, sets the section protections, and returns the image. On
// refusal nothing of the file has run.
Result<LoadedImage> LoadImage(const std::uint8_t* bytes, std::size_t size);

// Reads the file at path and loads it as LoadImage does. A directory, a
// file that is not a regular one, an empty file and one larger than 256 MiB
// are refused before any of it is read as an image.
Result<LoadedImage> LoadImageFile(const std::string& path);

} // namespace peimage
