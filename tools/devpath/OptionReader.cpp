/*
 * Walks argv one argument per Next call, matching option names against the caller's table; each
 * call overwrites the value, index or error left by the one before.
 */
#include "tools/devpath/OptionReader.h"

#include "host/TextCodec.h"

namespace devpath_tool {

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
    // Only a "--" argument is split, at its first '=': "--file=a=b" has the value "a=b", and
    // "--file=" an empty one.
    const size_t equals = arg.substr(0, 2) == "--" ? arg.find('=') : std::string_view::npos;
    const std::string_view name = arg.substr(0, equals);
    // Stops at the matching row; index_ equal to the table's size means no match.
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

} // namespace devpath_tool
