// The optional-data text decision of the host API: host::ClassifyOptionalData,
// the one rule devpath boot list and format --load-option show the data by.
#include "qev/DevicePath.hpp"

#include <vector>

#include "api/Errors.h"
#include "host/OptionalDataText.h"

namespace qev {

namespace {

// Indexed by host::OptionalDataText::Kind.
constexpr OptionalDataKind Kinds[] = {OptionalDataKind::Binary, OptionalDataKind::Ucs2,
                                      OptionalDataKind::Ascii};
static_assert(host::OptionalDataText::Bytes == 0 && host::OptionalDataText::Ucs2 == 1 &&
              host::OptionalDataText::Ascii == 2);

} // namespace

Result<OptionalDataText> ClassifyOptionalData(ByteView data) noexcept {
  return internal::CatchOutOfMemory([&]() -> Result<OptionalDataText> {
    host::OptionalDataText host =
        host::ClassifyOptionalData(std::vector<std::uint8_t>(data.begin(), data.end()));
    OptionalDataText text;
    text.Kind = Kinds[host.Encoding];
    text.Text = std::move(host.Text);
    text.TrailingZero = host.TrailingZero;
    text.TextSize = host.TextSize;
    return text;
  });
}

} // namespace qev
