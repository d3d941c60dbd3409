// FormatCore next to glibc snprintf and {fmt}'s format_to_n producing the
// same text, for ASCII and CHAR16 output, and FormatCore's count-only pass.
// Before measuring, every case checks that all produce the same text (except
// %,d, which groups).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <locale>
#include <string>
#include <string_view>
#include <tuple>

#if QEV_BENCH_WITH_FMT
#include <fmt/format.h>
#endif

#include "print/Format.h"

namespace {

// FormatCore has to be told the width of both the format literal and the output, so Wide goes only
// with the callables built from u"" literals and the ASCII ones run with flags 0.
constexpr UINTN Wide = WideFormat | WideOutput;
// Keeps the wide flags because the counting pass reuses the callable with the CHAR16 format; Ours
// tests the CountOnly bit to leave out the buffer.
constexpr UINTN Count = CountOnly | WideFormat | WideOutput;
// Counted in characters, not bytes: the same number is the size argument for the CHAR8 and the
// CHAR16 buffer. The longest case, line200, needs 208 and a terminator.
constexpr UINTN BufferCharacters = 512;

const UINT8 GuidBytes[16] = {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11,
                             0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};
const UINT8 OtherGuidBytes[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
constexpr const char* Text40 = "VendorDefinedTextOfFortyCharactersLong!!";
constexpr const char* ShortText = "EFI\\BOOT\\BOOTX64.EFI";

// The GUID as snprintf needs it: the fields already taken apart.
struct GuidFields {
  unsigned data1, data2, data3, b[8];
};

GuidFields Fields(const UINT8* guid) {
  GuidFields f;
  // The first three fields are little-endian: 61 DF E4 8B becomes 8BE4DF61, and GuidBytes as a
  // whole prints as 8BE4DF61-93CA-11D2-AA0D-00E098032B8C. A UINT8 promotes to int, so the top byte
  // is made unsigned before the shift by 24 can reach the sign bit.
  f.data1 = guid[0] | guid[1] << 8 | guid[2] << 16 | static_cast<unsigned>(guid[3]) << 24;
  f.data2 = guid[4] | guid[5] << 8;
  f.data3 = guid[6] | guid[7] << 8;
  for (int i = 0; i < 8; ++i) {
    f.b[i] = guid[8 + i];
  }
  return f;
}

// A macro rather than a constant, so that it can be joined to the neighbouring literals in the
// line200 format. Its eleven conversions must stay in step with GUID_FMT and GUID_ARGS.
#define GUID_FORMAT "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
#define GUID_FMT "{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}"
#define GUID_ARGS(f)                                                                               \
  f.data1, f.data2, f.data3, f.b[0], f.b[1], f.b[2], f.b[3], f.b[4], f.b[5], f.b[6], f.b[7]

// One call of the engine with a case's literal format (checked at compile
// time, as at every call site in the firmware).
#define ENGINE_CALL(format)                                                                        \
  [](void* buffer, UINT64 size, UINTN flags, auto... args) {                                       \
    return FormatWithFlags(buffer, size, flags, format, args...);                                  \
  }

template <typename Call, typename... Args>
void Ours(benchmark::State& state, UINTN flags, Call call, Args... args) {
  CHAR16 buffer[BufferCharacters];
  for (auto _ : state) {
    // A counting run gets no buffer and size 0, so it yields only the length.
    const UINT64 length = (flags & CountOnly) != 0 ? call(nullptr, 0, flags, args...)
                                                   : call(buffer, BufferCharacters, flags, args...);
    benchmark::DoNotOptimize(length);
    benchmark::ClobberMemory();
  }
}

template <typename... Args>
void Libc(benchmark::State& state, const char* format, Args... args) {
  char buffer[BufferCharacters];
  for (auto _ : state) {
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    benchmark::DoNotOptimize(length);
    // Counts as a read of memory, so the compiler cannot drop the text written in one iteration
    // because the next one overwrites it.
    benchmark::ClobberMemory();
  }
}

#if QEV_BENCH_WITH_FMT
// A locale that groups digits by threes with ",", as %,d does: {fmt} groups
// only through a locale ("{:L}").
const std::locale& GroupingLocale() {
  struct CommaGrouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // One character of value 3, a group size and not the digit "3". The last size repeats, so
    // 1234567 becomes 1,234,567.
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale owns the facet and deletes it, hence no matching delete here. The text check of the
  // grouped case makes the first call, so the construction is not timed.
  static const std::locale locale(std::locale::classic(), new CommaGrouping);
  return locale;
}

bool UsesLocale(const char* format) {
  // Finds only a bare "{:L}" style field; a specification with something after the L would take
  // the path without a locale and lose its grouping.
  return std::string_view(format).find(":L}") != std::string_view::npos;
}

// format_to_n into the same buffer, terminated as snprintf terminates. A
// grouped format goes through the locale overload, which {fmt} offers as
// format_to only; the texts are far shorter than the buffer.
template <typename... Args>
void Fmt(benchmark::State& state, const char* format, Args... args) {
  char buffer[BufferCharacters];
  // Decided once, outside the loop, so that the search of the format is not timed.
  const bool grouped = UsesLocale(format);
  for (auto _ : state) {
    char* end = nullptr;
    if (grouped) {
      end = fmt::format_to(buffer, GroupingLocale(), fmt::runtime(format), args...);
    } else {
      // The limit of 511 leaves room for the terminator, which is stored at the returned end.
      end = fmt::format_to_n(buffer, sizeof buffer - 1, fmt::runtime(format), args...).out;
    }
    *end = 0;
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
}

template <typename... Args>
std::string FmtText(const char* format, Args... args) {
  return UsesLocale(format) ? fmt::format(GroupingLocale(), fmt::runtime(format), args...)
                            : fmt::format(fmt::runtime(format), args...);
}
#endif

// Registers the five variants of one case and checks that they agree.
int failures = 0;

// Formats the case once with each formatter, compares the texts, then registers the timed runs.
// The tuple theirs feeds both snprintf and {fmt}, so libc and fmtFormat must take the same
// arguments in the same order, while ours follows the engine's formats.
template <typename AsciiCall, typename WideCall, typename... OurArgs, typename... LibcArgs>
void Register(const std::string& name, AsciiCall ascii, WideCall wide, bool sameText,
              const char* libc, const char* fmtFormat, std::tuple<OurArgs...> ours,
              std::tuple<LibcArgs...> theirs) {
  char expected[BufferCharacters];
  CHAR8 asciiOut[BufferCharacters];
  CHAR16 wideOut[BufferCharacters];
  std::apply([&](auto... a) { std::snprintf(expected, sizeof expected, libc, a...); }, theirs);
  std::apply([&](auto... a) { ascii(asciiOut, BufferCharacters, 0, a...); }, ours);
  std::apply([&](auto... a) { wide(wideOut, BufferCharacters, Wide, a...); }, ours);
  const UINT64 counted = std::apply([&](auto... a) { return wide(nullptr, 0, Count, a...); }, ours);
  std::string wideNarrow;
  // Narrowing keeps the low byte only, which loses nothing for these ASCII texts.
  for (const CHAR16* p = wideOut; *p != 0; ++p) {
    wideNarrow += static_cast<char>(*p);
  }
  // The count must equal the length without the terminator, and the wide text must match the ASCII
  // one, even when sameText is false. That flag only drops the comparison with snprintf: for
  // comma, -1,234,567 against -1234567.
  if (counted != wideNarrow.size() || wideNarrow != asciiOut ||
      (sameText && wideNarrow != expected)) {
    std::fprintf(stderr, "%s: texts differ\n  ours:     %s\n  snprintf: %s\n", name.c_str(),
                 asciiOut, expected);
    // Counted rather than fatal, so that one run reports the mismatches of all cases before main
    // gives up.
    ++failures;
  }
#if QEV_BENCH_WITH_FMT
  const std::string fmtText =
      std::apply([&](auto... a) { return FmtText(fmtFormat, a...); }, theirs);
  // A grouped text has no snprintf counterpart here and is compared with the engine's ASCII text
  // instead.
  if (UsesLocale(fmtFormat) ? fmtText != asciiOut : sameText && fmtText != expected) {
    std::fprintf(stderr, "%s: texts differ\n  fmt:      %s\n  snprintf: %s\n", name.c_str(),
                 fmtText.c_str(), expected);
    ++failures;
  }
  std::apply(
      [&](auto... a) {
        // The inner lambda captures by copy because it runs from main after Register has returned,
        // when references to its parameters would dangle. Copied pointers stay valid since they
        // point to literals or namespace-scope arrays.
        benchmark::RegisterBenchmark((name + "/fmt").c_str(),
                                     [=](benchmark::State& s) { Fmt(s, fmtFormat, a...); });
      },
      theirs);
#else
  (void)fmtFormat;
#endif
  std::fprintf(stderr, "%-8s %3zu characters: %s\n", name.c_str(), wideNarrow.size(), asciiOut);
  std::apply(
      [&](auto... a) {
        benchmark::RegisterBenchmark((name + "/snprintf").c_str(),
                                     [=](benchmark::State& s) { Libc(s, libc, a...); });
      },
      theirs);
  std::apply(
      [&](auto... a) {
        benchmark::RegisterBenchmark((name + "/ascii").c_str(),
                                     [=](benchmark::State& s) { Ours(s, 0, ascii, a...); });
        benchmark::RegisterBenchmark((name + "/char16").c_str(),
                                     [=](benchmark::State& s) { Ours(s, Wide, wide, a...); });
        // Differs from the char16 run only in its flags.
        benchmark::RegisterBenchmark((name + "/count").c_str(),
                                     [=](benchmark::State& s) { Ours(s, Count, wide, a...); });
      },
      ours);
}

void RegisterCases() {
  const GuidFields g = Fields(GuidBytes);
  const GuidFields h = Fields(OtherGuidBytes);
  // The engine's %x has to print capital digits, as the check against %X demands: Pci(0x1F,0x3).
  Register("pci", ENGINE_CALL("Pci(0x%x,0x%x)"), ENGINE_CALL(u"Pci(0x%x,0x%x)"), true,
           "Pci(0x%X,0x%X)", "Pci(0x{:X},0x{:X})", std::tuple(0x1Fu, 0x3u),
           std::tuple(0x1Fu, 0x3u));
  // The engine takes a pointer to the 16 bytes, the other two the eleven separate numbers, so
  // taking the GUID apart is not part of their time.
  Register("guid", ENGINE_CALL("%g"), ENGINE_CALL(u"%g"), true, GUID_FORMAT, GUID_FMT,
           std::tuple(GuidBytes), std::tuple(GUID_ARGS(g)));
  Register("hex64", ENGINE_CALL("0x%lx"), ENGINE_CALL(u"0x%lx"), true, "0x%llX", "0x{:X}",
           std::tuple(0x123456789ABCDEF0ull), std::tuple(0x123456789ABCDEF0ull));
  Register("decimal", ENGINE_CALL("%d"), ENGINE_CALL(u"%d"), true, "%d", "{}", std::tuple(-1234567),
           std::tuple(-1234567));
  Register("comma", ENGINE_CALL("%,d"), ENGINE_CALL(u"%,d"), false, "%d", "{:L}",
           std::tuple(-1234567), std::tuple(-1234567));
  Register("ascii40", ENGINE_CALL("%a"), ENGINE_CALL(u"%a"), true, "%s", "{}", std::tuple(Text40),
           std::tuple(Text40));
  // The last three fields test padding: "     -42", "BEEF  " and "00077". {fmt} aligns numbers to
  // the right by default, so only the second needs an explicit "<". Each GUID is one argument in
  // the first tuple and eleven in the second.
  Register(
      "line200",
      ENGINE_CALL("PciRoot(0x%x)/Pci(0x%x,0x%x)/Sata(0x%x,0xFFFF,0x%x)/HD(%d,GPT,%g,0x%lx,0x%lx)/"
                  "VenHw(%g)/File(%a)/Id[%8d|%-6X|%05u]"),
      ENGINE_CALL(u"PciRoot(0x%x)/Pci(0x%x,0x%x)/Sata(0x%x,0xFFFF,0x%x)/HD(%d,GPT,%g,0x%lx,0x%lx)/"
                  u"VenHw(%g)/File(%a)/Id[%8d|%-6X|%05u]"),
      true,
      "PciRoot(0x%X)/Pci(0x%X,0x%X)/Sata(0x%X,0xFFFF,0x%X)/HD(%d,GPT," GUID_FORMAT
      ",0x%llX,0x%llX)/VenHw(" GUID_FORMAT ")/File(%s)/Id[%8d|%-6X|%05u]",
      "PciRoot(0x{:X})/Pci(0x{:X},0x{:X})/Sata(0x{:X},0xFFFF,0x{:X})/HD({},GPT," GUID_FMT
      ",0x{:X},0x{:X})/VenHw(" GUID_FMT ")/File({})/Id[{:8}|{:<6X}|{:05}]",
      std::tuple(0u, 0x1Cu, 0x2u, 0x3u, 0x0u, 1, GuidBytes, 0x800ull, 0x10000000ull, OtherGuidBytes,
                 ShortText, -42, 0xBEEFu, 77u),
      std::tuple(0u, 0x1Cu, 0x2u, 0x3u, 0x0u, 1, GUID_ARGS(g), 0x800ull, 0x10000000ull,
                 GUID_ARGS(h), ShortText, -42, 0xBEEFu, 77u));
}

} // namespace

int main(int argc, char** argv) {
  RegisterCases();
  // Stops before anything is timed, since speeds of differing texts could not be compared.
  if (failures != 0) {
    return 1;
  }
  // Removes the options it knows from argv, so the next check sees only those left over.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
