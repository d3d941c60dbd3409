#include "tools/common/OptionReader.h"

#include <algorithm>
#include <vector>

#include "host/TextCodec.h"

namespace tool_options {

OptionReader::Kind OptionReader::Next() {
  while (next_ < argc_) {
    const std::string_view arg = argv_[next_++];
    const bool negativeNumber =
        negativeNumbers_ && arg.size() > 1 && arg[1] >= '0' && arg[1] <= '9';
    if (optionsEnded_ || arg.empty() || arg[0] != '-' || negativeNumber) {
      value_ = arg;
      return Operand;
    }
    if (arg == "--") {
      optionsEnded_ = true;
      continue;
    }
    const size_t equals = arg.substr(0, 2) == "--" ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    for (index_ = 0; index_ < options_.size() && options_[index_].Name != name; ++index_) {
    }
    if (index_ == options_.size()) {
      error_ = "unknown option " + host::EscapeForMessage(arg);
      return Bad;
    }
    const OptionSpec& option = options_[index_];
    if (option.ValueName == nullptr) {
      if (equals != std::string_view::npos) {
        error_ = std::string(name) + " takes no value";
        return Bad;
      }
      value_ = {};
    } else if (equals != std::string_view::npos) {
      value_ = arg.substr(equals + 1);
    } else if (next_ < argc_) {
      value_ = argv_[next_++];
    } else {
      error_ = std::string(name) + " needs " + option.ValueName;
      return Bad;
    }
    return Option;
  }
  return End;
}

namespace {

// The edit distance of two short names, by the usual two-row table.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) {
    previous[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      current[j] = std::min(
          {previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

} // namespace

std::string_view ClosestName(std::string_view given, std::span<const std::string_view> names) {
  // Names are short; a long argument is no typing slip.
  constexpr std::size_t longest = 64;
  if (given.empty() || given.size() > longest) {
    return {};
  }
  std::string_view prefixed;
  std::size_t prefixes = 0;
  for (const std::string_view name : names) {
    if (name.substr(0, given.size()) == given) {
      prefixed = name;
      ++prefixes;
    }
  }
  if (prefixes == 1) {
    return prefixed;
  }
  std::string_view best;
  std::size_t bestDistance = 3;
  for (const std::string_view name : names) {
    const std::size_t distance = EditDistance(given, name);
    if (distance < bestDistance && distance < name.size() / 2 + 1) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

std::string DidYouMean(std::string_view given, std::span<const std::string_view> names) {
  const std::string_view name = ClosestName(given, names);
  return name.empty() ? std::string() : " (did you mean " + std::string(name) + "?)";
}

} // namespace tool_options
