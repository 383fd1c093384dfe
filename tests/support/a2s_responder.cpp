#include "tests/support/a2s_responder.hpp"

#include <arpa/inet.h>
#include <bzlib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace morvane::support {
namespace {

// A responder that cannot get a loopback socket cannot test anything: stop.
[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "A2SResponder: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

int bound_loopback_socket() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) die("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) die("bind");
  return fd;
}

}  // namespace

A2SResponder::A2SResponder(std::vector<Script> scripts)
    : A2SResponder(Handler([scripts = std::move(scripts)](std::size_t i, auto) {
        return i < scripts.size() ? scripts[i] : Script{};
      })) {}

A2SResponder::A2SResponder(Handler handler) : handler_(std::move(handler)) {
  socket_ = bound_loopback_socket();
  other_socket_ = bound_loopback_socket();
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) die("eventfd");
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0) die("getsockname");
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { run(); });
}

A2SResponder::~A2SResponder() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  thread_.join();
  ::close(socket_);
  ::close(other_socket_);
  ::close(wake_fd_);
}

std::string A2SResponder::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<Datagram> A2SResponder::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool A2SResponder::wait_for_requests(std::size_t n, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, bound, [&] { return requests_.size() >= n; });
}

void A2SResponder::run() {
  std::vector<std::uint8_t> buf(65536);
  for (;;) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    ssize_t n = ::recvfrom(socket_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from),
                           &from_len);
    if (n < 0) continue;
    Datagram request(buf.begin(), buf.begin() + n);
    std::size_t index;
    {
      std::lock_guard lock(mutex_);
      index = requests_.size();
      requests_.push_back(request);
    }
    arrived_.notify_all();
    for (const Send& s : handler_(index, request)) {
      if (s.delay.count() > 0) {
        // Waits out the delay, but stops at once when the responder closes.
        pollfd wake{wake_fd_, POLLIN, 0};
        if (::poll(&wake, 1, static_cast<int>(s.delay.count())) > 0) return;
      }
      ::sendto(s.from_other_socket ? other_socket_ : socket_, s.bytes.data(), s.bytes.size(), 0,
               reinterpret_cast<sockaddr*>(&from), from_len);
    }
  }
}

// ---- builders -------------------------------------------------------------

void put_u8(Datagram& d, std::uint8_t v) { d.push_back(v); }
void put_u16(Datagram& d, std::uint16_t v) {
  for (int i = 0; i < 2; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u32(Datagram& d, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_u64(Datagram& d, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_cstring(Datagram& d, std::string_view text) {
  d.insert(d.end(), text.begin(), text.end());
  d.push_back(0);
}

Datagram single_reply(std::span<const std::uint8_t> payload) {
  Datagram d{0xFF, 0xFF, 0xFF, 0xFF};
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

Datagram challenge_payload(std::uint8_t type, std::array<std::uint8_t, 4> challenge) {
  return Datagram{type, challenge[0], challenge[1], challenge[2], challenge[3]};
}

Datagram split_datagram(std::uint32_t id, std::uint8_t total, std::uint8_t number,
                        std::uint16_t switching_size, std::span<const std::uint8_t> body) {
  Datagram d{0xFE, 0xFF, 0xFF, 0xFF};
  put_u32(d, id);
  put_u8(d, total);
  put_u8(d, number);
  put_u16(d, switching_size);
  d.insert(d.end(), body.begin(), body.end());
  return d;
}

namespace {

// Cuts `data` into chunks, packet 0 prefixed with `first_prefix`.
std::vector<Datagram> split_into(std::span<const std::uint8_t> data, std::uint32_t id,
                                 std::size_t chunk, const Datagram& first_prefix,
                                 std::optional<std::uint16_t> switching_size) {
  std::vector<Datagram> bodies;
  std::size_t pos = 0;
  do {
    std::size_t n = std::min(chunk, data.size() - pos);
    Datagram body = bodies.empty() ? first_prefix : Datagram{};
    body.insert(body.end(), data.begin() + pos, data.begin() + pos + n);
    bodies.push_back(std::move(body));
    pos += n;
  } while (pos < data.size());
  if (bodies.size() > 255) {
    std::fprintf(stderr, "split reply of %zu packets: use a larger chunk\n", bodies.size());
    std::abort();
  }
  std::size_t largest = 0;
  for (const auto& b : bodies) largest = std::max(largest, b.size() + 12);
  const auto switching = switching_size.value_or(static_cast<std::uint16_t>(largest));
  std::vector<Datagram> out;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    out.push_back(split_datagram(id, static_cast<std::uint8_t>(bodies.size()),
                                 static_cast<std::uint8_t>(i), switching, bodies[i]));
  }
  return out;
}

}  // namespace

std::vector<Datagram> split_reply(std::span<const std::uint8_t> payload, std::uint32_t id,
                                  std::size_t chunk, std::optional<std::uint16_t> switching_size) {
  return split_into(payload, id & 0x7FFFFFFFu, chunk, Datagram{0xFF, 0xFF, 0xFF, 0xFF},
                    switching_size);
}

std::vector<Datagram> compressed_split_reply(std::span<const std::uint8_t> payload,
                                             std::uint32_t id, std::size_t chunk,
                                             const CompressedOptions& options) {
  Datagram plain = options.with_single_header ? single_reply(payload)
                                              : Datagram(payload.begin(), payload.end());
  Datagram prefix;
  put_u32(prefix, options.announced_size.value_or(static_cast<std::uint32_t>(plain.size())));
  put_u32(prefix, options.crc.value_or(reference_crc32(plain)));
  return split_into(bzip2_compress(plain), id | 0x80000000u, chunk, prefix, std::nullopt);
}

Datagram bzip2_compress(std::span<const std::uint8_t> data) {
  unsigned int len = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  Datagram out(len);
  int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &len,
                                    const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                    static_cast<unsigned int>(data.size()), 9, 0, 0);
  if (rc != BZ_OK) {
    std::fprintf(stderr, "bzip2_compress failed: %d\n", rc);
    std::abort();
  }
  out.resize(len);
  return out;
}

std::uint32_t reference_crc32(std::span<const std::uint8_t> data) {
  // Bitwise, without a table: a second way to the same value.
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t b : data) {
    c ^= b;
    for (int i = 0; i < 8; ++i) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

}  // namespace morvane::support
