#pragma once
// The page transport: the script injected at document start, the messages
// the page posts, and the scripts that deliver answers and events to it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "service/outcome.hpp"
#include "shell/commands/arguments.hpp"

namespace morvane::shell {

// The name under window.webkit.messageHandlers that the page posts to.
inline constexpr std::string_view kMessageHandler = "morvane";

// Defines window.__MORVANE_TRANSPORT__ (send, mark, onMessage, __deliver).
std::string_view transport_script();

struct InvokeMessage {
  std::int64_t id = 0;
  std::string cmd;
  Arguments args;  // decoded for `cmd` in the walk of the message
};
struct ExitMessage {
  int code = 0;
};
// An invocation that can be answered but not run (the message, its arguments
// included, is not well-formed JSON): it is rejected with `error`, which
// names the place of the fault in the message.
struct UnreadableInvoke {
  std::int64_t id = 0;
  std::string error;
};
// Neither run nor answerable.
struct MalformedMessage {
  std::string error;
};

using PageMessage = std::variant<InvokeMessage, ExitMessage, UnreadableInvoke, MalformedMessage>;

// Reads a message in one walk, which also decodes an invocation's arguments
// for its command when `cmd` comes before `args`, as the page sends them (the
// other order takes a second walk).
PageMessage parse_page_message(std::string_view text);

// JSON of the page's answer and event messages. A raw text is quoted here.
std::string answer_json(std::int64_t id, const service::CommandOutcome& outcome);

// A success of this size or more is not put into a script: its text is served
// once through the page's scheme, and the page is told where to fetch it.
inline constexpr std::size_t kFetchedAnswerSize = std::size_t{64} << 10;

bool travels_by_fetch(const service::CommandOutcome& outcome);
// The content type the text of a success is served with.
std::string_view answer_content_type(service::TextForm form);
// The answer that says where its value lies: {"kind":"answer","id":N,"ok":true,
// "fetch":ADDRESS,"form":"json"|"text"}. The page reads the body fetched from
// ADDRESS as JSON, or takes it as the string value itself.
std::string fetched_answer_json(std::int64_t id, service::TextForm form, std::string_view address);
std::string event_json(std::string_view event, std::string_view payload);

// The script that hands one message to the page.
std::string deliver_script(std::string_view message_json);

}  // namespace morvane::shell
