#pragma once
// The state of one strict decoding pass over a padded JSON text, and the
// scalar readers the record templates are built from. Each reader returns
// false after recording the first failure with its place in the text.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json/read_error.hpp"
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

  // Record a failure at `where`, a place inside the text. Always false.
  bool fail(const char* where, std::string message);
  // Record a failure at the reader's current place. Always false.
  bool fail_here(std::string message);
  // Record a failure that simdjson reported. Always false.
  bool fail_simdjson(simdjson::error_code error);
  // As fail_simdjson for a member that does not read. Its key is not
  // unescaped until asked for, so a bad escape in the key just before the
  // fault (`{"\q","a":1}`) comes first and is named at the key.
  bool fail_member(simdjson::error_code error);
  // "invalid literal <token>" at `at`, a literal that simdjson refused;
  // unless it is a well-formed one that the text ends right after, which
  // simdjson refuses for want of a byte after it: the fault is then the end,
  // where a comma or a closing bracket is missing.
  bool fail_literal(const char* at, std::string_view token);
  // "invalid type: <kind of v>, expected <expected>" at v, or, when v is not
  // the well-formed value its first byte announces ("tru", "nul", "1x", a
  // string with a bad escape), the failure that names it. Always false.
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
  // brackets or commas), they are part of it: "1\x0c" is one malformed
  // number, not the number 1.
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
  // `message` with the place of `where`, as error() words a failure.
  ReadError error_at(const char* where, std::string_view message) const;

 private:
  const char* current();
  // `token`, a scalar token at `at`, as scalar_token extends it.
  std::string_view whole_token(const char* at, std::string_view token) const;
  // Fails naming the scalar `token` at `at` when it is not a well-formed
  // value of `kind`; true when it is. `unescape` reads a string's content.
  template <class Unescape>
  bool check_scalar(const char* at, std::string_view token, od::json_type kind,
                    Unescape&& unescape);

  const char* begin_;
  const char* end_;
  od::document& doc_;
  std::string message_;
  const char* where_ = nullptr;
};

// `message` at the byte offset `at` of `text`.
ReadError error_at(std::string_view text, std::size_t at, std::string message);

// Why simdjson's first pass refused `text` with `error`, read as JSON reads
// it: the first invalid UTF-8 byte, backslash outside a string, bad escape,
// control character inside a string, or string left open. The first pass
// takes a backslash for an escape anywhere and refuses the whole text at
// once, so that a fault of another kind (a missing comma, a value of the
// wrong kind) may come first; such a fault starts before `cut`.
struct FirstPassFault {
  ReadError error;
  std::size_t cut = 0;
};
FirstPassFault first_pass_fault(simdjson::padded_string_view text, simdjson::error_code error);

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
    if (auto e = std::move(item).get(field)) return c.fail_member(e);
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

// One strict pass of `read(context)` over `text`, which returns false after
// recording the first failure. When simdjson's first pass refuses the text,
// the text before the fault it found is read the same way (and that prefix
// once more with an empty string at the cut, when the fault is inside a
// string there), so that the failure named is the first one in the text.
// `read` may thus run more than once; every run but the last ends in a
// failure, and what it built is the caller's to drop with that failure.
template <class Read>
std::expected<void, ReadError> read_text(od::parser& parser, simdjson::padded_string_view text,
                                         Read& read) {
  od::document doc;
  if (auto e = parser.iterate(text).get(doc)) {
    FirstPassFault fault = first_pass_fault(text, e);
    if (fault.cut > 0 && fault.cut < text.size()) {
      const simdjson::padded_string before(text.data(), fault.cut);
      auto earlier = read_text(parser, before, read);
      // A value complete before the fault is followed by it.
      if (earlier) return std::unexpected(error_at(text, fault.cut, "trailing characters"));
      // The text before it ends at the fault: a failure there is that end.
      if (earlier.error().at < fault.cut) return earlier;
      // A fault inside a string that starts at the cut comes after the
      // string's own place: read with an empty string there, a comma or
      // colon missing before it is named first.
      if (text.data()[fault.cut] == '"') {
        std::string probe(text.data(), fault.cut);
        probe += "\"\"";
        const simdjson::padded_string with_empty(probe);
        auto placed = read_text(parser, with_empty, read);
        if (!placed && placed.error().at == fault.cut &&
            placed.error().message.starts_with("malformed JSON")) {
          return placed;
        }
      }
    }
    return std::unexpected(std::move(fault.error));
  }
  ReadContext context(text, doc);
  if (!read(context)) return std::unexpected(context.error());
  return {};
}

}  // namespace detail
}  // namespace morvane::json
