// The catalogue readers (maps and mods) over one body, decoded as the
// commands decode it (UTF-8, byte-order mark first): an accepted
// catalogue is compared with Boost.JSON's reading, written as the commands
// answer it, and read back unchanged (an infinite sun time comes back absent,
// as the writer writes non-finite floats as null); a refused one is refused
// at the place of its first fault (fault_place.hpp).
#include <cmath>
#include <string>
#include <vector>

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"
#include "platform/text/charset.hpp"
#include "platform/text/utf8.hpp"
#include "service/maps/map_info.hpp"
#include "service/mods/mod_info.hpp"
#include "tests/fuzz/boost_json_reference.hpp"
#include "tests/fuzz/fault_place.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

namespace {

void finite_only(std::vector<service::MapInfo>& maps) {
  for (auto& m : maps) {
    for (auto* f : {&m.sunrise_jan, &m.sunset_jan, &m.sunrise_jul, &m.sunset_jul}) {
      if (*f && !std::isfinite(**f)) f->reset();
    }
  }
}
void finite_only(std::vector<service::ModInfo>&) {}

template <class Record>
void check_catalogue(std::string_view text, json::FloatForm form) {
  auto records = json::from_json<std::vector<Record>>(text);
  if (!records) {
    fuzz::check_log_safe(records.error().message, text::is_valid_utf8);
    fuzz::check_fault_place(text, records.error().message);
    return;
  }
  bool refused_number = false;
  const auto reference = fuzz::boost_parse(text, refused_number);
  if (!reference) {
    if (refused_number) return;
    fuzz::finding("a catalogue reader accepted a text that Boost.JSON rejects",
                  fuzz::hex_prefix(text));
  }
  fuzz::check(fuzz::same_value(&*reference, *records),
              "a catalogue differs from Boost.JSON's reading");

  const std::string written = json::to_json(*records, form);
  fuzz::check(text::is_valid_utf8(written), "the written catalogue is not UTF-8");
  auto back = json::from_json<std::vector<Record>>(written);
  fuzz::check(back.has_value(), "a written catalogue does not read back", written);
  finite_only(*records);
  fuzz::check(*back == *records, "a catalogue changed on its way through the writer", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As the catalogue commands read a body: decoded to UTF-8 by its charset.
  const std::string text = text::decode_body(fuzz::as_text(data, size), "application/json");
  check_catalogue<service::MapInfo>(text, json::FloatForm::Widened64);
  check_catalogue<service::ModInfo>(text, json::FloatForm::Shortest32);
  return 0;
}
