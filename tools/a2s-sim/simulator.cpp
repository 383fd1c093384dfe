/*
 * Runs one UDP query endpoint per SimServer on a shared asio io_context served by a pool of
 * threads. start binds every socket and arms a receive on each before the threads start. Each
 * endpoint's receive, reply building and delayed sends run on its own strand, so its cached frames
 * and reply id need no lock; its request counters are atomic because the Simulator accessors read
 * them from other threads. A datagram passes through classify_request, the server's Behaviour and
 * the challenge check, then gets a cached or freshly framed reply, sent at once or after a timer.
 */
#include "tools/a2s-sim/simulator.hpp"

#include <fmt/format.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <thread>

#include "tools/a2s-sim/replies.hpp"

namespace morvane::sim {

namespace asio = boost::asio;
using asio::ip::udp;

namespace {

// Bit mixer used only to derive each endpoint's challenge bytes from its index and configured
// port.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

struct Endpoint {
  Endpoint(asio::io_context& io, SimServer c, std::size_t index)
      : cfg(std::move(c)), socket(io), strand(asio::make_strand(io)) {
    // The configured port is used here, still 0 for an any-port server, so such servers differ
    // only by index; the challenge is the same on every run.
    const std::uint64_t h = mix(index * 65537 + cfg.query_port);
    for (int i = 0; i < 4; ++i) challenge[i] = static_cast<std::uint8_t>(h >> (8 * i));
    // Four FF bytes are never used as the challenge.
    if (challenge == std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}) challenge[0] = 0x7F;
    // Steam ids are distinct per endpoint, counting up by index from a fixed base.
    steam_id = 90'000'000'000'000'000ull + index;
  }

  SimServer cfg;
  udp::socket socket;
  asio::strand<asio::io_context::executor_type> strand;
  std::array<std::uint8_t, 2048> buffer{};
  // Sender of the datagram in buffer; the next receive overwrites both, which is why a delayed
  // reply copies it.
  udp::endpoint peer;
  std::array<std::uint8_t, 4> challenge{};
  std::uint64_t steam_id = 0;
  // Incremented on the strand but read through the Simulator accessors from any thread, hence
  // atomic.
  std::atomic<std::uint64_t> requests{0}, info_requests{0}, rules_requests{0};

  // Built on first use and kept (touched only on the strand): the rules never
  // change, the info reply changes with the in-game minute.
  std::vector<Bytes> rules_frames;
  // In-game minute that info_frames were built for; -1 forces the first build.
  long info_minute = -1;
  std::vector<Bytes> info_frames;
  // Split reply id, increased on every rebuild so each new framing gets its own id.
  std::uint32_t reply_id = 1;
};

// Frames a short payload such as a challenge reply, which fits one datagram; a framing failure
// yields no datagrams.
std::vector<Bytes> single(const Bytes& payload) {
  return frame_reply(payload, ReplyForm::Auto, 0, 0).value_or(std::vector<Bytes>{});
}

}  // namespace

struct Simulator::Impl {
  asio::io_context io;
  std::vector<std::unique_ptr<Endpoint>> endpoints;
  std::vector<std::thread> threads;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  // Stopping the io_context ends run() on every pool thread, and they are joined before the
  // endpoints and their sockets are destroyed, so no handler touches a freed Endpoint.
  ~Impl() {
    io.stop();
    for (auto& t : threads) t.join();
  }

  long minute_now(const SimServer& s) const {
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // With a start time of 720, day_factor 2 and 90 s elapsed this gives 720 + 3 = 723, shown as
    // "12:03"; wrapping past a day is left to clock_text.
    return s.time_minutes + static_cast<long>(secs * s.day_factor / 60.0);
  }

  void arm(Endpoint& e) {
    e.socket.async_receive_from(
        asio::buffer(e.buffer), e.peer,
        asio::bind_executor(e.strand, [this, &e](boost::system::error_code ec, std::size_t n) {
          // operation_aborted ends the receive loop; any other error skips that datagram and
          // receives again.
          if (ec == asio::error::operation_aborted) return;
          if (!ec) on_request(e, n);
          // Re-arming only after on_request returns keeps one receive outstanding per endpoint, so
          // buffer and peer stay stable while a request is handled.
          arm(e);
        }));
  }

  void on_request(Endpoint& e, std::size_t n) {
    // Every datagram is counted, even for Silent servers and unknown requests.
    e.requests.fetch_add(1);
    const Request req = classify_request({e.buffer.data(), n});
    // Which request of its kind this is, counted from 0.
    std::uint64_t index = 0;
    // index counts per kind from 0, so Late with ignore_first 2 drops the first two info and the
    // first two rules datagrams separately.
    if (req.kind == RequestKind::Info) index = e.info_requests.fetch_add(1);
    if (req.kind == RequestKind::Rules) index = e.rules_requests.fetch_add(1);

    const auto& cfg = e.cfg;
    if (cfg.behaviour == Behaviour::Silent) return;
    if (cfg.behaviour == Behaviour::Late && index < cfg.ignore_first) return;

    std::vector<Bytes> reply;
    switch (req.kind) {
      case RequestKind::Info:
        if (!cfg.answers_info) return;
        // Comparing the optional with the array is true only when a challenge is present and
        // equal, so a missing or wrong one gets the challenge reply; with info_challenge off, info
        // is answered whatever the request carries.
        if (cfg.info_challenge && req.challenge != e.challenge) {
          reply = single(challenge_payload(e.challenge));
        } else {
          reply = info_reply(e);
        }
        break;
      case RequestKind::Rules:
        if (!cfg.answers_rules) return;
        // Rules are always gated by the challenge, whatever info_challenge says.
        if (req.challenge != e.challenge) {
          reply = single(challenge_payload(e.challenge));
        } else {
          reply = rules_reply(e);
        }
        break;
      case RequestKind::Unknown:
        return;
    }
    // Empty means framing failed, for example because more than 32 pieces were needed, and nothing
    // is sent.
    if (reply.empty()) return;
    if (cfg.behaviour == Behaviour::Slow && cfg.delay.count() > 0) {
      // The timer runs on the endpoint's strand and is kept alive by the shared_ptr in its own
      // handler; the peer is copied because the next receive overwrites e.peer before the delay
      // ends.
      auto timer = std::make_shared<asio::steady_timer>(e.strand, cfg.delay);
      timer->async_wait(
          [timer, &e, peer = e.peer, reply = std::move(reply)](boost::system::error_code ec) {
            // A cancelled timer, as on shutdown, sends nothing.
            if (!ec) send(e, peer, reply);
          });
    } else {
      send(e, e.peer, reply);
    }
  }

