#pragma once
// Serves A2S for many simulated servers from one process: one UDP socket per
// server, bound to its host and query port, all served by one io_context on
// a few threads. Each server's requests are handled on a strand of its own,
// so a server never answers two requests at the same time.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "tools/a2s-sim/sim_server.hpp"

namespace morvane::sim {

class Simulator {
 public:
  struct Options {
    std::size_t threads = 4;
  };

  // Binds every server's socket and starts serving. Fails, naming the
  // server, when a socket cannot be bound (nothing is left running then).
  static std::expected<std::unique_ptr<Simulator>, std::string> start(
      std::vector<SimServer> servers, Options options);
  static std::expected<std::unique_ptr<Simulator>, std::string> start(
      std::vector<SimServer> servers) {
    return start(std::move(servers), Options{});
  }
  // Stops serving, joins the threads and closes the sockets.
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  std::size_t size() const;
  // "host:port" of server i, with the port actually bound.
  std::string address(std::size_t i) const;
  // Request datagrams server i has received so far (answered or not).
  std::uint64_t requests(std::size_t i) const;
  // The same, for A2S_INFO and A2S_RULES requests only.
  std::uint64_t info_requests(std::size_t i) const;
  std::uint64_t rules_requests(std::size_t i) const;

  struct Impl;

 private:
  explicit Simulator(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Raises the soft limit of open files towards the hard limit so that `needed`
// descriptors fit; returns the soft limit in force afterwards.
std::size_t raise_open_file_limit(std::size_t needed);

}  // namespace morvane::sim
