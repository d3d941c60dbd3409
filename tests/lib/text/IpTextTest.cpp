/*
 * Drives the IPv4 and IPv6 parsers from tables of texts through one shared check, CheckAddresses.
 * A row gives the address bytes in network order, or none when the text must be refused and the
 * output left untouched. The tables also fix how lenient the parsers are: much of what follows a
 * complete address is ignored, but a prefix length out of range is refused.
 */
#include "lib/text/IpText.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "lib/text/TextLength.h"

namespace {

constexpr UINT8 Untouched = 0xEE;

struct AddressCase {
  const CHAR16* text;
  std::vector<UINT8> address; // empty: the parse fails
};

// Makes the text printable in failure messages; the cast keeps the characters intact because the
// texts here are ASCII.
std::string Narrow(const CHAR16* text) {
  std::string narrow;
  for (; *text != 0; ++text) {
    narrow += static_cast<char>(*text);
  }
  return narrow;
}

// Size is the length of the address in bytes. It cannot be deduced from the arguments, so callers
// name it: 4 for IPv4, 16 for IPv6.
template <size_t Size>
void CheckAddresses(EFI_STATUS (*parse)(const CHAR16*, UINT8*),
                    const std::vector<AddressCase>& cases) {
  for (const AddressCase& c : cases) {
    std::array<UINT8, Size> output;
    output.fill(Untouched);
    const bool ok = !c.address.empty();
    EXPECT_EQ(parse(c.text, output.data()), ok ? EFI_SUCCESS : EFI_UNSUPPORTED) << Narrow(c.text);
    std::vector<UINT8> expected = ok ? c.address : std::vector<UINT8>(Size, Untouched);
    EXPECT_EQ(std::vector<UINT8>(output.begin(), output.end()), expected) << Narrow(c.text);
  }
  std::array<UINT8, Size> output;
  EXPECT_EQ(parse(nullptr, output.data()), EFI_INVALID_PARAMETER);
  // The text 1 is no address either, so this status shows that the null output is reported ahead
  // of the bad text.
  EXPECT_EQ(parse(u"1", nullptr), EFI_INVALID_PARAMETER);
}

TEST(ParseIpv4Text, ReadsFourDecimalBytesAndOptionalPrefixes) {
  const std::vector<UINT8> a1234 = {1, 2, 3, 4};
  // Leading zeros do not mean octal: 010 is ten. Text after the fourth number is ignored, yet a
  // second prefix is still checked, so /8/16 passes and /8/33 fails. The number of twenty digits
  // does not fit in 64 bits and must be refused, not wrapped into range.
  CheckAddresses<4>(ParseIpv4Text, {
                                       {u"192.168.0.1", {0xC0, 0xA8, 0x00, 0x01}},
                                       {u"010.001.0.1", {0x0A, 0x01, 0x00, 0x01}},
                                       {u"10.0.0.1/8", {10, 0, 0, 1}},
                                       {u"10.0.0.1/32", {10, 0, 0, 1}},
                                       {u"1.2.3.4.5", a1234},
                                       {u"1.2.3.4abc", a1234},
                                       {u"1.2.3.4/", a1234},
                                       {u"1.2.3.4/8/16", a1234},
                                       {u"255.255.255.255", {255, 255, 255, 255}},
                                       {u"10.0.0.1/33", {}},
                                       {u"1.2.3.4/8/33", {}},
                                       {u"256.0.0.1", {}},
                                       {u"1.2.3", {}},
                                       {u"1..2.3", {}},
                                       {u" 1.2.3.4", {}},
                                       {u"1.2.3.99999999999999999999", {}},
                                       {u"1,2.3.4", {}},
                                       {u"", {}},
                                   });
}

TEST(ParseIpv6Text, ReadsGroupsDoubleColonAndPrefix) {
  std::vector<UINT8> zeros(16, 0);
  std::vector<UINT8> one = zeros;
  // Each group fills two bytes, high byte first, so ::1 sets byte 15 and 1:: sets byte 1.
  one[15] = 1;
  std::vector<UINT8> oneFirst = zeros;
  oneFirst[1] = 1;
  const std::vector<UINT8> eight = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8};
  // The double colon stands for the groups missing from eight: three are written here, so five are
  // zero and 34 lands in bytes 12 and 13.
  std::vector<UINT8> split = zeros; // 12::34:56
  split[0] = 0;
  split[1] = 0x12;
  split[12] = 0;
  split[13] = 0x34;
  split[14] = 0;
  split[15] = 0x56;
  std::vector<UINT8> fe80 = zeros; // fe80::abcd
  fe80[0] = 0xFE;
  fe80[1] = 0x80;
  fe80[14] = 0xAB;
  fe80[15] = 0xCD;
  // After eight groups a further :9 or :: is ignored, but a slash must bring a decimal number up
  // to 128, so /129, /x and /a fail. Seven groups need a double colon, eight groups behind one are
  // too many, and a second one is refused. A group may start with 0x but has at most four digits,
  // even when the extra ones are zeros, as in 00001.
  CheckAddresses<16>(ParseIpv6Text, {
                                        {u"::", zeros},
                                        {u"::1", one},
                                        {u"1::", oneFirst},
                                        {u"1:2:3:4:5:6:7:8", eight},
                                        {u"1:2:3:4:5:6:7:8/64", eight},
                                        {u"1:2:3:4:5:6:7:8/128", eight},
                                        {u"1:2:3:4:5:6:7:8:9", eight},
                                        {u"1:2:3:4:5:6:7:8::", eight},
                                        {u":::", zeros},
                                        {u"::/64", zeros},
                                        {u"0x12::34:56", split},
                                        {u"FE80::abcd", fe80},
                                        {u"1:2:3:4:5:6:7:8/129", {}},
                                        {u":1", {}},
                                        {u"1::2::3", {}},
                                        {u"::1:2:3:4:5:6:7:8", {}},
                                        {u"1:2:3:4:5:6:7", {}},
                                        {u"1::2:", {}},
                                        {u"12345::", {}},
                                        {u"00001::", {}},
                                        {u"1:2:3:4:5:6:7:8/x", {}},
                                        {u"1:2:3:4:5:6:7:8/a", {}},
                                        {u"::/64:1", zeros},
                                        {u"", {}},
                                        {u"g::", {}},
                                    });
}

} // namespace
