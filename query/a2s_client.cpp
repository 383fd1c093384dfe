#include "query/a2s_client.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/compress/bzip2.hpp"
#include "query/byte_reader.hpp"
#include "query/crc32.hpp"

namespace morvane::query {

// ---- errors ---------------------------------------------------------------

IoError IoError::os(int code) {
  char buf[256];
  // GNU strerror_r returns the message, which may or may not be `buf`.
  const char* msg = strerror_r(code, buf, sizeof buf);
  return {IoKind::Os, code, msg};
}

std::string io_error_text(const IoError& e) {
  if (e.kind == IoKind::Os) return e.message + " (os error " + std::to_string(e.code) + ")";
  return e.message;
}

namespace {

const char* io_kind_name(IoKind k) {
  switch (k) {
    case IoKind::Os: return "Os";
    case IoKind::InvalidInput: return "InvalidInput";
    case IoKind::UnexpectedEof: return "UnexpectedEof";
    case IoKind::InvalidData: return "InvalidData";
    case IoKind::Other: return "Other";
  }
  return "Other";
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string debug_io(const IoError& e) {
  if (e.kind == IoKind::Os) {
    return "Os { code: " + std::to_string(e.code) + ", message: " + quoted(e.message) + " }";
  }
  return std::string("Custom { kind: ") + io_kind_name(e.kind) + ", error: " + quoted(e.message) +
         " }";
}

}  // namespace

std::string fmt_a2s_error(const A2SError& e) {
  using K = A2SError::Kind;
  switch (e.kind) {
    case K::Io: return "IO error " + io_error_text(std::get<IoError>(e.payload));
    case K::TryReserveError:
      return "Failed to reserve memory " + std::get<ReserveError>(e.payload).message;
    case K::ErrTimeout: return "Socket timed out";
    case K::InvalidResponse: return "Invalid response";
    case K::MismatchID: return "Mismatch packet ID";
    case K::InvalidBz2Size: return "Invalid Bz2 size";
    case K::CheckSumMismatch: return "Decompressed checksum does not match";
    case K::Other: return std::get<const char*>(e.payload);
  }
  return {};
}

std::string debug_a2s_error(const A2SError& e) {
  using K = A2SError::Kind;
  switch (e.kind) {
    case K::Io: return "Io(" + debug_io(std::get<IoError>(e.payload)) + ")";
    case K::TryReserveError: {
      const auto& r = std::get<ReserveError>(e.payload);
      return "TryReserveError(ReserveError { requested: " + std::to_string(r.requested) +
             ", message: " + quoted(r.message) + " })";
    }
    case K::ErrTimeout: return "ErrTimeout";
    case K::InvalidResponse: return "InvalidResponse";
    case K::MismatchID: return "MismatchID";
    case K::InvalidBz2Size: return "InvalidBz2Size";
    case K::CheckSumMismatch: return "CheckSumMismatch";
    case K::Other: return "Other(" + quoted(std::get<const char*>(e.payload)) + ")";
  }
  return {};
}

std::variant<std::monostate, IoError, ReserveError> a2s_error_source(const A2SError& e) {
  if (const auto* io = std::get_if<IoError>(&e.payload)) return *io;
  if (const auto* r = std::get_if<ReserveError>(&e.payload)) return *r;
  return std::monostate{};
}

// ---- socket ---------------------------------------------------------------

namespace {

std::unexpected<A2SError> last_os_error() {
  return std::unexpected(A2SError::io(IoError::os(errno)));
}

std::unexpected<A2SError> fail(A2SError::Kind k) { return std::unexpected(A2SError::simple(k)); }

// One diagnostic line on standard output, written in one call so that lines
// of concurrent queries do not interleave.
void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

struct AddrInfoFree {
  void operator()(addrinfo* p) const { freeaddrinfo(p); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;

// Resolves "host:port" (the host may be an IPv6 literal in brackets).
std::expected<AddrInfoPtr, A2SError> resolve(std::string_view addr) {
  auto colon = addr.rfind(':');
  if (colon == std::string_view::npos) {
    return std::unexpected(A2SError::io(IoError::custom(IoKind::InvalidInput, "invalid socket address")));
  }
  std::string host(addr.substr(0, colon));
  std::string_view port_text = addr.substr(colon + 1);
  std::uint16_t port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || ec != std::errc{} || end != port_text.data() + port_text.size()) {
    return std::unexpected(A2SError::io(IoError::custom(IoKind::InvalidInput, "invalid port value")));
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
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
  AddrInfoPtr list(found);
  if (!list) {
    return std::unexpected(
        A2SError::io(IoError::custom(IoKind::InvalidInput, "no addresses to send data to")));
  }
  return list;
}

// Receives one datagram into `buf` (its size is the buffer size) and cuts it
// to the received length. A datagram longer than the buffer is an error, never
// accepted truncated.
std::expected<void, A2SError> receive_into(int fd, Bytes& buf) {
  ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_TRUNC);
  if (n < 0) return last_os_error();
  if (static_cast<std::size_t>(n) > buf.size()) {
    return std::unexpected(A2SError::io(IoError::os(EMSGSIZE)));
  }
  buf.resize(static_cast<std::size_t>(n));
  return {};
}

// Drops every datagram already queued on the socket: they arrived before it
// was connected (from any address) or belong to an earlier exchange, and none
// of them answers the request about to be sent.
void discard_queued(int fd) {
  std::uint8_t byte;
  for (;;) {
    if (::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_TRUNC) >= 0) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    // Any other error (an ICMP report of an earlier send) is consumed with
    // the datagram that carried it; go on until the queue is empty.
  }
}

struct Packet {
  std::uint8_t number;
  Bytes datagram;      // the whole datagram as received
  std::size_t offset;  // where its payload begins
};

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
  client.max_size_ = MAX_PACKET_SIZE;
  return client;
}

A2SClient::A2SClient(A2SClient&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), max_size_(other.max_size_) {}

A2SClient& A2SClient::operator=(A2SClient&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    max_size_ = other.max_size_;
  }
  return *this;
}

A2SClient::~A2SClient() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<Bytes, A2SError> A2SClient::send_request(std::span<const std::uint8_t> request,
                                                        std::string_view addr) {
  using K = A2SError::Kind;
  auto resolved = resolve(addr);
  if (!resolved) return std::unexpected(resolved.error());
  const addrinfo* target = resolved->get();  // only the first address is used
  if (::connect(fd_, target->ai_addr, target->ai_addrlen) != 0) return last_os_error();
  discard_queued(fd_);
  if (::send(fd_, request.data(), request.size(), 0) < 0) return last_os_error();

  Bytes first(max_size_, 0);
  if (auto r = receive_into(fd_, first); !r) return std::unexpected(r.error());
  if (first.size() < 4) return fail(K::InvalidResponse);

  const std::uint32_t header = load_u32_le(first.data());
  if (header == 0xFFFFFFFFu) return Bytes(first.begin() + 4, first.end());
  if (header != 0xFFFFFFFEu) return fail(K::InvalidResponse);

  // Split reply.
  if (first.size() < 12) return fail(K::InvalidResponse);
  const std::uint32_t id = load_u32_le(first.data() + 4);
  const std::size_t total = first[8];
  const std::uint8_t number = first[9];
  const std::size_t switching_size = load_u16_le(first.data() + 10);
  if (total > MAX_SPLIT_PACKETS || switching_size > max_size_) {
    print_line("switching_size: " + std::to_string(switching_size) +
               ", max_size: " + std::to_string(max_size_) + "\n");
    return fail(K::InvalidResponse);
  }
  const bool compressed = (id & 0x80000000u) != 0;

  std::vector<Packet> packets;
  if (auto r = try_reserve(packets, total); !r) return std::unexpected(r.error());
  const std::size_t first_offset = compressed ? 20 : 16;
  if (first.size() < first_offset) return fail(K::InvalidResponse);
  std::uint32_t announced_size = 0;
  std::uint32_t announced_crc = 0;
  if (compressed) {
    announced_size = load_u32_le(first.data() + 12);
    announced_crc = load_u32_le(first.data() + 16);
  }
  packets.push_back({number, std::move(first), first_offset});

  while (packets.size() < total) {
    Bytes buf;
    if (auto r = try_zeroed(buf, switching_size); !r) return std::unexpected(r.error());
    if (auto r = receive_into(fd_, buf); !r) return std::unexpected(r.error());
    if (buf.size() < MIN_SPLIT_PACKET_LEN) {
      print_line("data.len(): " + std::to_string(buf.size()) + "\n");
      return fail(K::InvalidResponse);
    }
    if (load_u32_le(buf.data() + 4) != id) return fail(K::MismatchID);
    // Later datagrams carry their payload from byte 12, compressed or not.
    if (buf.size() < 12) return fail(K::InvalidResponse);
    const std::uint8_t n = buf[9];
    packets.push_back({n, std::move(buf), 12});
  }

  std::stable_sort(packets.begin(), packets.end(),
                   [](const Packet& a, const Packet& b) { return a.number < b.number; });

  Bytes joined;
  if (auto r = try_reserve(joined, max_size_ * total); !r) return std::unexpected(r.error());
  for (const Packet& p : packets) {
    joined.insert(joined.end(), p.datagram.begin() + static_cast<std::ptrdiff_t>(p.offset),
                  p.datagram.end());
  }
  if (!compressed) return joined;

  packets = {};  // release the datagrams before decompressing
  if (announced_size > MAX_DECOMPRESSED_SIZE) return fail(K::InvalidBz2Size);
  Bytes out;
  if (auto r = try_zeroed(out, announced_size); !r) return std::unexpected(r.error());
  if (auto r = compress::bzip2_decompress_exact(joined, out); !r) {
    return std::unexpected(A2SError::io(IoError::custom(IoKind::InvalidData, r.error().message)));
  }
  if (crc32(out) != announced_crc) return fail(K::CheckSumMismatch);
  // The decompressed reply may still carry the single-reply header; the
  // payload handed on always begins at the type byte.
  if (out.size() >= 4 && load_u32_le(out.data()) == 0xFFFFFFFFu) {
    out.erase(out.begin(), out.begin() + 4);
  }
  return out;
}

}  // namespace morvane::query
