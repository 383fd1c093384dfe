/*
 * Checks the world generator against the service code. A generated world, served by a local
 * directory server, must load completely: servers through fetch_directory and then one by one by
 * key, and mods and maps decoded as JSON. Generation must also depend only on its options.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/json/reader.hpp"
#include "service/maps/catalogue.hpp"
#include "service/maps/map_info.hpp"
#include "service/mods/catalogue.hpp"
#include "service/mods/mod_info.hpp"
#include "service/servers/directory.hpp"
#include "service/servers/server_cache.hpp"
#include "tests/support/http_fixtures.hpp"
#include "tools/world/world.hpp"

using namespace std::chrono_literals;
using namespace morvane;
using morvane::test::run_task;
using morvane::tools::Route;

// The generated world is what the demo serves: all of it must load, every odd
// form included, through the directory server.
TEST(GeneratedWorld, LoadsWholeThroughTheDirectoryServer) {
  // 1500 servers with seed 7 give a fixed world large enough to contain every record form.
  const auto world = world::generate_world({.servers = 1500, .mods = 300, .seed = 7});
  // The servers document is served gzip-compressed, while mods and maps are served uncompressed,
  // each under its own route.
  auto server = tools::DirectoryServer::start({
      {"/v2/servers", Route{.body = tools::gzip_encode(world::servers_json(world))}},
      {"/v1/mods", Route{.body = world::mods_json(world)}},
      {"/v1/maps", Route{.body = world::maps_json(world)}},
  });
  ASSERT_TRUE(server) << server.error();
  const std::string base = (*server)->base_url();

  // The directory is fetched first so that get_server below can find each server by its key. Each
  // call runs to completion on the worker pool through run_task.
  auto text = run_task(service::fetch_directory(base));
  ASSERT_TRUE(text) << text.error();
  std::set<world::RecordForm> forms;
  for (const auto& s : world.servers) {
    forms.insert(s.form);
    auto stored = run_task(service::get_server(s.key()));
    ASSERT_TRUE(stored) << s.key();
    EXPECT_EQ(stored->name, s.name);
    EXPECT_EQ(stored->mods, s.mods);
    EXPECT_EQ(stored->region, s.region);
  }
  // All five record forms must appear at least once in this world.
  EXPECT_EQ(forms.size(), 5u) << "every odd form of the directory occurs";

  auto mods = run_task(service::load_mods(base));
  ASSERT_TRUE(mods);
  // The mods text must decode to exactly as many entries as the world has.
  EXPECT_EQ(json::from_json<std::vector<service::ModInfo>>(mods->text).value().size(),
            world.mods.size());
  auto maps = run_task(service::load_maps(base));
  ASSERT_TRUE(maps);
  const auto decoded = json::from_json<std::vector<service::MapInfo>>(maps->text).value();
  ASSERT_EQ(decoded.size(), world.maps.size());
  // The maps document must list chernarusplus first.
  EXPECT_EQ(decoded[0].id, "chernarusplus");
}

// The same options and seed give identical servers and world JSON, and changing only the seed
// changes the servers JSON.
TEST(GeneratedWorld, IsDeterministic) {
  const auto a = world::generate_world({.servers = 300, .seed = 3});
  const auto b = world::generate_world({.servers = 300, .seed = 3});
  const auto c = world::generate_world({.servers = 300, .seed = 4});
  EXPECT_EQ(world::servers_json(a), world::servers_json(b));
  EXPECT_EQ(world::world_json(a), world::world_json(b));
  EXPECT_NE(world::servers_json(a), world::servers_json(c));
}
