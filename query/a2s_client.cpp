#include "query/a2s_client.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace morvane::query {
namespace {

std::unexpected<A2SError> last_os_error() {
  return std::unexpected(A2SError::io(IoError::os(errno)));
}

std::unexpected<A2SError> invalid_input(const char* text) {
  return std::unexpected(A2SError::io(IoError::custom(IoKind::InvalidInput, text)));
}

// The one address a request goes to.
struct Target {
  sockaddr_storage address{};
  socklen_t length = 0;
};

// An IPv4 or IPv6 literal, which needs no lookup.
bool literal_target(const std::string& host, std::uint16_t port, Target& out) {
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out.address);
  if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    out.length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out.address);
  if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    out.length = sizeof(sockaddr_in6);
    return true;
  }
  out = Target{};
  return false;
}

struct AddrInfoFree {
  void operator()(addrinfo* p) const { freeaddrinfo(p); }
};

// Resolves "host:port" (the host may be an IPv6 literal in brackets) to its
// first address.
std::expected<Target, A2SError> resolve(std::string_view addr) {
  auto colon = addr.rfind(':');
  if (colon == std::string_view::npos) return invalid_input("invalid socket address");
  std::string host(addr.substr(0, colon));
  std::string_view port_text = addr.substr(colon + 1);
  std::uint16_t port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || ec != std::errc{} || end != port_text.data() + port_text.size()) {
    return invalid_input("invalid port value");
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  Target target;
  if (literal_target(host, port, target)) return target;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc == EAI_SYSTEM) return last_os_error();
  if (rc != 0) {
    return std::unexpected(A2SError::io(IoError::custom(
        IoKind::Other, std::string("failed to lookup address information: ") + gai_strerror(rc))));
  }
  std::unique_ptr<addrinfo, AddrInfoFree> list(found);
  if (!list) return invalid_input("no addresses to send data to");
  std::memcpy(&target.address, list->ai_addr, list->ai_addrlen);
  target.length = list->ai_addrlen;
  return target;
}

// Drops every datagram already queued on the socket: they arrived before it
// was connected (from any address) or belong to an earlier exchange, and none
// of them answers the request about to be sent.
void discard_queued(int fd) {
  std::uint8_t byte;
  for (;;) {
    if (::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_TRUNC) >= 0) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    // Any other error (an ICMP report of an earlier send) is consumed by
    // this receive; go on until the queue is empty.
  }
}

// The receive buffer of the calling thread: larger than any UDP datagram,
// allocated once per thread and never cleared (a datagram's bytes are only
// read up to its received length).
std::span<std::uint8_t> receive_buffer() {
  thread_local std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[MAX_PACKET_SIZE]);
  return {buffer.get(), MAX_PACKET_SIZE};
}

// Receives one datagram into `buf`; the view covers its received length.
// A datagram longer than the buffer is an error, never accepted truncated.
std::expected<std::span<const std::uint8_t>, A2SError> receive(int fd,
                                                               std::span<std::uint8_t> buf) {
  ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_TRUNC);
  if (n < 0) return last_os_error();
  if (static_cast<std::size_t>(n) > buf.size()) {
    return std::unexpected(A2SError::io(IoError::os(EMSGSIZE)));
  }
  return buf.first(static_cast<std::size_t>(n));
}

}  // namespace

std::expected<A2SClient, A2SError> A2SClient::open(std::chrono::milliseconds timeout) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return last_os_error();
  A2SClient client(fd);  // closes the socket on every failure below
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return last_os_error();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return last_os_error();
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return last_os_error();
  return client;
}

A2SClient::A2SClient(A2SClient&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      peer_(other.peer_),
      peer_length_(std::exchange(other.peer_length_, 0)) {}

A2SClient& A2SClient::operator=(A2SClient&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    peer_ = other.peer_;
    peer_length_ = std::exchange(other.peer_length_, 0);
  }
  return *this;
}

A2SClient::~A2SClient() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<Bytes, A2SError> A2SClient::send_request(std::span<const std::uint8_t> request,
                                                       std::string_view addr) {
  auto target = resolve(addr);
  if (!target) return std::unexpected(target.error());
  const bool same_peer =
      peer_length_ == target->length && std::memcmp(&peer_, &target->address, peer_length_) == 0;
  if (!same_peer) {
    peer_length_ = 0;
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target->address), target->length) != 0) {
      return last_os_error();
    }
    peer_ = target->address;
    peer_length_ = target->length;
  }
  discard_queued(fd_);
  if (::send(fd_, request.data(), request.size(), 0) < 0) return last_os_error();

  // Every datagram of the reply lands in the same buffer, one after another.
  const auto buffer = receive_buffer();
  auto first = receive(fd_, buffer);
  if (!first) return std::unexpected(first.error());
  return assemble_reply(*first, [this, &buffer] { return receive(fd_, buffer); });
}

}  // namespace morvane::query
