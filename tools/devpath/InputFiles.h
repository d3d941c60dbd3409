// Bounded reading of the devpath tool's inputs: a whole file (or standard
// input) for binary data, and standard input line by line for texts. Every
// failure is one line of text naming the input and the fault; nothing throws.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace devpath_tool {

// The most a tool reads as one input: a whole file, or one line. No device
// path or variable comes near it (a node holds at most 65,535 bytes), and it
// keeps /dev/zero or a runaway pipe from exhausting memory.
inline constexpr size_t InputLimit = 16 * 1024 * 1024;
inline constexpr const char* InputLimitText = "16 MiB";

// Reads all of the regular file at path. False, with *error one line naming
// the file and the fault ("FILE: is a directory, not a regular file"), for a
// file that cannot be opened, is not a regular file, holds more than
// InputLimit bytes or cannot be read.
bool ReadRegularFile(const std::string& path, std::vector<unsigned char>* data, std::string* error);

// ReadRegularFile, or all of standard input when path is "-"; the error for
// a file that is not a regular file points at "OPTION -" (option names the
// option that gave the path).
bool ReadInputFile(const std::string& path, std::vector<unsigned char>* data, std::string* error,
                   const char* option = "--file");

// What standard-input mode prints on standard output for an input line that
// fails, so that output line N still belongs to input line N: a line holding
// one tab. No converted line can be mistaken for it: parse prints
// hexadecimal digits, format a text without control characters.
inline constexpr const char* FailedLineMark = "\t";

// How an input of ConvertEach came: an argument, or a line of standard input.
enum class InputKind { Argument, Line };

// Converts each argument, labelled "argument N: " when there are several,
// or when there are none each line of standard input, labelled "line N: ",
// printing FailedLineMark in place of a line that fails (one longer than
// InputLimit too, without calling convert). It stops once standard output
// cannot be written (a reader that has gone). convert returns
// false for an input that failed, after saying why on standard error.
// Returns true when every input converted; false also when standard input
// cannot be read (said on standard error).
bool ConvertEach(const std::vector<std::string_view>& arguments,
                 const std::function<bool(std::string_view input, const std::string& label,
                                          InputKind kind)>& convert);

// Splits a file descriptor (standard input) into lines.
class LineReader {
public:
  enum Result { Line, TooLong, End, Failed };

  explicit LineReader(int fd) : fd_(fd) {}

  // Reads the next line into *line, without its line feed; the last line
  // need not end in one. TooLong, with Error() naming the line, as soon as
  // a line is seen to be longer than InputLimit; the next call skips the
  // rest of it and reads the line after it. End once the input is used up;
  // Failed, with Error() saying why, on a read error.
  Result Next(std::string* line);

  // The 1-based number of the line Next returned last.
  size_t LineNumber() const { return number_; }
  const std::string& Error() const { return error_; }

private:
  // Reads more bytes into buffer_; false at the end of the input or on error.
  bool Fill();

  int fd_;
  std::vector<char> buffer_;
  size_t start_ = 0;   // the first byte of the next line
  size_t scanned_ = 0; // bytes from start_ on up to here hold no line feed
  bool ended_ = false;
  bool failed_ = false;
  bool skipping_ = false; // within a line longer than InputLimit
  size_t number_ = 0;
  std::string error_;
};

} // namespace devpath_tool
