// directory-server: serves a world's directory and catalogues on loopback.
//
//   directory-server [--world DIR] [--host H] [--port P] [--status N]
//                    [--content-type TYPE] [--delay-ms N] [--stall-after N]
//                    [--raw PATH=FILE]...
//
// /v2/servers is the gzip of DIR/servers.json, /v1/mods DIR/mods.json and
// /v1/maps DIR/maps.json. --raw serves FILE's bytes unchanged at PATH (no
// gzip), in place of or beside those. --status, --content-type, --delay-ms
// and --stall-after apply to every route. Port 0 picks a free port. Prints
// "listening on HOST:PORT" once it serves; stops on SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tools/directory-server/directory_server.hpp"
#include "tools/directory-server/gzip_encode.hpp"

namespace {

using morvane::tools::Route;

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool parse_number(const char* text, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && out >= 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: directory-server [--world DIR] [--host H] [--port P] [--status N]\n"
               "                        [--content-type TYPE] [--delay-ms N] [--stall-after N]\n"
               "                        [--raw PATH=FILE]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string world = "world";
  std::string host = "127.0.0.1";
  long port = 38080;
  std::optional<long> status, delay_ms, stall_after;
  std::optional<std::string> content_type;
  std::vector<std::pair<std::string, std::string>> raw;

  for (int i = 1; i < argc; i += 2) {
    const std::string_view arg = argv[i];
    if (i + 1 >= argc) return usage();
    const char* value = argv[i + 1];
    long n = 0;
    if (arg == "--world") {
      world = value;
    } else if (arg == "--host") {
      host = value;
    } else if (arg == "--port" && parse_number(value, n) && n <= 65535) {
      port = n;
    } else if (arg == "--status" && parse_number(value, n) && n >= 100 && n <= 999) {
      status = n;
    } else if (arg == "--content-type") {
      content_type = value;
    } else if (arg == "--delay-ms" && parse_number(value, n)) {
      delay_ms = n;
    } else if (arg == "--stall-after" && parse_number(value, n)) {
      stall_after = n;
    } else if (arg == "--raw" && std::string_view(value).find('=') != std::string_view::npos) {
      const std::string_view path_and_file = value;
      const auto eq = path_and_file.find('=');
      raw.emplace_back(std::string(path_and_file.substr(0, eq)),
                       std::string(path_and_file.substr(eq + 1)));
    } else {
      return usage();
    }
  }

  std::map<std::string, Route> routes;
  const auto add_file = [&](const std::string& path, const std::string& file, bool gzip,
                            const char* type) {
    auto bytes = read_file(file);
    if (!bytes) return false;
    Route r;
    r.body = gzip ? morvane::tools::gzip_encode(*bytes) : std::move(*bytes);
    r.content_type = type;
    routes[path] = std::move(r);
    return true;
  };
  const bool have_world =
      add_file("/v2/servers", world + "/servers.json", true, "application/json") &
      add_file("/v1/mods", world + "/mods.json", false, "application/json; charset=utf-8") &
      add_file("/v1/maps", world + "/maps.json", false, "application/json; charset=utf-8");
  if (!have_world && raw.empty()) {
    std::fprintf(stderr, "directory-server: no world in %s (run morvane-world first)\n",
                 world.c_str());
    return 1;
  }
  for (const auto& [path, file] : raw) {
    if (!add_file(path, file, false, "application/octet-stream")) {
      std::fprintf(stderr, "directory-server: cannot read %s\n", file.c_str());
      return 1;
    }
  }
  for (auto& [path, r] : routes) {
    if (status) r.status = static_cast<int>(*status);
    if (content_type) r.content_type = *content_type;
    if (delay_ms) r.delay = std::chrono::milliseconds(*delay_ms);
    if (stall_after) r.stall_after = static_cast<std::size_t>(*stall_after);
  }

  // SIGINT and SIGTERM are taken by one thread with sigwait, so that the
  // server is stopped outside of a signal handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto server =
      morvane::tools::DirectoryServer::start(std::move(routes), host, static_cast<int>(port));
  if (!server) {
    std::fprintf(stderr, "directory-server: %s\n", server.error().c_str());
    return 1;
  }
  std::printf("listening on %s:%d\n", host.c_str(), (*server)->port());
  std::fflush(stdout);

  std::thread signal_waiter([&signals, s = server->get()] {
    int sig = 0;
    sigwait(&signals, &sig);
    s->stop();
  });
  (*server)->wait();
  signal_waiter.join();
  return 0;
}
