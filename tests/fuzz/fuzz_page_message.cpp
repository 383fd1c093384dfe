// A message from the page through parse_page_message, its arguments through
// the argument decoding of every command in the command table, and the answer and event texts built
// from what was read, each checked against Boost.JSON.
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/text/utf8.hpp"
#include "shell/bridge/transport.hpp"
#include "shell/commands/arguments.hpp"
#include "shell/commands/command_table.hpp"
#include "tests/fuzz/boost_json_reference.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

namespace {

template <class Row>
struct ArgsOf;
template <class Args>
struct ArgsOf<shell::MainThreadCommand<Args>> {
  using type = Args;
};
template <class Args>
struct ArgsOf<shell::TaskCommand<Args>> {
  using type = Args;
};

void check_text(const std::string& s, const char* what) {
  fuzz::check(text::is_valid_utf8(s), what, fuzz::hex_prefix(s));
}

template <class T>
void check_decoded(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    check_text(value, "a string argument is not UTF-8");
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    if (value) check_text(*value, "a string argument is not UTF-8");
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    for (const auto& s : value) check_text(s, "a listed string argument is not UTF-8");
  }
}

// The arguments decoded as every command of the table decodes them.
void decode_all(const shell::Arguments& args) {
  using Rows = boost::describe::describe_members<shell::CommandTable, boost::describe::mod_public>;
  boost::mp11::mp_for_each<Rows>([&](auto row) {
    using Row = std::remove_cvref_t<decltype(std::declval<shell::CommandTable&>().*row.pointer)>;
    using Args = typename ArgsOf<Row>::type;
    const auto decoded = shell::decode_arguments<Args>(row.name, args);
    if (!decoded) {
      check_text(decoded.error(), "a rejection text is not UTF-8");
      return;
    }
    boost::mp11::mp_for_each<boost::describe::describe_members<Args, boost::describe::mod_public>>(
        [&](auto member) { check_decoded((*decoded).*member.pointer); });
  });
}

// `text` must be JSON that Boost.JSON reads as an object; absent when
// Boost.JSON alone refuses one of its numbers.
std::optional<boost::json::object> must_parse(std::string_view text, const char* what) {
  bool refused_number = false;
  auto v = fuzz::boost_parse(text, refused_number);
  if (!v && refused_number) return std::nullopt;
  fuzz::check(v && v->is_object(), what, text.substr(0, 200));
  return v->get_object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  // The text as an arguments object of its own.
  decode_all(shell::Arguments(text));

  const shell::PageMessage message = shell::parse_page_message(text);
  if (const auto* m = std::get_if<shell::MalformedMessage>(&message)) {
    check_text(m->error, "a malformed-message text is not UTF-8");
    return 0;
  }
  if (std::holds_alternative<shell::ExitMessage>(message)) return 0;
  std::int64_t id = 0;
  std::string reply_text;
  if (const auto* u = std::get_if<shell::UnreadableInvoke>(&message)) {
    id = u->id;
    reply_text = u->error;
  } else {
    const auto& invoke = std::get<shell::InvokeMessage>(message);
    id = invoke.id;
    reply_text = "command " + invoke.cmd + " not found";
    bool refused_number = false;
    if (!fuzz::boost_parse(invoke.args, refused_number) && !refused_number) {
      fuzz::finding("the arguments text of an invocation is not JSON", invoke.args.substr(0, 200));
    }
    decode_all(shell::Arguments(invoke.args));
    const auto event =
        must_parse(shell::event_json(invoke.cmd, invoke.args), "event_json is not JSON");
    fuzz::check(!event || event->at("event").as_string() == invoke.cmd,
                "event_json changed the event name");
  }

  const auto answer = must_parse(shell::answer_json(id, service::reject_text(reply_text)),
                                 "answer_json is not JSON");
  fuzz::check(answer && answer->at("id").to_number<std::int64_t>() == id,
              "answer_json changed the id");
  fuzz::check(answer->at("value").as_string() == text::utf8_lossy(reply_text),
              "answer_json changed the text");
  must_parse(shell::answer_json(id, service::resolve_json("null")), "answer_json is not JSON");
  return 0;
}
