#pragma once
// The state of one strict decoding pass over a padded JSON text, and the
// scalar readers the record templates are built from. Each reader returns
// false after recording the first failure with its place in the text.
// A failure is either about a well-formed value (its type, range, length or
// fields) or a limit of the reader's, or about the text's form; the form's
// failures are named by the grammar's reading (syntax_fault.hpp) once a
// pass has failed.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json/read_error.hpp"
#include "platform/json/syntax_fault.hpp"
#include "platform/json/text_input.hpp"

namespace morvane::json {

namespace detail {
namespace od = simdjson::ondemand;
}  // namespace detail

struct Parser::Impl {
  detail::od::parser parser;
};

namespace detail {

inline simdjson::padded_string_view padded_view(PaddedText text) {
  return simdjson::padded_string_view(text.text.data(), text.text.size(), text.capacity);
}

class ReadContext {
 public:
  ReadContext(simdjson::padded_string_view text, od::document& doc)
      : begin_(text.data()), end_(text.data() + text.size()), doc_(doc) {}

  od::document& doc() { return doc_; }

  // Record a failure of the text's form at `where`, a place inside the
  // text. Always false.
  bool fail(const char* where, std::string message);
  // Record a failure of a well-formed value, or a limit of the reader's,
  // at `where`. Always false.
  bool fail_value(const char* where, std::string message);
  // Record a failure that simdjson reported, at the reader's current place.
  // Always false.
  bool fail_simdjson(simdjson::error_code error);
  // "invalid type: <kind of v>, expected <expected>" at v. Always false.
  bool fail_type(od::value& v, od::json_type kind, std::string_view expected);
  // The same for a root value that is not an object or an array.
  bool fail_root_type(od::json_type kind, std::string_view expected);

  // The closing bracket that the reader has just passed.
  const char* just_closed();
  // Where `v` starts in the text.
  static const char* start_of(od::value& v) { return v.raw_json_token().data(); }
  // The scalar token of `v`: as simdjson hands it out, it runs up to the
  // next token (a string stuck to it included) and the white space in
  // between is cut off; and where simdjson split bytes stuck to its first
  // one off as tokens of their own (it takes some control characters for
  // brackets or commas), they are part of it, so that "1\x0c" fails the
  // number's grammar rather than reading as 1.
  std::string_view scalar_token(od::value& v) const;

  // The content of the string whose opening quote is just before `raw`,
  // read straight from the text when it holds no escape (the usual case:
  // nothing is unescaped into the parser's buffer). False when it holds one.
  bool plain_string(const char* raw, std::string_view& out) const {
    const char* p = raw;
    while (p < end_ && *p != '"') {
      if (*p == '\\') return false;
      ++p;
    }
    if (p == end_) return false;
    out = std::string_view(raw, static_cast<std::size_t>(p - raw));
    return true;
  }

  ReadError error() const;
  // True when the failure recorded is about a well-formed value or a limit.
  bool about_a_value() const { return about_a_value_; }
  // `message` with the place of `where`, as error() words a failure.
  ReadError error_at(const char* where, std::string_view message) const;

 private:
  const char* current();

