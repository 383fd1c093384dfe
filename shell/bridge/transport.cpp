#include "shell/bridge/transport.hpp"

#include <fmt/format.h>
#include <simdjson.h>

#include <array>
#include <boost/describe/class.hpp>
#include <limits>
#include <type_traits>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/trim.hpp"

namespace morvane::shell {

std::string_view transport_script() {
  // Messages that arrive before the page sets its handler wait in a queue.
  // A handler that throws does not stop the messages after it.
  static const std::string script = std::string(R"js((function () {
  var handler = null;
  var queue = [];
  function hand(message) {
    try { handler(message); } catch (e) { console.error(e); }
  }
  window.__MORVANE_TRANSPORT__ = {
    send: function (message) {
      window.webkit.messageHandlers.)js") +
                                    std::string(kMessageHandler) +
                                    R"js(.postMessage(String(message));
    },
    // A debug line in the program's log, for timing the page; nothing waits
    // for its answer (no command of the page has id 0).
    mark: function (text) {
      this.send(JSON.stringify({kind: 'invoke', id: 0, cmd: 'debug', args: {msg: String(text)}}));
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

namespace od = simdjson::ondemand;

// The members of a page message that the shell reads; the others are skipped.
struct Envelope {
  std::string kind;
  std::int64_t id = 0;
  std::string cmd;
  std::int64_t code = 0;
  std::string args;  // kept as text: the command decodes it
};
BOOST_DESCRIBE_STRUCT(Envelope, (), (kind, id, cmd, code, args))

enum Member : std::size_t { kKind, kId, kCmd, kCode, kArgs, kMembers };

// The JSON text of a value, which is passed over without being read.
bool take_text(od::value& v, std::string& out) {
  od::json_type kind;
  if (v.type().get(kind)) return false;
  std::string_view text;
  if (kind == od::json_type::object) {
    od::object object;
    if (v.get_object().get(object) || object.raw_json().get(text)) return false;
  } else if (kind == od::json_type::array) {
    od::array array;
    if (v.get_array().get(array) || array.raw_json().get(text)) return false;
  } else {
    text = text::without_trailing_space(v.raw_json_token());
  }
  out.assign(text);
  return true;
}

bool take(od::value& v, std::string& out) {
  std::string_view text;
  if (v.get_string().get(text)) return false;
  out.assign(text);
  return true;
}

bool take(od::value& v, std::int64_t& out) { return !v.get_int64().get(out); }

}  // namespace

PageMessage parse_page_message(std::string_view text) {
  // One pass over the message: `args` is found, not read.
  thread_local od::parser parser;
  const simdjson::padded_string padded(text);
  Envelope message;
  std::array<bool, kMembers> given{};
  auto walked = json::read_members(
      parser, padded, message, [&](std::size_t member, od::value& v, auto& field) {
        if (given[member]) return;  // the first one counts
        if constexpr (std::is_same_v<decltype(field), std::string&>) {
          given[member] = member == kArgs ? take_text(v, field) : take(v, field);
        } else {
          given[member] = take(v, field);
        }
      });
  if (!walked) {
    if (message.kind != "invoke" || !given[kId] || !given[kCmd])
      return MalformedMessage{fmt::format("unreadable page message: {}", walked.error().message)};
    return UnreadableInvoke{message.id, fmt::format("unreadable page message for command `{}`: {}",
                                                    message.cmd, walked.error().message)};
  }

  if (!given[kKind]) return MalformedMessage{"page message without a kind"};
  if (message.kind == "exit") {
    if (!given[kCode] || message.code < std::numeric_limits<int>::min() ||
        message.code > std::numeric_limits<int>::max())
      return MalformedMessage{"exit message without an integer code"};
    return ExitMessage{static_cast<int>(message.code)};
  }
  if (message.kind != "invoke")
    return MalformedMessage{fmt::format("unknown page message kind {}", message.kind)};
  if (!given[kId]) return MalformedMessage{"invoke message without an integer id"};
  if (!given[kCmd]) return UnreadableInvoke{message.id, "invoke message without a command name"};
  if (!given[kArgs]) {
    message.args = "{}";
  } else if (auto checked = json::check_well_formed(parser, message.args); !checked) {
    // The walk passed over the arguments without reading them.
    return UnreadableInvoke{message.id, fmt::format("unreadable page message for command `{}`: {}",
                                                    message.cmd, checked.error().message)};
  }
  return InvokeMessage{message.id, std::move(message.cmd), std::move(message.args)};
}

std::string answer_json(std::int64_t id, const service::CommandOutcome& outcome) {
  std::string out = fmt::format(R"({{"kind":"answer","id":{},"ok":{},"value":)", id,
                                outcome.has_value() ? "true" : "false");
  if (outcome.has_value() && outcome->form == service::TextForm::Raw) {
    json::append_json(out, outcome->text, json::FloatForm::Shortest32);
  } else if (outcome.has_value()) {
    out += outcome->text;
  } else if (outcome.error().message) {
    json::append_json(out, *outcome.error().message, json::FloatForm::Shortest32);
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

bool travels_by_fetch(const service::CommandOutcome& outcome) {
  return outcome.has_value() && outcome->text.size() >= kFetchedAnswerSize;
}

std::string_view answer_content_type(service::TextForm form) {
  return form == service::TextForm::Raw ? "text/plain; charset=utf-8" : "application/json";
}

std::string fetched_answer_json(std::int64_t id, service::TextForm form, std::string_view address) {
  std::string out = fmt::format(R"({{"kind":"answer","id":{},"ok":true,"fetch":)", id);
  json::append_json(out, address, json::FloatForm::Shortest32);
  out += form == service::TextForm::Raw ? R"(,"form":"text"})" : R"(,"form":"json"})";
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
