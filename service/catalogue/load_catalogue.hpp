#pragma once
// The common body of the two catalogue commands: GET one path of the
// directory service, decode the body by its charset, read it strictly as a
// JSON array of records, and answer through report_result.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http_text.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "platform/runtime/runtime.hpp"
#include "service/catalogue/timeout.hpp"
#include "service/outcome.hpp"
#include "service/result/result.hpp"

namespace morvane::service {

template <class Record>
rt::awaitable<CommandOutcome> load_catalogue(std::string_view command, std::string base_url,
                                             std::string_view path,
                                             std::chrono::milliseconds timeout,
                                             json::FloatForm float_form) {
  while (base_url.ends_with('/')) base_url.pop_back();
  // A named job: GCC 12 may destroy a capturing temporary inside a co_await
  // expression twice.
  auto job = [url = base_url + std::string(path), timeout]() mutable {
    return http::http_get_text(std::move(url), timeout);
  };
  auto text = co_await rt::run_blocking(std::move(job));
  std::expected<std::string, std::string> answer;
  if (!text) {
    answer = std::unexpected(std::move(text.error()));
  } else if (auto records = json::from_json<std::vector<Record>>(*text); !records) {
    answer = std::unexpected(std::move(records.error().message));
  } else {
    answer = json::to_json(*records, float_form);
  }
  co_return report_result(command, std::move(answer));
}

}  // namespace morvane::service
