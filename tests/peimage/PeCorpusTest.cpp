// The image fuzzer's regression files: each is refused with its reason, and
// the verdict is the same at the preferred base and away from it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "peimage/PeImage.h"

namespace {

using peimage::Refusal;

struct CorpusCase {
  const char* File;
  Refusal Expected;
};

const CorpusCase CorpusCases[] = {
    {"regression-relocation-patches-directory", Refusal::RelocationPatchesRelocations},
    {"regression-file-alignment-0x300", Refusal::BadAlignment},
    {"regression-file-alignment-256", Refusal::BadAlignment},
    {"regression-section-data-misaligned", Refusal::BadAlignment},
    {"regression-section-data-in-headers", Refusal::SectionDataOverlapsHeaders},
    {"regression-image-base-off-64-kib", Refusal::BadAlignment},
    {"regression-size-of-image-off-section-alignment", Refusal::BadAlignment},
    {"regression-size-of-headers-off-file-alignment", Refusal::BadAlignment},
    {"regression-relocation-of-header-page", Refusal::RelocationPatchesHeaders},
    {"regression-code-beyond-file-data", Refusal::CodeBeyondFileData},
    {"regression-certificate-entry-past-table", Refusal::BadCertificateTable},
    {"regression-certificate-table-over-section-data", Refusal::CertificateTableOverlapsImage},
    {"seed-driver", Refusal::None},
    {"seed-signed-driver", Refusal::None},
};

std::vector<std::uint8_t> ReadCorpusFile(const std::string& name) {
  std::ifstream file(std::string(QEV_PEIMAGE_CORPUS) + "/" + name, std::ios::binary);
  // A fatal assertion cannot be used in a function that returns a value, so an unreadable file is
  // recorded as a failure and comes back as an empty vector.
  EXPECT_TRUE(file) << name;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>());
}

TEST(PeCorpus, RegressionsAreRefusedWithTheirReason) {
  for (const CorpusCase& entry : CorpusCases) {
    SCOPED_TRACE(entry.File);
    const std::vector<std::uint8_t> bytes = ReadCorpusFile(entry.File);
    const peimage::Result<> whole = peimage::ValidateAndLayOut(bytes.data(), bytes.size());
    EXPECT_EQ(peimage::RefusalOf(whole), entry.Expected) << peimage::MessageOf(whole);

    const peimage::Result<peimage::Headers> read = peimage::ReadHeaders(bytes.data(), bytes.size());
    // The same verdict is now sought step by step. Each step runs only if the one before it
    // succeeded, so staged ends up holding the first refusal, whichever step gave it.
    peimage::Result<> staged = read.Ok() ? peimage::CheckHeaders(read.Value(), bytes.size())
                                         : peimage::Result<>(read.Error());
    if (staged.Ok()) {
      const peimage::Headers& headers = read.Value();
      // The buffer is sized from the header only after CheckHeaders has accepted it. LayOutImage
      // receives a bare pointer with no length, so the buffer must hold SizeOfImage bytes.
      std::vector<std::uint8_t> image(headers.SizeOfImage);
      // At ImageBase no address has to change, yet the faulty relocations in the corpus must still
      // be refused.
      staged = peimage::LayOutImage(bytes.data(), bytes.size(), headers, image.data(),
                                    headers.ImageBase);
    }
    EXPECT_EQ(peimage::RefusalOf(staged), entry.Expected) << peimage::MessageOf(staged);
  }
}

// A small file may declare a large image; it is laid out like any other.
TEST(PeCorpus, SmallFileDeclaringALargeImage) {
  const std::vector<std::uint8_t> bytes = ReadCorpusFile("regression-image-of-16-mib");
  const peimage::Result<peimage::Headers> read = peimage::ReadHeaders(bytes.data(), bytes.size());
  ASSERT_TRUE(read.Ok());
  EXPECT_EQ(read.Value().SizeOfImage, 16u << 20);
  // The file is under 8 KiB while its header asks for 16 MiB, so nearly all of the image has no
  // bytes in the file.
  EXPECT_LT(bytes.size(), 0x2000u);
  const peimage::Result<> result = peimage::ValidateAndLayOut(bytes.data(), bytes.size());
  EXPECT_TRUE(result.Ok()) << peimage::MessageOf(result);
}

} // namespace
