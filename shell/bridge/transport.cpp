#include "shell/bridge/transport.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <limits>

#include "platform/json/writer.hpp"

namespace morvane::shell {

std::string_view transport_script() {
  // Messages that arrive before the page sets its handler wait in a queue.
  // A handler that throws does not stop the messages after it.
  static constexpr std::string_view script = R"js((function () {
  var handler = null;
  var queue = [];
  function hand(message) {
    try { handler(message); } catch (e) { console.error(e); }
  }
  window.__MORVANE_TRANSPORT__ = {
    send: function (message) {
      window.webkit.messageHandlers.morvane.postMessage(String(message));
    },
    onMessage: function (h) {
      handler = h;
      while (handler && queue.length > 0) hand(queue.shift());
    },
    __deliver: function (message) {
      if (handler) hand(message); else queue.push(message);
    }
  };
})();
)js";
  return script;
}

namespace {

// Reads `kind`, `id` and `cmd` of a message whose whole text does not parse
// (for instance a number out of range somewhere in its arguments), so that
// the page still gets an answer.
PageMessage salvage(std::string_view text, simdjson::error_code parse_error) {
  simdjson::ondemand::parser parser;
  simdjson::padded_string padded(text);
  simdjson::ondemand::document doc;
  std::string_view kind;
  std::int64_t id = 0;
  std::string_view cmd;
  if (parser.iterate(padded).get(doc) != simdjson::SUCCESS ||
      doc.find_field_unordered("kind").get_string().get(kind) != simdjson::SUCCESS ||
      kind != "invoke" || doc.find_field_unordered("id").get_int64().get(id) != simdjson::SUCCESS ||
      doc.find_field_unordered("cmd").get_string().get(cmd) != simdjson::SUCCESS)
    return MalformedMessage{fmt::format("unreadable page message: {}",
                                        simdjson::error_message(parse_error))};
  return UnreadableInvoke{
      id, fmt::format("invalid args for command `{}`: {}", cmd, simdjson::error_message(parse_error))};
}

}  // namespace

PageMessage parse_page_message(std::string_view text) {
  simdjson::dom::parser parser;
  simdjson::dom::object message;
  if (auto err = parser.parse(text.data(), text.size(), true).get(message); err)
    return salvage(text, err);

  std::string_view kind;
  if (message["kind"].get(kind) != simdjson::SUCCESS)
    return MalformedMessage{"page message without a kind"};

  if (kind == "exit") {
    std::int64_t code = 0;
    if (message["code"].get(code) != simdjson::SUCCESS ||
        code < std::numeric_limits<int>::min() || code > std::numeric_limits<int>::max())
      return MalformedMessage{"exit message without an integer code"};
    return ExitMessage{static_cast<int>(code)};
  }
  if (kind != "invoke") return MalformedMessage{fmt::format("unknown page message kind {}", kind)};

  std::int64_t id = 0;
  if (message["id"].get(id) != simdjson::SUCCESS)
    return MalformedMessage{"invoke message without an integer id"};
  std::string_view cmd;
  if (message["cmd"].get(cmd) != simdjson::SUCCESS)
    return UnreadableInvoke{id, "invoke message without a command name"};
  InvokeMessage invoke{id, std::string(cmd), "{}"};
  simdjson::dom::element args;
  if (message["args"].get(args) == simdjson::SUCCESS) invoke.args = simdjson::to_string(args);
  return invoke;
}

std::string answer_json(std::int64_t id, const service::CommandOutcome& outcome) {
  std::string out = fmt::format(R"({{"kind":"answer","id":{},"ok":{},"value":)", id,
                                outcome.has_value() ? "true" : "false");
  if (outcome.has_value()) {
    out += outcome->text;
  } else if (outcome.error().message) {
    json::append_json(out, *outcome.error().message, json::FloatForm::Shortest32);
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

std::string event_json(std::string_view event, std::string_view payload) {
  std::string out = R"({"kind":"event","event":)";
  json::append_json(out, event, json::FloatForm::Shortest32);
  out += R"(,"payload":)";
  out += payload;
  out += '}';
  return out;
}

std::string deliver_script(std::string_view message_json) {
  std::string script = "window.__MORVANE_TRANSPORT__.__deliver(";
  script += message_json;
  script += ");";
  return script;
}

}  // namespace morvane::shell
