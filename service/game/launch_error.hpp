#pragma once
// Why a launch failed.
#include <chrono>
#include <cstdint>
#include <string>
#include <variant>

#include "platform/os/os_error.hpp"

namespace morvane::service {

class LaunchError {
 public:
  enum class Kind {
    // The install folder has fewer than three ancestors (not installed, or
    // directly under the root).
    BadRootPath,
    // The `mods` link could not be made; carries the system's error text.
    MklinkFailed,
    // A Workshop item's download made no progress for the stall limit.
    DownloadStalled,
  };

  static LaunchError bad_root_path() { return LaunchError(Kind::BadRootPath, {}, 0, {}); }
  static LaunchError mklink_failed(std::string error) {
    return LaunchError(Kind::MklinkFailed, std::move(error), 0, {});
  }
  static LaunchError download_stalled(std::uint64_t mod, std::chrono::milliseconds limit) {
    return LaunchError(Kind::DownloadStalled, {}, mod, limit);
  }

  Kind kind() const { return kind_; }
  // "Bad DayZ path"; "Failed to create `mods` junction: " + the error text;
  // "Download of mod ID made no progress for N s".
  std::string display_text() const;
  // BadRootPath; MklinkFailed("error text") with debug escapes;
  // DownloadStalled(ID).
  std::string debug_text() const;

  bool operator==(const LaunchError&) const = default;

 private:
  LaunchError(Kind kind, std::string text, std::uint64_t mod, std::chrono::milliseconds limit)
      : kind_(kind), text_(std::move(text)), mod_(mod), limit_(limit) {}

  Kind kind_;
  std::string text_;
  std::uint64_t mod_;
  std::chrono::milliseconds limit_;
};

// A launch fails with one of its own errors or with a system error of a
// process operation (the game cannot be started).
using LaunchFailure = std::variant<LaunchError, os::OsError>;

std::string display_text(const LaunchFailure& failure);

}  // namespace morvane::service
