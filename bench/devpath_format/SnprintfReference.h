// A hand-written snprintf formatter for the node kinds of the benchmark
// corpus, producing the same texts as the device-path formatter (with vendor
// shortcuts) from the same node fields. For comparison only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends the text of the path (nodes joined by "/", instances by ",") to
// out. Returns false for a node kind it does not know.
bool SnprintfFormatPath(const std::uint8_t* path, std::size_t size, std::string* out);
