/*
 * Turns a launch failure into the text shown to the user and the text written in the debug log.
 * The free function uses the own error's display text, or the system error's message for a process
 * failure.
 */
#include "service/game/launch_error.hpp"

#include <fmt/format.h>

#include "platform/text/debug_quote.hpp"

namespace morvane::service {

std::string LaunchError::display_text() const {
  switch (kind_) {
    case Kind::BadRootPath:
      return "Bad DayZ path";
    case Kind::MklinkFailed:
      return "Failed to create `mods` junction: " + text_;
    case Kind::DownloadStalled:
      // The limit is stored in milliseconds and printed in seconds, so the default of 600000 ms
      // reads "600 s".
      return fmt::format("Download of mod {} made no progress for {} s", mod_,
                         static_cast<double>(limit_.count()) / 1000.0);
  }
  // Reached only for a kind outside the enumeration, which yields an empty text.
  return {};
}

std::string LaunchError::debug_text() const {
  switch (kind_) {
    case Kind::BadRootPath:
      return "BadRootPath";
    case Kind::MklinkFailed:
      return "MklinkFailed(" + text::debug_quoted(text_) + ")";
    case Kind::DownloadStalled:
      return fmt::format("DownloadStalled({})", mod_);
  }
  return {};
}

std::string display_text(const LaunchFailure& failure) {
  if (const auto* own = std::get_if<LaunchError>(&failure)) return own->display_text();
  return std::get<os::OsError>(failure).message();
}

}  // namespace morvane::service
