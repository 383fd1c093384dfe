// A message from the page through parse_page_message (which decodes its
// arguments for its command), the text also as the arguments of one command
// of each argument record of the command table (in a message of its own,
// through parse_page_message), and the answer and event texts built from
// what was read, each checked against Boost.JSON.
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

using Rows = boost::describe::describe_members<shell::CommandTable, boost::describe::mod_public>;

template <class Row>
using ArgsOf = typename std::remove_cvref_t<decltype(std::declval<shell::CommandTable&>().*
                                                     Row::pointer)>::args_type;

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

// The arguments as the command `command` decoded them.
template <class Args>
void check_arguments(std::string_view command, const shell::Arguments& args) {
  const auto decoded = args.get<Args>(command);
  if (!decoded) {
    check_text(decoded.error(), "a rejection text is not UTF-8");
    return;
  }
  boost::mp11::mp_for_each<boost::describe::describe_members<Args, boost::describe::mod_public>>(
      [&](auto member) { check_decoded((*decoded).*member.pointer); });
}

// The arguments of an invocation of `command`, when it names a command.
void check_invocation(const shell::InvokeMessage& invoke) {
  boost::mp11::mp_for_each<Rows>([&](auto row) {
    if (row.name == invoke.cmd) check_arguments<ArgsOf<decltype(row)>>(row.name, invoke.args);
  });
}

// The text sent as the arguments of the command `row` names.
template <class Row>
void check_as_arguments(Row row, std::string_view text) {
  std::string message = R"({"kind":"invoke","id":1,"cmd":")";
  message += row.name;
  message += R"(","args":)";
  message += text;
  message += '}';
  const shell::PageMessage parsed = shell::parse_page_message(message);
  if (const auto* invoke = std::get_if<shell::InvokeMessage>(&parsed)) {
    check_arguments<ArgsOf<Row>>(row.name, invoke->args);
  } else if (const auto* unreadable = std::get_if<shell::UnreadableInvoke>(&parsed)) {
    check_text(unreadable->error, "an unreadable-message text is not UTF-8");
  }
}

template <class Row>
using RowArgs = ArgsOf<Row>;
using ArgsOfRows = boost::mp11::mp_transform<RowArgs, Rows>;

// The text sent as the arguments of the first command of each argument record.
void decode_all(std::string_view text) {
  boost::mp11::mp_for_each<boost::mp11::mp_iota<boost::mp11::mp_size<Rows>>>([&](auto index) {
    constexpr std::size_t kIndex = decltype(index)::value;
    using Row = boost::mp11::mp_at_c<Rows, kIndex>;
    if constexpr (boost::mp11::mp_find<ArgsOfRows, ArgsOf<Row>>::value == kIndex) {
      check_as_arguments(Row{}, text);
    }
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
  decode_all(text);

  const shell::PageMessage message = shell::parse_page_message(text);
  if (const auto* m = std::get_if<shell::MalformedMessage>(&message)) {
    check_text(m->error, "a malformed-message text is not UTF-8");
    return 0;
  }
  // A message that was read, an exit one included, is JSON.
  bool refused_number = false;
  if (!std::holds_alternative<shell::UnreadableInvoke>(message) &&
      !fuzz::boost_parse(text, refused_number) && !refused_number) {
    fuzz::finding("a page message that was read is not JSON", text.substr(0, 200));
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
    check_invocation(invoke);
    const auto event = must_parse(shell::event_json(invoke.cmd, "null"), "event_json is not JSON");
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
