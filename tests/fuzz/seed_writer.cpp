// Writes the generated part of the seed corpora: A2S replies of the A2S
// simulator's servers, and the directory and catalogue texts of a small
// generated world. Run once by hand when the formats change:
//   fuzz_seed_writer tests/fuzz/corpus
// The other seeds (test fixtures and the reproducers of past faults) are
// kept as files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/a2s-sim/replies.hpp"
#include "tools/a2s-sim/world_file.hpp"
#include "tools/directory-server/gzip_encode.hpp"
#include "tools/world/world.hpp"

using namespace morvane;
namespace fs = std::filesystem;

namespace {

fs::path g_root;

void write(const std::string& target, const std::string& name, std::string_view bytes) {
  const fs::path dir = g_root / target;
  fs::create_directories(dir);
  std::ofstream out(dir / ("gen-" + name), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void write(const std::string& target, const std::string& name, const sim::Bytes& bytes) {
  write(target, name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Datagrams as the transport target reads them: 2-byte length, then bytes.
sim::Bytes datagram_stream(const std::vector<sim::Bytes>& datagrams) {
  sim::Bytes out;
  for (const auto& d : datagrams) {
    out.push_back(static_cast<std::uint8_t>(d.size() & 0xFF));
    out.push_back(static_cast<std::uint8_t>(d.size() >> 8));
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

// A copy of the world that keeps only the servers at `picks`.
world::World subset(const world::World& w, const std::vector<std::size_t>& picks) {
  world::World out = w;
  out.servers.clear();
  for (std::size_t i : picks) out.servers.push_back(w.servers[i]);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer CORPUS_DIR\n");
    return 2;
  }
  g_root = argv[1];
  const world::World w = world::generate_world({.servers = 400, .mods = 40, .seed = 7});

  // The directory: one small text per record form, and one with a few of each.
  std::vector<std::size_t> mixed;
  for (int form = 0; form <= static_cast<int>(world::RecordForm::Array); ++form) {
    std::vector<std::size_t> picks;
    for (std::size_t i = 0; i < w.servers.size() && picks.size() < 2; ++i) {
      if (static_cast<int>(w.servers[i].form) == form) picks.push_back(i);
    }
    if (picks.empty()) continue;
    mixed.push_back(picks[0]);
    write("directory", "form" + std::to_string(form), world::servers_json(subset(w, picks)));
  }
  write("directory", "mixed", world::servers_json(subset(w, mixed)));
  write("gzip", "directory", tools::gzip_encode(world::servers_json(subset(w, mixed))));
  write("gzip", "empty-object", tools::gzip_encode("{}", 9));

  // The catalogues (mods shortened to a handful).
  world::World few_mods = subset(w, {});
  few_mods.mods.resize(std::min<std::size_t>(few_mods.mods.size(), 8));
  write("catalogue", "maps", world::maps_json(w));
  write("catalogue", "mods", world::mods_json(few_mods));

  // What the simulator's servers say: a few servers with and without mods.
  auto servers = sim::parse_world(world::world_json(subset(w, mixed)));
  if (!servers) {
    std::fprintf(stderr, "fuzz_seed_writer: %s\n", servers.error().c_str());
    return 1;
  }
  std::uint32_t id = 1;
  int n = 0;
  for (const auto& s : *servers) {
    const std::string tag = std::to_string(n++);
    const std::string kw = sim::keywords(s, 600);
    write("tags", tag, kw);
    const sim::Bytes info = sim::info_payload(s, kw, 90000000000000000ull + n);
    const sim::Bytes rules = sim::rules_payload(s);
    write("info", tag, info);
    write("rules", tag, rules);
    // Each reply in each framing; small chunks so that splits happen.
    const sim::ReplyForm forms[] = {sim::ReplyForm::Auto, sim::ReplyForm::Split,
                                    sim::ReplyForm::Compressed};
    for (const sim::ReplyForm form : forms) {
      const std::string f = std::to_string(static_cast<int>(form));
      for (const auto& [what, payload] : {std::pair{"info", &info}, std::pair{"rules", &rules}}) {
        auto datagrams = sim::frame_reply(*payload, form, 300, id++);
        if (!datagrams) continue;
        write("transport", std::string(what) + tag + "-form" + f, datagram_stream(*datagrams));
      }
    }
    sim::Bytes sized(4);
    const sim::Bytes whole = [&] {
      sim::Bytes b = {0xFF, 0xFF, 0xFF, 0xFF};
      b.insert(b.end(), rules.begin(), rules.end());
      return b;
    }();
    for (int i = 0; i < 4; ++i)
      sized[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(whole.size() >> (8 * i));
    const sim::Bytes compressed = wire::bzip2_compress(whole, /*block_size_100k=*/1);
    sized.insert(sized.end(), compressed.begin(), compressed.end());
    write("bzip2", "rules" + tag, sized);
  }
  // The challenge reply.
  write("info", "challenge", sim::challenge_payload({0x12, 0x34, 0x56, 0x78}));
  return 0;
}
