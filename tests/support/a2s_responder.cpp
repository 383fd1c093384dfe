/*
 * Runs a scripted UDP server on loopback for tests and provides builders for the datagrams it
 * sends. The constructor binds two loopback sockets and an eventfd, reads the main socket's port,
 * and only then starts a thread running run(). run() waits on the socket and the eventfd, records
 * each request under the mutex and wakes waiters. It then asks the handler for a script and sends
 * each piece back to the request's sender. The destructor signals the eventfd and joins the thread
 * before closing the descriptors. The builders wrap wire::split_pieces and abort if a reply cannot
 * be framed.
 */
#include "tests/support/a2s_responder.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>

namespace morvane::support {
namespace {

// A responder that cannot get a loopback socket cannot test anything: stop.
[[noreturn]] void die(const char* what) {
  // die is called right after the failing call, so errno still holds that call's cause.
  std::fprintf(stderr, "A2SResponder: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

int bound_loopback_socket() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) die("socket");
  sockaddr_in a{};
  // The port is left at 0, so the kernel picks a free one, which the constructor reads back with
  // getsockname.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) die("bind");
  return fd;
}

}  // namespace

A2SResponder::A2SResponder(std::vector<Script> scripts)
    : A2SResponder(Handler([scripts = std::move(scripts)](std::size_t i, auto) {
        // A request whose index is beyond the scripts gets an empty Script, and so no reply.
        return i < scripts.size() ? scripts[i] : Script{};
      })) {}

A2SResponder::A2SResponder(Handler handler) : handler_(std::move(handler)) {
  socket_ = bound_loopback_socket();
  // The second socket gets its own kernel-chosen port, which is never published. Replies sent from
  // it come from an unexpected source.
  other_socket_ = bound_loopback_socket();
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) die("eventfd");
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0) die("getsockname");
  port_ = ntohs(a.sin_port);
  // The thread starts last because run() reads socket_, wake_fd_ and handler_, which must all be
  // set first.
  thread_ = std::thread([this] { run(); });
}

A2SResponder::~A2SResponder() {
  std::uint64_t one = 1;
  // Writing 1 makes the eventfd readable. This wakes run() whether it is waiting for a request or
  // waiting out a delay.
  [[maybe_unused]] auto n = ::write(wake_fd_, &one, sizeof one);
  // The descriptors are closed only after the join, so the thread never polls a closed or reused
  // descriptor.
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
  // The predicate is checked under the lock. The call returns false if `bound` passes with fewer
  // than n requests.
  return arrived_.wait_for(lock, bound, [&] { return requests_.size() >= n; });
}

void A2SResponder::run() {
  // The 65536-byte buffer holds any IPv4 UDP payload, so recvfrom never cuts a request short.
  std::vector<std::uint8_t> buf(65536);
  for (;;) {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A wake signal ends the loop even when a request is waiting as well.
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
      // The index is the count before the push, so the first request is 0.
      index = requests_.size();
      requests_.push_back(request);
    }
    arrived_.notify_all();
    // The handler runs outside the lock, so requests() and wait_for_requests are not held up by a
    // slow handler or a delay.
    for (const Send& s : handler_(index, request)) {
      if (s.delay.count() > 0) {
        // Waits out the delay, but stops at once when the responder closes.
        pollfd wake{wake_fd_, POLLIN, 0};
        // poll returns a positive value only when the eventfd is signalled. A timeout returns 0
        // and goes on to send.
        if (::poll(&wake, 1, static_cast<int>(s.delay.count())) > 0) return;
      }
      ::sendto(s.from_other_socket ? other_socket_ : socket_, s.bytes.data(), s.bytes.size(), 0,
               reinterpret_cast<sockaddr*>(&from), from_len);
    }
  }
}

// ---- builders -------------------------------------------------------------

Datagram challenge_payload(std::uint8_t type, std::array<std::uint8_t, 4> challenge) {
  // The challenge payload is five bytes: the type byte, then the four challenge bytes in order.
  return Datagram{type, challenge[0], challenge[1], challenge[2], challenge[3]};
}

namespace {

// A script's reply cannot be framed: the test is wrong, stop.
std::vector<Datagram> or_die(std::expected<std::vector<Datagram>, std::string> pieces) {
  if (!pieces) {
    std::fprintf(stderr, "split reply: %s: use a larger chunk\n", pieces.error().c_str());
    std::abort();
  }
  return std::move(*pieces);
}

}  // namespace

std::vector<Datagram> split_reply(std::span<const std::uint8_t> payload, std::uint32_t id,
                                  std::size_t chunk, std::optional<std::uint16_t> switching_size) {
  static constexpr std::uint8_t kSingleHeader[] = {0xFF, 0xFF, 0xFF, 0xFF};
  // The compressed bit is cleared from id. The first packet gets FF FF FF FF as its prefix, with
  // the same room as the others, and at most 255 pieces are allowed.
  return or_die(wire::split_pieces(payload, id & ~wire::kCompressedBit,
                                   {.chunk = chunk,
                                    .first_room = chunk,
                                    .first_prefix = kSingleHeader,
                                    .switching_size = switching_size,
                                    .max_pieces = 255}));
}

std::vector<Datagram> compressed_split_reply(std::span<const std::uint8_t> payload,
                                             std::uint32_t id, std::size_t chunk,
                                             const CompressedOptions& options) {
  Datagram plain =
      options.with_single_header ? single_reply(payload) : Datagram(payload.begin(), payload.end());
  // The announced size and the CRC describe the uncompressed bytes, header included when it is
  // used. Tests can override either to send a wrong value.
  const Datagram prefix = wire::compressed_prefix(
      options.announced_size.value_or(static_cast<std::uint32_t>(plain.size())),
      options.crc.value_or(reference_crc32(plain)));
  // The compressed bit is set in id, and the size-and-CRC prefix goes before the compressed data
  // in the first packet.
  return or_die(wire::split_pieces(bzip2_compress(plain), id | wire::kCompressedBit,
                                   {.chunk = chunk,
                                    .first_room = chunk,
                                    .first_prefix = prefix,
                                    .switching_size = std::nullopt,
                                    .max_pieces = 255}));
}

}  // namespace morvane::support
