// The walk for callers that read the values themselves, over the strict
// reader's checks and failure places.
#include "platform/json/value_walk.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include "platform/json/read_context.hpp"

namespace morvane::json {

namespace detail {

// A Value points at this state: the context that records a failure, the parser's value still to be
// consumed, and its start in the text for placed().
struct WalkedValue {
  ReadContext& context;
  od::value& value;
  const char* start;  // where the value begins in the text
};

std::expected<void, std::string> walk_object(std::string_view text, void* each,
                                             bool (*call)(void*, std::string_view, Value&)) {
  // There is one parser per thread, kept between calls so its buffers are reused, which is why a
  // walk must not start another walk on the same thread.
  thread_local od::parser parser;
  // The text is copied into a buffer with the padding that the parser reads past its end.
  const simdjson::padded_string padded(text);
  auto read = [&](ReadContext& c) {
    od::json_type type;
    if (auto e = c.doc().type().get(type)) return c.fail_simdjson(e);
    if (type != od::json_type::object) return c.fail_root_type(type, "an object");
    od::value root;
    if (auto e = c.doc().get_value().get(root)) return c.fail_simdjson(e);
    // The root object is wrapped like any member, so members() hands its fields over exactly as it
    // does for nested objects.
    WalkedValue state{c, root, ReadContext::start_of(root)};
    Value value(state);
    // The walk succeeds only when every callback returned true and nothing but white space follows
    // the object.
    return value.members([&](std::string_view key, Value& v) { return call(each, key, v); }) &&
           expect_end(c);
  };
  // Only the reader's message is passed on, and it already names the line and column in the whole
  // text.
  if (auto done = read_text(parser, padded, read); !done) {
    return std::unexpected(std::move(done.error().message));
  }
  return {};
}

}  // namespace detail

bool Value::kind(Kind& out) {
  detail::od::json_type type;
  // Reading the type can itself find malformed text; the context then records the failure and
  // false comes back.
  if (auto e = state_->value.type().get(type)) return state_->context.fail_simdjson(e);
  switch (type) {
    case detail::od::json_type::object:
      out = Kind::Object;
      break;
    case detail::od::json_type::array:
      out = Kind::Array;
      break;
    case detail::od::json_type::string:
      out = Kind::String;
      break;
    case detail::od::json_type::number:
      out = Kind::Number;
      break;
    case detail::od::json_type::boolean:
      out = Kind::Boolean;
      break;
    case detail::od::json_type::null:
      out = Kind::Null;
      break;
  }
  return true;
}

bool Value::string(std::string& out) {
  return detail::read_string(state_->context, state_->value, out);
}

bool Value::number(std::string_view& out) {
  // The token is taken before skipping, so `out` views the number as written, and skip_value then
  // checks it against the grammar.
  out = state_->context.scalar_token(state_->value);
  return detail::skip_value(state_->context, state_->value);  // checks the grammar
}

bool Value::boolean(bool& out) { return detail::read_bool(state_->context, state_->value, out); }

bool Value::skip() { return detail::skip_value(state_->context, state_->value); }

bool Value::walk_elements(void* each, OnElement call) {
  detail::ReadContext& c = state_->context;
  return detail::for_each_element(c, state_->value, [&](detail::od::value& element) {
    // Each element gets a fresh state in this callback's frame, so the Value handed over lives
    // only until the callback returns.
    detail::WalkedValue state{c, element, detail::ReadContext::start_of(element)};
    Value value(state);
    return call(each, value);
  });
}

bool Value::walk_members(void* each, OnMember call) {
  detail::ReadContext& c = state_->context;
  return detail::for_each_field(
      c, state_->value, [&](std::string_view key, const char*, detail::od::value& member) {
        detail::WalkedValue state{c, member, detail::ReadContext::start_of(member)};
        Value value(state);
        return call(each, key, value);
      });
}

std::string Value::placed(std::string_view message) const {
  // The message is placed where this value starts in the text, not where the reading stopped.
  return state_->context.error_at(state_->start, message).message;
}

}  // namespace morvane::json
