#include "service/maps/catalogue.hpp"

#include <vector>

#include "platform/http/http_text.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "service/maps/map_info.hpp"
#include "service/result/result.hpp"

namespace morvane::service {

rt::awaitable<CommandOutcome> load_maps(std::string base_url, std::chrono::milliseconds timeout) {
  while (base_url.ends_with('/')) base_url.pop_back();
  // A named job: GCC 12 may destroy a capturing temporary inside a co_await
  // expression twice.
  auto job = [url = base_url + "/v1/maps", timeout]() mutable {
    return http::http_get_text(std::move(url), timeout);
  };
  auto text = co_await rt::run_blocking(std::move(job));
  std::expected<std::string, std::string> answer;
  if (!text) {
    answer = std::unexpected(std::move(text.error()));
  } else if (auto maps = json::from_json<std::vector<MapInfo>>(*text); !maps) {
    answer = std::unexpected(std::move(maps.error().message));
  } else {
    answer = json::to_json(*maps, json::FloatForm::Widened64);
  }
  co_return report_result("load_maps", std::move(answer));
}

}  // namespace morvane::service
