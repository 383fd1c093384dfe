#include "service/servers/directory_reader.hpp"

#include <array>
#include <atomic>
#include <memory>
#include <tuple>
#include <utility>

#include "platform/json/reader.hpp"
#include "platform/os/huge_pages.hpp"

namespace morvane::service {
namespace {

// Parsers kept between loads: their buffers, sized for the last directory,
// stay mapped, so that a reload does not pay their page faults again. A load
// takes one or, when none is free, makes its own; nothing ever waits for a
// parser, so concurrent loads run side by side. One slot per load that can
// usefully overlap; a parser returned to a full shelf is dropped.
class ParserShelf {
 public:
  std::unique_ptr<json::Parser> take() {
    for (auto& slot : slots_) {
      if (json::Parser* p = slot.exchange(nullptr)) return std::unique_ptr<json::Parser>(p);
    }
    return std::make_unique<json::Parser>();
  }

  void put_back(std::unique_ptr<json::Parser> parser) {
    for (auto& slot : slots_) {
      json::Parser* expected = nullptr;
      if (slot.compare_exchange_strong(expected, parser.get())) {
        parser.release();
        return;
      }
    }
  }

  ~ParserShelf() {
    for (auto& slot : slots_) delete slot.exchange(nullptr);
  }

 private:
  std::array<std::atomic<json::Parser*>, 2> slots_{};
};

ParserShelf& parser_shelf() {
  static ParserShelf shelf;
  return shelf;
}

std::expected<DirectoryRecords, json::ReadError> decode_with(json::Parser& parser,
                                                             json::PaddedText text) {
  DirectoryRecords out;
  // A record takes about 500 bytes of text: reserve for records half that
  // size, so that the vector never moves its records while it grows (what
  // is reserved but not used is address space, never touched).
  out.reserve(text.text.size() / 256 + 1);
  // The half that a directory of such records fills is written whole.
  os::advise_huge_pages(out.data(), out.capacity() / 2 * sizeof(out[0]));
  auto read = json::read_record_members<query::Server>(
      parser, text, [&](std::string_view key) -> query::Server& {
        return out
            .emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                          std::forward_as_tuple())
            .second;
      });
  if (!read) return std::unexpected(std::move(read.error()));
  return out;
}

}  // namespace

std::expected<DirectoryRecords, json::ReadError> read_directory(json::PaddedText text) {
  auto parser = parser_shelf().take();
  auto records = decode_with(*parser, text);
  parser_shelf().put_back(std::move(parser));
  return records;
}

std::expected<DirectoryRecords, json::ReadError> read_directory(std::string_view text) {
  std::string padded;
  padded.reserve(text.size() + json::kReadPadding);
  padded.assign(text);
  return read_directory(json::PaddedText{padded, padded.capacity()});
}

}  // namespace morvane::service
