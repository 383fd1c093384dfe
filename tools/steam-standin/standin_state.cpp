/*
 * Parses the JSON state file into a State using simdjson's on-demand API, walking the root
 * object's fields in file order and filling the matching members. Items go through parse_item,
 * whose steps come from parse_step. Any unknown key, wrong type or malformed value at any depth
 * ends the parse with an error text naming the place; no partial State is returned. Keys absent
 * from the file keep State's defaults.
 */
#include "standin_state.hpp"

#include <simdjson.h>

namespace standin {
namespace {

using simdjson::ondemand::object;
using simdjson::ondemand::value;

// The text names the place before simdjson's message, for example "total: " followed by the
// message for a type error.
std::string error_text(simdjson::error_code code, std::string_view where) {
  return std::string(where) + ": " + simdjson::error_message(code);
}

std::expected<ItemStep, std::string> parse_step(value v) {
  ItemStep step;
  object o;
  if (auto e = v.get_object().get(o)) return std::unexpected(error_text(e, "step"));
  for (auto field : o) {
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return std::unexpected(error_text(e, "step key"));
    simdjson::error_code e = simdjson::SUCCESS;
    if (key == "state") {
      // The state is read as 64 bits and then narrowed, so a value above 32 bits keeps only its
      // low 32 bits.
      std::uint64_t s = 0;
      e = field.value().get_uint64().get(s);
      step.state = static_cast<std::uint32_t>(s);
    } else if (key == "downloaded") {
      e = field.value().get_uint64().get(step.downloaded);
    } else if (key == "total") {
      e = field.value().get_uint64().get(step.total);
    } else if (key == "info_ok") {
      e = field.value().get_bool().get(step.info_ok);
    } else {
      // Unknown keys are rejected, so a misspelt key in a state file fails the load instead of
      // being ignored.
      return std::unexpected("step: unknown key " + std::string(key));
    }
    // The error from whichever branch ran is checked here, labelled with the field's key.
    if (e) return std::unexpected(error_text(e, key));
  }
  return step;
}

std::expected<void, std::string> parse_item(value v, State& state) {
  object o;
  if (auto e = v.get_object().get(o)) return std::unexpected(error_text(e, "item"));
  std::optional<std::uint64_t> id;
  ItemPlan plan;
  for (auto field : o) {
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return std::unexpected(error_text(e, "item key"));
    if (key == "id") {
      std::uint64_t n = 0;
      if (auto e = field.value().get_uint64().get(n)) return std::unexpected(error_text(e, key));
      id = n;
    } else if (key == "steps") {
      simdjson::ondemand::array steps;
      if (auto e = field.value().get_array().get(steps)) return std::unexpected(error_text(e, key));
      for (auto s : steps) {
        value sv;
        if (auto e = s.get(sv)) return std::unexpected(error_text(e, key));
        auto step = parse_step(sv);
        if (!step) return std::unexpected(step.error());
        plan.steps.push_back(*step);
      }
    } else {
      return std::unexpected("item: unknown key " + std::string(key));
    }
  }
  // The id may come before or after steps in the item object, but it must be present.
  if (!id) return std::unexpected(std::string("item without id"));
  // A repeated id replaces the earlier plan. A new plan starts with current 0 and not begun.
  state.items[*id] = std::move(plan);
  return {};
}

}  // namespace

std::expected<State, std::string> parse_state(const std::string& text) {
  simdjson::ondemand::parser parser;
  // padded_string copies the text together with the padding bytes that simdjson needs past the
  // end.
  simdjson::padded_string padded(text);
  simdjson::ondemand::document doc;
  if (auto e = parser.iterate(padded).get(doc)) return std::unexpected(error_text(e, "state"));
  object root;
  if (auto e = doc.get_object().get(root)) return std::unexpected(error_text(e, "state"));
  State state;
  for (auto field : root) {
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return std::unexpected(error_text(e, "key"));
    simdjson::error_code e = simdjson::SUCCESS;
    std::string_view s;
    if (key == "running") {
      e = field.value().get_bool().get(state.running);
    } else if (key == "install_dir") {
      value v;
      e = field.value().get(v);
      // A null install_dir means no folder, which makes GetAppInstallDir answer 0.
      if (!e && v.is_null()) {
        state.install_dir.reset();
      } else if (!e) {
        e = v.get_string().get(s);
        if (!e) state.install_dir = std::string(s);
      }
    } else if (key == "persona") {
      e = field.value().get_string().get(s);
      if (!e) state.persona = std::string(s);
    } else if (key == "journal") {
      e = field.value().get_string().get(s);
      if (!e) state.journal = std::string(s);
    } else if (key == "subscribed") {
      simdjson::ondemand::array ids;
      e = field.value().get_array().get(ids);
      if (!e) {
        for (auto id : ids) {
          std::uint64_t n = 0;
          // The assignment carries an element's error into e for the check below. Ids pushed
          // before the bad one do not matter, because the whole parse then fails.
          if ((e = id.get_uint64().get(n))) break;
          state.subscribed.push_back(n);
        }
      }
    } else if (key == "subscribed_count") {
      std::uint64_t n = 0;
      e = field.value().get_uint64().get(n);
      // Like a step's state, the count is narrowed to its low 32 bits.
      if (!e) state.subscribed_count = static_cast<std::uint32_t>(n);
    } else if (key == "items") {
      simdjson::ondemand::array items;
      e = field.value().get_array().get(items);
      if (!e) {
        for (auto item : items) {
          value v;
          if ((e = item.get(v))) break;
          // Item errors are returned immediately with parse_item's own text, without the "items"
          // label.
          if (auto r = parse_item(v, state); !r) return std::unexpected(r.error());
        }
      }
    } else {
      return std::unexpected("unknown key " + std::string(key));
    }
    if (e) return std::unexpected(error_text(e, key));
  }
  return state;
}

}  // namespace standin
