#pragma once
// One walk over a JSON object for a caller that reads the values itself and
// words their failures in its own terms (the page's messages and the
// arguments of its commands). Each value is handed over where it stands in
// the text; whatever is read or skipped is checked as the strict reader
// checks it, and a text that is not well-formed ends the walk with the
// reader's error, which names the place (line and column) in the whole text.
// The parser itself stays behind this header.
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

namespace morvane::json {

enum class Kind { Object, Array, String, Number, Boolean, Null };

namespace detail {
struct WalkedValue;
}

// One value met during a walk, valid only inside the call that hands it
// over, which must consume it: read it, walk it or skip it. Every call that
// returns bool returns false once the text has turned out not to be
// well-formed; the walk then ends with that failure.
class Value {
 public:
  explicit Value(detail::WalkedValue& state) : state_(&state) {}

  bool kind(Kind& out);
  // Read a value of their kind: the unescaped text of a string, the text of
  // a number as written (checked against the grammar), a boolean.
  bool string(std::string& out);
  bool number(std::string_view& out);
  bool boolean(bool& out);
  // Consumes the value, checking that it is well-formed all the way down.
  bool skip();

  // Hands each element of an array over in order: `each(Value&)`, which
  // returns false to end the walk.
  template <class Each>
  bool elements(Each&& each) {
    return walk_elements(&each, [](void* f, Value& v) {
      return (*static_cast<std::remove_reference_t<Each>*>(f))(v);
    });
  }
  // Hands each member of an object over in text order, repeated keys each
  // time: `each(std::string_view key, Value&)`, which returns false to end
  // the walk.
  template <class Each>
  bool members(Each&& each) {
    return walk_members(&each, [](void* f, std::string_view key, Value& v) {
      return (*static_cast<std::remove_reference_t<Each>*>(f))(key, v);
    });
  }

  // `message` with the place where this value starts: "... at line L column C".
  std::string placed(std::string_view message) const;

 private:
  using OnElement = bool (*)(void*, Value&);
  using OnMember = bool (*)(void*, std::string_view, Value&);
  bool walk_elements(void* each, OnElement call);
  bool walk_members(void* each, OnMember call);

  detail::WalkedValue* state_;
};

// Walks `text`, which must be one JSON object and nothing but white space
// after it, handing each member over as Value::members does. Fails with the
// reader's error text, which names its place in `text`. Not to be called
// from inside a walk (each thread has one parser).
template <class Each>
std::expected<void, std::string> walk_object(std::string_view text, Each&& each);

namespace detail {
std::expected<void, std::string> walk_object(std::string_view text, void* each,
                                             bool (*call)(void*, std::string_view, Value&));
}

template <class Each>
std::expected<void, std::string> walk_object(std::string_view text, Each&& each) {
  return detail::walk_object(text, &each, [](void* f, std::string_view key, Value& v) {
    return (*static_cast<std::remove_reference_t<Each>*>(f))(key, v);
  });
}

}  // namespace morvane::json
