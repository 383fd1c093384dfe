#pragma once
// What a caller hands the strict reader, without the parser's own headers:
// a text to read where it lies, and the parser to keep between reads.
#include <cstddef>
#include <memory>
#include <string_view>

namespace morvane::json {

// The parser reads up to this many bytes past the end of a text.
inline constexpr std::size_t kReadPadding = 64;

// A text whose buffer has `capacity` readable bytes, at least kReadPadding
// more than the text, so that it is read in place without a copy.
struct PaddedText {
  std::string_view text;
  std::size_t capacity = 0;
};

// The parser's buffers, sized for the largest text read so far: a caller
// that reads often keeps one, so that a read does not pay for them again.
// One read at a time.
class Parser {
 public:
  struct Impl;

  Parser();
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// True when `bytes` is well-formed UTF-8 (the parser's vectorised check,
// for texts of megabytes).
bool is_valid_utf8(std::string_view bytes);

}  // namespace morvane::json
