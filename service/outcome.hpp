#pragma once
// The outcome of a command body: a JSON value on success, or a rejection that
// the shell hands to the page as JSON null (service failures) or as a string
// (the shell's own texts: unknown command, bad argument).
#include <expected>
#include <optional>
#include <string>

namespace morvane::service {

// How the text of a success is to be read.
enum class TextForm {
  Json,  // a complete JSON value, already serialised
  Raw,   // any text: the page receives it as one JSON string
};

// The value of a success: serialised JSON, or raw text that the shell quotes
// (or hands over as it is) when it delivers the answer. A large text, such as
// the server directory, is then never quoted in a pass of its own.
struct JsonText {
  std::string text;
  TextForm form = TextForm::Json;
  bool operator==(const JsonText&) const = default;
};

struct Rejection {
  // Absent: the page receives null. Present: the page receives this string.
  std::optional<std::string> message;
  bool operator==(const Rejection&) const = default;
};

using CommandOutcome = std::expected<JsonText, Rejection>;

inline CommandOutcome resolve_json(std::string json) { return JsonText{std::move(json)}; }
inline CommandOutcome resolve_text(std::string text) {
  return JsonText{std::move(text), TextForm::Raw};
}
inline CommandOutcome reject_null() { return std::unexpected(Rejection{}); }
inline CommandOutcome reject_text(std::string message) {
  return std::unexpected(Rejection{std::move(message)});
}

}  // namespace morvane::service
