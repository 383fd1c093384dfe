#include "service/mods/catalogue.hpp"

#include <vector>

#include "platform/http/http_text.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "service/mods/mod_info.hpp"
#include "service/result/result.hpp"

namespace morvane::service {

rt::awaitable<CommandOutcome> load_mods(std::string base_url, std::chrono::milliseconds timeout) {
  while (base_url.ends_with('/')) base_url.pop_back();
  // A named job: GCC 12 may destroy a capturing temporary inside a co_await
  // expression twice.
  auto job = [url = base_url + "/v1/mods", timeout]() mutable {
    return http::http_get_text(std::move(url), timeout);
  };
  auto text = co_await rt::run_blocking(std::move(job));
  std::expected<std::string, std::string> answer;
  if (!text) {
    answer = std::unexpected(std::move(text.error()));
  } else if (auto mods = json::from_json<std::vector<ModInfo>>(*text); !mods) {
    answer = std::unexpected(std::move(mods.error().message));
  } else {
    answer = json::to_json(*mods);
  }
  co_return report_result("load_mods", std::move(answer));
}

}  // namespace morvane::service