  static void send(Endpoint& e, const udp::endpoint& peer, const std::vector<Bytes>& datagrams) {
    for (const auto& d : datagrams) {
      boost::system::error_code ignored;
      // Send errors are dropped; datagrams go out one after another with a blocking send_to.
      e.socket.send_to(asio::buffer(d), peer, 0, ignored);
    }
  }

  std::vector<Bytes> info_reply(Endpoint& e) {
    const long minute = minute_now(e.cfg);
    // Rebuilt only when the in-game minute has changed or the last build failed, since the
    // keywords carry the clock.
    if (minute != e.info_minute || e.info_frames.empty()) {
      const Bytes payload = info_payload(e.cfg, keywords(e.cfg, minute), e.steam_id);
      e.info_frames = frame_reply(payload, e.cfg.form, e.cfg.split_chunk, e.reply_id++)
                          .value_or(std::vector<Bytes>{});
      e.info_minute = minute;
    }
    return e.info_frames;
  }

  std::vector<Bytes> rules_reply(Endpoint& e) {
    // Rules never change, so they are framed once; a failed framing leaves the vector empty and is
    // retried on the next request.
    if (e.rules_frames.empty()) {
      e.rules_frames =
          frame_reply(rules_payload(e.cfg), e.cfg.form, e.cfg.split_chunk, e.reply_id++)
              .value_or(std::vector<Bytes>{});
    }
    return e.rules_frames;
  }
};

Simulator::Simulator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Simulator::~Simulator() = default;

std::expected<std::unique_ptr<Simulator>, std::string> Simulator::start(
    std::vector<SimServer> servers, Options options) {
  // One descriptor per socket plus room for the rest of the process.
  raise_open_file_limit(servers.size() + 256);
  auto impl = std::make_unique<Impl>();
  impl->endpoints.reserve(servers.size());
  for (std::size_t i = 0; i < servers.size(); ++i) {
    auto e = std::make_unique<Endpoint>(impl->io, std::move(servers[i]), i);
    boost::system::error_code ec;
    const auto addr = asio::ip::make_address_v4(e->cfg.host, ec);
    // Only IPv4 literals are accepted as host; a bad host or a failed bind ends start, and
    // destroying the Impl closes the sockets made so far.
    if (ec)
      return std::unexpected(
          fmt::format("server {}: host {} is not an IPv4 address", i, e->cfg.host));
    e->socket.open(udp::v4(), ec);
    if (!ec) e->socket.bind(udp::endpoint(addr, e->cfg.query_port), ec);
    if (ec) {
      return std::unexpected(fmt::format("server {}: cannot bind {}:{}: {}", i, e->cfg.host,
                                         e->cfg.query_port, ec.message()));
    }
    // A configured port of 0 is replaced by the port the system picked, so address() reports where
    // the server really listens.
    e->cfg.query_port = e->socket.local_endpoint().port();
    impl->endpoints.push_back(std::move(e));
  }
  // Receives are armed before any thread runs, so run() has pending work and does not return at
  // once unless there are no servers.
  for (auto& e : impl->endpoints) impl->arm(*e);
  // At least one thread runs, even when options.threads is 0.
  const std::size_t n = std::max<std::size_t>(1, options.threads);
  for (std::size_t i = 0; i < n; ++i) impl->threads.emplace_back([io = &impl->io] { io->run(); });
  return std::unique_ptr<Simulator>(new Simulator(std::move(impl)));
}

std::size_t Simulator::size() const { return impl_->endpoints.size(); }

std::string Simulator::address(std::size_t i) const {
  const auto& c = impl_->endpoints.at(i)->cfg;
  return fmt::format("{}:{}", c.host, c.query_port);
}

std::uint64_t Simulator::requests(std::size_t i) const {
  return impl_->endpoints.at(i)->requests.load();
}
std::uint64_t Simulator::info_requests(std::size_t i) const {
  return impl_->endpoints.at(i)->info_requests.load();
}
std::uint64_t Simulator::rules_requests(std::size_t i) const {
  return impl_->endpoints.at(i)->rules_requests.load();
}

std::size_t raise_open_file_limit(std::size_t needed) {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return 0;
  // Only a finite soft limit below needed is raised, and never past the hard limit; a failed
  // setrlimit keeps the old value.
  if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < needed) {
    rlim_t want = needed;
    if (lim.rlim_max != RLIM_INFINITY && want > lim.rlim_max) want = lim.rlim_max;
    rlimit raised = lim;
    raised.rlim_cur = want;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  // Returns the resulting soft limit, or needed when it is unlimited; a failed getrlimit returned
  // 0 above.
  return lim.rlim_cur == RLIM_INFINITY ? needed : static_cast<std::size_t>(lim.rlim_cur);
}

}  // namespace morvane::sim
