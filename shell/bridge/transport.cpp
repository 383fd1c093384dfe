/*
 * Holds both ends of the page channel: the script that gives the page `send`, `mark`, `fetch`,
 * `onMessage` and `__deliver`, the parser that turns a posted text into one `PageMessage` case,
 * and the builders of answer and event JSON. The page posts through `send`; `parse_page_message`
 * reads the text in one JSON object walk (two when `args` precedes `cmd`). The reply is built with
 * `answer_json`, or with `fetched_answer_json` when `travels_by_fetch` holds. `deliver_script`
 * wraps the result for the page's `__deliver`, which queues it until a handler is set.
 */
#include "shell/bridge/transport.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <limits>

#include "platform/json/value_walk.hpp"
#include "platform/json/writer.hpp"
#include "platform/webview/one_shot_bodies.hpp"
#include "shell/commands/dispatch.hpp"

namespace morvane::shell {

// The script is assembled once, on first call, into a function-local static, so the returned view
// stays valid for the rest of the run.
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
    // A body the shell offers once is given only to a request with this
    // header, which markup naming its address cannot send.
    fetch: function (address) {
      return fetch(address, {cache: 'no-store', headers: {')js" +
                                    std::string(webview::OneShotBodies::kFetchHeader) + "': '" +
                                    std::string(webview::OneShotBodies::kFetchHeaderValue) +
                                    R"js('}});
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

// The members of a page message that the shell reads; the others are skipped.
enum Member : std::size_t { kKind, kId, kCmd, kCode, kArgs, kMembers };
// The order must match `Member`: the index found by the name search is used directly as the
// member.
constexpr std::array<std::string_view, kMembers> kMemberNames{"kind", "id", "cmd", "code", "args"};

// What the first walk gathered; `given[i]` is set only when member i had the expected kind (`args`
// is marked on sight).
struct Envelope {
  std::array<bool, kMembers> given{};
  std::string kind;
  std::int64_t id = 0;
  std::string cmd;
  std::int64_t code = 0;
  bool args_before_cmd = false;
  Arguments args;
};

// A member of the wrong kind counts as not given; the text is still checked.
bool take(json::Value& v, std::string& out, bool& given) {
  // Returns false only when the walk itself cannot go on; a wrong kind still returns the result of
  // skipping the value.
  json::Kind kind;
  if (!v.kind(kind)) return false;
  if (kind != json::Kind::String) return v.skip();
  given = true;
  return v.string(out);
}

bool take(json::Value& v, std::int64_t& out, bool& given) {
  json::Kind kind;
  if (!v.kind(kind)) return false;
  if (kind != json::Kind::Number) return v.skip();
  std::string_view token;
  if (!v.number(token)) return false;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
  // A number that is not a plain int64 leaves `given` false while the walk goes on: for "1.5",
  // from_chars stops at '.', and "9223372036854775808" is out of range.
  given = ec == std::errc() && end == token.data() + token.size();
  return true;
}

}  // namespace

PageMessage parse_page_message(std::string_view text) {
  Envelope m;
  auto walked = json::walk_object(text, [&](std::string_view key, json::Value& v) {
    std::size_t member = 0;
    while (member < kMembers && kMemberNames[member] != key) ++member;
    // Since `given` stays false after a member of the wrong kind, a later member of the right kind
    // is still taken: in {"id":"x","id":3} the id is 3.
    if (member == kMembers || m.given[member]) return v.skip();  // the first one counts
    switch (member) {
      case kKind:
        return take(v, m.kind, m.given[kKind]);
      case kId:
        return take(v, m.id, m.given[kId]);
      case kCmd:
        return take(v, m.cmd, m.given[kCmd]);
      case kCode:
        return take(v, m.code, m.given[kCode]);
      default:
        // `args` counts as seen even when it cannot be decoded yet, so a later `args` member is
        // skipped.
        m.given[kArgs] = true;
        if (!m.given[kCmd]) {
          m.args_before_cmd = true;
          return v.skip();
        }
        return decode_command_arguments(m.cmd, v, m.args);
    }
  });
  // The second walk happens only for what would become an `InvokeMessage`; other kinds ignore
  // their arguments.
  if (walked && m.args_before_cmd && m.given[kCmd] && m.kind == "invoke" && m.given[kId]) {
    // Not the page's order: the arguments are decoded in a second walk.
    bool decoded = false;
    walked = json::walk_object(text, [&](std::string_view key, json::Value& v) {
      // Only the first `args` is decoded, as the first walk would have done.
      if (key != "args" || decoded) return v.skip();
      decoded = true;
      return decode_command_arguments(m.cmd, v, m.args);
    });
  }
  if (!walked) {
    // A failed walk is still answerable when kind, id and cmd were read before the fault;
    // otherwise nobody can be told.
    if (m.kind != "invoke" || !m.given[kId] || !m.given[kCmd])
      return MalformedMessage{fmt::format("unreadable page message: {}", walked.error())};
    return UnreadableInvoke{
        m.id, fmt::format("unreadable page message for command `{}`: {}", m.cmd, walked.error())};
  }

  // The checks run in order kind, exit code, kind name, id, cmd, so a message with several faults
  // reports the first.
  if (!m.given[kKind]) return MalformedMessage{"page message without a kind"};
  if (m.kind == "exit") {
    // The code arrives as int64 and must fit an int: 2147483648 makes the message malformed.
    if (!m.given[kCode] || m.code < std::numeric_limits<int>::min() ||
        m.code > std::numeric_limits<int>::max())
      return MalformedMessage{"exit message without an integer code"};
    return ExitMessage{static_cast<int>(m.code)};
  }
  if (m.kind != "invoke")
    return MalformedMessage{fmt::format("unknown page message kind {}", m.kind)};
  if (!m.given[kId]) return MalformedMessage{"invoke message without an integer id"};
  // With an id but no command name the page can still be answered, unlike a missing id one line
  // up.
  if (!m.given[kCmd]) return UnreadableInvoke{m.id, "invoke message without a command name"};
  return InvokeMessage{m.id, std::move(m.cmd), std::move(m.args)};
}

std::string answer_json(std::int64_t id, const service::CommandOutcome& outcome) {
  // The doubled braces print one literal brace; the object is closed by the final '}'.
  std::string out = fmt::format(R"({{"kind":"answer","id":{},"ok":{},"value":)", id,
                                outcome.has_value() ? "true" : "false");
  // A raw success is quoted as a JSON string; any other success text is spliced in as
  // already-formed JSON.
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
  // Rejections always travel inline; a success goes by fetch from 65536 bytes of unquoted text
  // upward.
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
  // `payload` is inserted verbatim and must already be valid JSON.
  out += payload;
  out += '}';
  return out;
}

std::string deliver_script(std::string_view message_json) {
  std::string script = "window.__MORVANE_TRANSPORT__.__deliver(";
  // Valid JSON is also a valid JavaScript expression, so the message becomes the call's single
  // argument.
  script += message_json;
  script += ");";
  return script;
}

}  // namespace morvane::shell