  const char* begin_;
  const char* end_;
  od::document& doc_;
  std::string message_;
  const char* where_ = nullptr;
  bool about_a_value_ = false;
};

std::string_view kind_name(od::json_type kind);

// Scalars. `max` / `min` bound integer fields; numbers round once from the text.
bool read_unsigned(ReadContext& c, od::value& v, std::uint64_t max, std::uint64_t& out);
bool read_signed(ReadContext& c, od::value& v, std::int64_t min, std::int64_t max,
                 std::int64_t& out);
bool read_float(ReadContext& c, od::value& v, float& out);
bool read_double(ReadContext& c, od::value& v, double& out);
bool read_bool(ReadContext& c, od::value& v, bool& out);
bool read_string(ReadContext& c, od::value& v, std::string& out);
// Sets `null` and consumes the value when it is JSON null.
bool check_null(ReadContext& c, od::value& v, bool& null);
// Consumes any value, checking that it is well-formed all the way down.
bool skip_value(ReadContext& c, od::value& v);
// Fails when anything but white space follows the root value.
bool expect_end(ReadContext& c);

// Walks the members of the object `v` in text order, calling
// `on_member(field, key_at)` with the member and the place of its key's
// opening quote; the call must consume the value. Stops at the first failure.
template <class OnMember>
bool for_each_member(ReadContext& c, od::object& object, OnMember&& on_member) {
  for (auto item : object) {
    od::field field;
    if (auto e = std::move(item).get(field)) return c.fail_simdjson(e);
    if (!on_member(field, field.key().raw() - 1)) return false;
  }
  return true;
}
template <class OnMember>
bool for_each_member(ReadContext& c, od::value& v, OnMember&& on_member) {
  od::object object;
  if (auto e = v.get_object().get(object)) return c.fail_simdjson(e);
  return for_each_member(c, object, on_member);
}

// The text of `field`'s key, whose opening quote is at `key_at`: read where
// it lies when it holds no escape, unescaped otherwise. Fails on a bad escape.
inline bool key_text(ReadContext& c, od::field& field, const char* key_at, std::string_view& key) {
  if (c.plain_string(key_at + 1, key) || !field.unescaped_key().get(key)) return true;
  return c.fail(key_at, "invalid string escape");
}

// As for_each_member, calling `on_field(key, key_at, value)` with the
// unescaped key.
template <class OnField>
bool for_each_field(ReadContext& c, od::object& object, OnField&& on_field) {
  return for_each_member(c, object, [&](od::field& field, const char* key_at) {
    std::string_view key;
    return key_text(c, field, key_at, key) && on_field(key, key_at, field.value());
  });
}
template <class OnField>
bool for_each_field(ReadContext& c, od::value& v, OnField&& on_field) {
  od::object object;
  if (auto e = v.get_object().get(object)) return c.fail_simdjson(e);
  return for_each_field(c, object, on_field);
}

// Walks the elements of the array `v` in order, calling `on_element(value)`,
// which must consume it. Stops at the first failure.
template <class OnElement>
bool for_each_element(ReadContext& c, od::value& v, OnElement&& on_element) {
  od::array array;
  if (auto e = v.get_array().get(array)) return c.fail_simdjson(e);
  for (auto item : array) {
    od::value element;
    if (auto e = std::move(item).get(element)) return c.fail_simdjson(e);
    if (!on_element(element)) return false;
  }
  return true;
}

// The failure of one pass of a reading, and whether it is about a value or
// a limit.
struct PassFailure {
  ReadError error;
  bool about_a_value = false;
};

// One pass of `read(context)` over `text`: nullopt when it read the text.
template <class Read>
std::optional<PassFailure> read_pass(od::parser& parser, simdjson::padded_string_view text,
                                     Read& read) {
  od::document doc;
  if (auto e = parser.iterate(text).get(doc)) {
    return PassFailure{error_at(std::string_view(text.data(), text.size()), text.size(),
                                simdjson::error_message(e))};
  }
  ReadContext context(text, doc);
  if (read(context)) return std::nullopt;
  return PassFailure{context.error(), context.about_a_value()};
}

// The error that a failed pass over `text` ends with: the first fault,
// reading left to right. The grammar's reading finds the first fault of
// the text's form, within a token that starts at T. A fault of a value (a
// type, a range, a length, a field) or a limit of the reader's comes first
// when it stands strictly before T: the pass's own failure when it is one,
// else the failure of a pass over the text before T, when that one is about
// a value (the grammar found that text well-formed as far as it goes; a
// failure of form there is only where the text was cut). Without a fault of
// form, the pass's failure stands.
template <class Read>
ReadError first_fault(od::parser& parser, simdjson::padded_string_view text, Read& read,
                      PassFailure failure) {
  std::optional<SyntaxFault> syntax =
      first_syntax_fault(std::string_view(text.data(), text.size()));
  if (!syntax) return std::move(failure.error);
  if (failure.about_a_value) {
    return failure.error.at < syntax->token ? std::move(failure.error) : std::move(syntax->error);
  }
  if (syntax->token > 0 && syntax->token < text.size()) {
    const simdjson::padded_string before(text.data(), syntax->token);
    if (auto earlier = read_pass(parser, before, read);
        earlier && earlier->about_a_value && earlier->error.at < syntax->token) {
      return std::move(earlier->error);
    }
  }
  return std::move(syntax->error);
}

// One strict pass of `read(context)` over `text`, which returns false after
// recording the first failure. When it fails (or simdjson's first pass
// refuses the text), the error names the first fault in the text, which
// may take one more pass over the text before a fault of its form: `read`
// may thus run twice, and what it built is the caller's to drop with the
// failure.
template <class Read>
std::expected<void, ReadError> read_text(od::parser& parser, simdjson::padded_string_view text,
                                         Read& read) {
  std::optional<PassFailure> failure = read_pass(parser, text, read);
  if (!failure) return {};
  return std::unexpected(first_fault(parser, text, read, std::move(*failure)));
}

}  // namespace detail
}  // namespace morvane::json
