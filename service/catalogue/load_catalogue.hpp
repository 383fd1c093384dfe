#pragma once
// The common body of the two catalogue commands: GET one path of the
// directory service, decode the body by its charset, read it strictly as a
// JSON array of records, and answer through report_result.
#include <fmt/format.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http_text.hpp"
#include "platform/http/join_url.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "platform/runtime/runtime.hpp"
#include "service/catalogue/timeout.hpp"
#include "service/outcome.hpp"
#include "service/result/result.hpp"

namespace morvane::service {

// A catalogue's body, and its text once decoded by its charset (which can
// triple it), are bounded: both catalogues are well below 1 MB today.
inline constexpr std::size_t CATALOGUE_MAX_BYTES = std::size_t{16} << 20;

template <class Record>
rt::awaitable<CommandOutcome> load_catalogue(std::string_view command, std::string base_url,
                                             std::string_view path,
                                             std::chrono::milliseconds timeout,
                                             json::FloatForm float_form) {
  auto text =
      co_await rt::run_blocking_call(http::http_get_text, http::join_url(base_url, path), timeout,
                                     http::HttpLimits{.max_body = CATALOGUE_MAX_BYTES});
  std::expected<std::string, std::string> answer;
  if (!text) {
    answer = std::unexpected(std::move(text.error()));
  } else if (text->size() > CATALOGUE_MAX_BYTES) {
    // report_result puts the command's name in front of the message.
    answer =
        std::unexpected(fmt::format("text exceeds the limit of {} bytes once decoded ({} bytes)",
                                    CATALOGUE_MAX_BYTES, text->size()));
  } else if (auto records = json::from_json<std::vector<Record>>(*text); !records) {
    answer = std::unexpected(std::move(records.error().message));
  } else {
    answer = json::to_json(*records, float_form);
  }
  co_return report_result(command, std::move(answer));
}

}  // namespace morvane::service
