// An A2S_RULES reply payload (from its type byte) through the rule decoder,
// the mod blob in its chunk rules, and apply_mods.
#include <string_view>

#include "platform/text/utf8.hpp"
#include "query/mod_blob.hpp"
#include "query/rules.hpp"
#include "query/server_update.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

// decode_rules_reply's result decides the path: on failure the error is only formatted and
// apply_mods gets nothing; on success every entry is checked and the whole list goes to
// apply_mods.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto payload = fuzz::as_bytes(data, size);
  auto entries = query::decode_rules_reply(payload);

  // The value unescaping on its own: never longer than its input.
  query::Bytes unescaped;
  // The whole payload is unescaped as one value, apart from what the decoder made of it, because
  // the size rule must hold for any bytes.
  query::unescape_value_into(payload, unescaped);
  fuzz::check(unescaped.size() <= payload.size(), "unescaping made a value longer");

  query::Server server;
  if (!entries) {
    (void)query::fmt_a2s_error(entries.error());
    // The Server is default-constructed, so it starts with no mods, and a nullopt result must
    // leave it that way.
    query::apply_mods(server, std::nullopt);
    fuzz::check(!server.mods, "an absent rules result changed the mod list");
    return 0;
  }
  // mods counts the Mod entries so that the list apply_mods builds can be compared by size;
  // mod_seen turns true at the first Mod, so any Rule after it fails.
  std::size_t mods = 0;
  bool mod_seen = false;
  for (const auto& entry : *entries) {
    if (const auto* rule = std::get_if<query::Rule>(&entry)) {
      fuzz::check(!mod_seen, "a rule came after a mod");
      fuzz::check(text::is_valid_utf8(rule->key) && text::is_valid_utf8(rule->value),
                  "a rule text is not UTF-8");
      continue;
    }
    mod_seen = true;
    ++mods;
    const auto& mod = std::get<query::Mod>(entry);
    fuzz::check(text::is_valid_utf8(mod.name), "a mod name is not UTF-8",
                fuzz::hex_prefix(mod.name));
    fuzz::check(mod.name.find_first_of("\b\t\n\f\r") == std::string::npos,
                "a mod name holds a control character the filter drops",
                fuzz::hex_prefix(mod.name));
    fuzz::check(!query::contains_backslash_u(mod.name), "a mod name holds \\u");
  }
  // apply_mods gets its own copy of the decoded entries, wrapped in an optional to match the
  // failure call above.
  query::apply_mods(server, std::optional<std::vector<query::RuleEntry>>(*entries));
  fuzz::check(server.mods && server.mods->size() == mods, "apply_mods lost or added mods");
  return 0;
}
