#pragma once
// The state of one strict decoding pass over a padded JSON text, and the
// scalar readers the record templates are built from. Each reader returns
// false after recording the first failure with its place in the text.
#include <simdjson.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace morvane::json {

// A decoding failure: what went wrong and where ("... at line L column C").
struct ReadError {
  std::string message;
};

namespace detail {

namespace od = simdjson::ondemand;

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
  // "invalid type: <kind of v>, expected <expected>" at v. Always false.
  bool fail_type(od::value& v, od::json_type kind, std::string_view expected);

  // The closing bracket that the reader has just passed.
  const char* just_closed();
  // Where `v` starts in the text.
  static const char* start_of(od::value& v) { return v.raw_json_token().data(); }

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

  const char* begin_;
  const char* end_;
  od::document& doc_;
  std::string message_;
  const char* where_ = nullptr;
};

// A failure of simdjson's first pass over `text`, with its place.
ReadError iterate_error(simdjson::padded_string_view text, simdjson::error_code error);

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

}  // namespace detail
}  // namespace morvane::json
