#pragma once
// The stand-in's picture of Steam, read from the JSON state file.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// What one state check of an item reports.
struct ItemStep {
  std::uint32_t state = 0;
  std::uint64_t downloaded = 0;
  std::uint64_t total = 0;
  bool info_ok = true;  // the answer of GetItemDownloadInfo
};

// How an item's download proceeds: one step per GetItemState call, starting
// over at every DownloadItem; the last step repeats once reached.
struct ItemPlan {
  std::vector<ItemStep> steps;
  std::size_t current = 0;
  bool begun = false;
};

struct State {
  bool running = false;
  std::optional<std::string> install_dir;
  std::string persona;
  std::vector<std::uint64_t> subscribed;
  // What GetNumSubscribedItems answers; the length of `subscribed` when absent.
  std::optional<std::uint32_t> subscribed_count;
  std::map<std::uint64_t, ItemPlan> items;
  std::string journal;  // empty: no journal
};

std::expected<State, std::string> parse_state(const std::string& text);

}  // namespace standin
