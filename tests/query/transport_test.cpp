/*
 * Exercises A2SClient::send_request against an A2SResponder that plays scripted datagrams back
 * from loopback. It checks how single, split and bzip2-compressed split replies are assembled, and
 * which A2SError each malformed reply yields. exchange builds a fresh responder and client per
 * case, captures what the client prints, and checks that the responder saw the request exactly
 * once. run_cases compares payloads directly, IoError results by their debug text and other errors
 * by kind only. Later tests use raw sockets to check source filtering, datagrams queued before the
 * request, time-outs, reuse of one client and unusable addresses.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "query/a2s_client.hpp"
#include "tests/support/a2s_responder.hpp"

using namespace morvane::query;
using namespace morvane::support;
using namespace std::chrono_literals;
using K = A2SError::Kind;

namespace {

// The one request every exchange sends; the responder is checked to have received exactly this
// datagram.
const Bytes kRequest{0xFF, 0xFF, 0xFF, 0xFF, 'T', 'q', 0};

// A payload of `n` noisy bytes (which bzip2 cannot shrink much), type byte 'I'.
Bytes payload_of(std::size_t n, std::uint32_t seed = 0) {
  // A linear congruential generator over 32 bits, keeping only the top byte of each state.
  // Different seeds give different payloads, which lets the source-filtering tests tell a genuine
  // reply from a planted one.
  Bytes p(n);
  std::uint32_t x = 2463534242u + seed;
  for (auto& b : p) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  if (n > 0) p[0] = 'I';
  return p;
}

Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
  Bytes out;
  for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Datagram `d` cut (or padded with zeros) to `n` bytes.
Datagram resized(Datagram d, std::size_t n) {
  d.resize(n);
  return d;
}

struct Outcome {
  std::expected<Bytes, A2SError> result;
  std::string stdout_text;
};

// One request to a responder that answers it with `script`. Cases whose
// script leaves the client waiting use a short socket time-out.
Outcome exchange(const Script& script, std::chrono::milliseconds timeout = 2000ms) {
  // The responder gets a single script, so only the first request is answered.
  A2SResponder server(std::vector<Script>{script});
  auto client = A2SClient::open(timeout);
  EXPECT_TRUE(client);
  ::testing::internal::CaptureStdout();
  auto result = client->send_request(kRequest, server.address());
  std::string out = ::testing::internal::GetCapturedStdout();
  // This is checked on failures as well, so a client that sent the request twice would fail here.
  EXPECT_EQ(server.requests(), std::vector<Datagram>{kRequest});
  return {std::move(result), std::move(out)};
}

// result holds either the expected payload or the expected error. stdout_text defaults to empty,
// so any unexpected print fails the case.
struct Case {
  const char* what;
  Script script;
  std::expected<Bytes, A2SError> result;
  std::string stdout_text = "";
};

// An expected error carrying only a kind, for cases compared by kind.
std::unexpected<A2SError> err(K k) { return std::unexpected(A2SError::simple(k)); }

void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = exchange(c.script);
    ASSERT_EQ(got.result.has_value(), c.result.has_value())
        << (got.result ? "payload" : debug_a2s_error(got.result.error()));
    if (c.result) {
      EXPECT_EQ(*got.result, *c.result);
    } else if (std::holds_alternative<IoError>(c.result.error().payload)) {
      EXPECT_EQ(debug_a2s_error(got.result.error()), debug_a2s_error(c.result.error()));
    } else {
      EXPECT_EQ(got.result.error().kind, c.result.error().kind)
          << debug_a2s_error(got.result.error());
    }
    EXPECT_EQ(got.stdout_text, c.stdout_text);
  }
}

// The uncompressed split reply of `payload` with packets in `order`.
Script split_in_order(std::span<const std::uint8_t> payload, std::size_t chunk,
                      std::initializer_list<std::size_t> order) {
  // 0x1234 is used as the split id and `chunk` as the payload bytes per packet. packets.at throws
  // if `order` names a packet that was not produced.
  auto packets = split_reply(payload, 0x1234, chunk);
  Script s;
  for (std::size_t i : order) s.push_back(packets.at(i));
  return s;
}

}  // namespace

// A single reply is FF FF FF FF followed by the payload. Exactly four bytes is an empty payload,
// while fewer bytes or another header is InvalidResponse.
TEST(Transport, SingleReplies) {
  const Bytes info = payload_of(300);
  run_cases({
      {"payload after FF FF FF FF", {single_reply(info)}, info},
      {"header only gives an empty payload", {single_reply({})}, Bytes{}},
      {"3 bytes", {Datagram{0xFF, 0xFF, 0xFF}}, err(K::InvalidResponse)},
      {"empty datagram", {Datagram{}}, err(K::InvalidResponse)},
      {"unknown header", {Datagram{0xFD, 0xFF, 0xFF, 0xFF, 'I'}}, err(K::InvalidResponse)},
  });
}

TEST(Transport, UncompressedSplitReplies) {
  // 3000 bytes in 1000-byte chunks gives three packets. first, second and third mark the chunk
  // boundaries used to build the expected bytes of the reordered case.
  const Bytes p = payload_of(3000);
  const auto first = std::span(p).first(1000);
  const auto second = std::span(p).subspan(1000, 1000);
  const auto third = std::span(p).subspan(2000);
  auto packets = split_reply(p, 0x1234, 1000);
  ASSERT_EQ(packets.size(), 3u);

  // 32 packets is the most a reply may have.
  const Bytes p32 = payload_of(32 * 40);
  auto packets32 = split_reply(p32, 7, 40);
  ASSERT_EQ(packets32.size(), 32u);
  // Packet 0 comes first, then 31 down to 1, so reassembly has to sort the later packets by
  // number.
  Script script32{packets32[0]};
  script32.insert(script32.end(), packets32.rbegin(), packets32.rend() - 1);
  // A header announcing 33 packets, one over the limit. The client rejects it before any later
  // packet and prints its switching and maximum sizes.
  Datagram header33 = split_datagram(7, 33, 0, 1248, Bytes(8, 0));
  Datagram wrong_id = packets[1];
  wrong_id[7] ^= 0x01;  // one bit of the id
  wrong_id[0] = 0x00;   // the header of later datagrams is never examined

  // A split body that carries its own FF FF FF FF header. With a total of 0 or 1 that header is
  // dropped and only 'I','x' is returned.
  const std::uint8_t one[] = {0xFF, 0xFF, 0xFF, 0xFF, 'I', 'x'};
  // The first split datagram needs at least 16 bytes, since its bytes 12..15 are skipped, and a
  // later one more than 10. The 9-byte and 0-byte later cases also print the length. In the
  // duplicate case the first body's four zero bytes fill the skipped slot, leaving 'I' followed by
  // both packets numbered 1. A later datagram longer than packet 0 fails as an OS EMSGSIZE I/O
  // error.
  run_cases({
      {"in order", {packets[0], packets[1], packets[2]}, p},
      {"later packets 2 then 1 are put back in order", split_in_order(p, 1000, {0, 2, 1}), p},
      {"the first datagram received opens the reply, whatever its number",
       split_in_order(p, 1000, {2, 0, 1}),
       // Packet 2 came first, so its bytes 12..15 were skipped; packet 0
       // came later, so its FF FF FF FF at 12..15 are payload.
       concat({Bytes{0xFF, 0xFF, 0xFF, 0xFF}, first, second, third.subspan(4)})},
      {"32 packets, later ones in reverse", script32, p32},
      {"total 1: the first datagram is the reply",
       {split_datagram(9, 1, 0, 1248, one), single_reply(p)},
       Bytes{'I', 'x'}},
      {"total 0: the same", {split_datagram(9, 0, 0, 1248, one)}, Bytes{'I', 'x'}},
      {"duplicate numbers are both kept in arrival order",
       {split_datagram(5, 3, 0, 100, concat({Bytes{0, 0, 0, 0}, Bytes{'I'}})),
        split_datagram(5, 3, 1, 100, Bytes{'a'}), split_datagram(5, 3, 1, 100, Bytes{'b'})},
       Bytes{'I', 'a', 'b'}},
      {"total 33", {header33}, err(K::InvalidResponse), "switching_size: 1248, max_size: 100000\n"},
      {"split header cut at 11 bytes", {resized(packets[0], 11)}, err(K::InvalidResponse)},
      {"first split datagram under 16 bytes", {resized(packets[0], 15)}, err(K::InvalidResponse)},
      {"later datagram of 9 bytes",
       {packets[0], resized(packets[1], 9)},
       err(K::InvalidResponse),
       "data.len(): 9\n"},
      {"later datagram of 0 bytes",
       {packets[0], Datagram{}},
       err(K::InvalidResponse),
       "data.len(): 0\n"},
      {"later datagram of 10 bytes",
       {packets[0], resized(packets[1], 10)},
       err(K::InvalidResponse)},
      {"later datagram with another id", {packets[0], wrong_id}, err(K::MismatchID)},
      {"later datagram longer than the switching size (that of packet 0)",
       {packets[0], resized(packets[1], packets[0].size() + 1)},
       std::unexpected(A2SError::io(IoError::os(EMSGSIZE)))},
  });
}

TEST(Transport, CompressedSplitReplies) {
  // 8000 noisy bytes compress poorly, so 1000-byte chunks still give several packets. The asserts
  // keep the count between 3 and 32.
  const Bytes p = payload_of(8000, 3);
  auto packets = compressed_split_reply(p, 0x55, 1000);
  ASSERT_GE(packets.size(), 3u);
  ASSERT_LE(packets.size(), 32u);
  Script reversed{packets[0]};
  reversed.insert(reversed.end(), packets.rbegin(), packets.rend() - 1);

  // The largest accepted size, and one byte more.
  Bytes big(MAX_DECOMPRESSED_SIZE - 4);
  // A repeating eight-byte pattern that starts with the type byte 'I'.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = "Iabcdefg"[i % 8];
  auto at_limit = compressed_split_reply(big, 1, 1200);
  auto over_limit = compressed_split_reply(
      big, 1, 1200, {.announced_size = static_cast<std::uint32_t>(MAX_DECOMPRESSED_SIZE + 1)});

  // Announces one byte more than the stream decompresses to; the shortfall surfaces as Io, not as
  // a checksum error.
  auto short_stream = compressed_split_reply(
      p, 2, 60000, {.announced_size = static_cast<std::uint32_t>(p.size() + 4 + 1)});
  // The compressed data lacks the single header inside, and the client returns the decompressed
  // bytes unchanged.
  auto bare = compressed_split_reply(p, 3, 60000, {.with_single_header = false});
  // The CRC covers the single-header form of the payload, with one bit flipped.
  auto bad_crc = compressed_split_reply(p, 4, 60000, {.crc = reference_crc32(single_reply(p)) ^ 1});
  // The body begins with an announced size of 100 and a CRC of 0, followed by bytes that are not a
  // bzip2 stream.
  auto garbage = split_datagram(0x80000006, 1, 0, 100,
                                concat({Bytes{100, 0, 0, 0, 0, 0, 0, 0}, Bytes(40, 0xAB)}));
  // Size 0: nothing is decompressed, and only a CRC of 0 matches.
  auto empty_ok = split_datagram(0x80000007, 1, 0, 100, concat({Bytes(8, 0), Bytes{1, 2, 3}}));
  auto empty_bad = split_datagram(0x80000007, 1, 0, 100, Bytes{0, 0, 0, 0, 1, 0, 0, 0});

  // A compressed first datagram shorter than 20 bytes is InvalidResponse, four bytes more than the
  // uncompressed minimum. A later datagram of 11 bytes is also rejected.
  run_cases({
      {"in order", Script(packets.begin(), packets.end()), p},
      {"later packets reversed", reversed, p},
      {"decompressed output without the single header is delivered as it is",
       Script(bare.begin(), bare.end()), p},
      {"announced size 0x100000", Script(at_limit.begin(), at_limit.end()), big},
      {"announced size 0x100001", Script(over_limit.begin(), over_limit.end()),
       err(K::InvalidBz2Size)},
      {"stream shorter than announced", Script(short_stream.begin(), short_stream.end()),
       err(K::Io)},
      {"not a bzip2 stream", {garbage}, err(K::Io)},
      {"wrong CRC", Script(bad_crc.begin(), bad_crc.end()), err(K::CheckSumMismatch)},
      {"size 0 with CRC 0", {empty_ok}, Bytes{}},
      {"size 0 with CRC 1", {empty_bad}, err(K::CheckSumMismatch)},
      {"first datagram under 20 bytes", {resized(packets[0], 19)}, err(K::InvalidResponse)},
      {"later datagram of 11 bytes",
       {packets[0], resized(packets[1], 11)},
       err(K::InvalidResponse)},
  });
}

TEST(Transport, DatagramsFromAnotherSourceAreIgnored) {
  const Bytes real = payload_of(50, 1);
  const Bytes fake = payload_of(50, 2);
  auto packets = split_reply(real, 0x77, 20);
  auto fakes = split_reply(fake, 0x77, 20);
  // Each datagram wrapped by from_other_socket comes from another socket and is skipped, even a
  // well-formed single reply or a split packet with the same id 0x77. Only the responder's three
  // packets are assembled.
  auto got = exchange({from_other_socket(single_reply(fake)), from_other_socket(fakes[0]),
                       packets[0], from_other_socket(fakes[1]), packets[1], packets[2]});
  ASSERT_TRUE(got.result) << debug_a2s_error(got.result.error());
  EXPECT_EQ(*got.result, real);
}

// The descriptor and port of the one UDP socket of this process bound to
// 0.0.0.0 and not connected: a freshly opened client's (the responders bind
// to 127.0.0.1).
std::pair<int, std::uint16_t> unconnected_wildcard_socket() {
  // Scans descriptors 0 to 1023 for IPv4 datagram sockets bound to 0.0.0.0. A successful
  // getpeername means the socket is connected, so it is passed over. The result stays {-1, 0} when
  // nothing matches, and a second match fails the test.
  std::pair<int, std::uint16_t> found{-1, 0};
  for (int fd = 0; fd < 1024; ++fd) {
    int type = 0;
    socklen_t type_len = sizeof type;
    sockaddr_in local{};
    socklen_t len = sizeof local;
    sockaddr_in peer{};
    socklen_t peer_len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_len) != 0 || type != SOCK_DGRAM)
      continue;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) continue;
    if (local.sin_family != AF_INET || local.sin_addr.s_addr != htonl(INADDR_ANY)) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) == 0) continue;
    EXPECT_EQ(found.first, -1) << "more than one candidate socket";
    found = {fd, ntohs(local.sin_port)};
  }
  return found;
}

TEST(Transport, ADatagramQueuedBeforeTheRequestIsNeverTheReply) {
  const Bytes genuine = payload_of(40, 1);
  const Bytes planted = payload_of(40, 2);
  A2SResponder server(std::vector<Script>{{single_reply(genuine)}});
  auto client = A2SClient::open(2000ms);
  ASSERT_TRUE(client);
  const auto [client_fd, client_port] = unconnected_wildcard_socket();
  ASSERT_GE(client_fd, 0);

  // Another socket sends a well-formed reply to the client's port before the
  // request goes out; wait until it is queued there.
  int intruder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(intruder, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(client_port);
  const Datagram d = single_reply(planted);
  ASSERT_EQ(::sendto(intruder, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(d.size()));
  // poll returning 1 proves the planted datagram is queued before send_request begins. The case
  // therefore does not depend on timing.
  pollfd queued{client_fd, POLLIN, 0};
  ASSERT_EQ(::poll(&queued, 1, 2000), 1) << "the planted datagram never reached the client";
  ::close(intruder);

  // The planted datagram is a well-formed reply already waiting, yet the genuine payload must come
  // back.
  auto got = client->send_request(kRequest, server.address());
  ASSERT_TRUE(got) << debug_a2s_error(got.error());
  EXPECT_EQ(*got, genuine);
}

TEST(Transport, ALaterPacketThatNeverComesIsAnIoError) {
  // 100 bytes in 40-byte chunks makes three packets, but only two are sent. The client waits out
  // its 300 ms time-out and reports Io, not InvalidResponse.
  auto packets = split_reply(payload_of(100), 0x99, 40);
  auto got = exchange({packets[0], packets[1]}, 300ms);
  ASSERT_FALSE(got.result);
  EXPECT_EQ(got.result.error().kind, K::Io);
}

// An empty script means no answer at all. open() with no argument gives a wait of about five
// seconds. The bound is 4900 ms so that a wait slightly under five seconds still passes. The
// time-out arrives as an OS EAGAIN or EWOULDBLOCK error.
TEST(Transport, SilentServerTimesOutAfterFiveSecondsAsIo) {
  A2SResponder server(std::vector<Script>{});
  auto client = A2SClient::open();
  ASSERT_TRUE(client);
  const auto t0 = std::chrono::steady_clock::now();
  auto got = client->send_request(kRequest, server.address());
  const auto waited = std::chrono::steady_clock::now() - t0;
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, K::Io);
  const auto& io = std::get<IoError>(got.error().payload);
  EXPECT_EQ(io.kind, IoKind::Os);
  EXPECT_TRUE(io.code == EAGAIN || io.code == EWOULDBLOCK) << io.code;
  EXPECT_GE(waited, 4900ms);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(Transport, AClientServesSeveralRequestsInTurn) {
  const Bytes a = payload_of(10, 1), b = payload_of(3000, 2);
  auto split = split_reply(b, 3, 1000);
  // The responder answers successive requests with successive scripts, so one client receives a
  // single reply and then a three-packet split reply.
  A2SResponder server(std::vector<Script>{{single_reply(a)}, Script(split.begin(), split.end())});
  auto client = A2SClient::open();
  ASSERT_TRUE(client);
  EXPECT_EQ(client->send_request(kRequest, server.address()).value(), a);
  EXPECT_EQ(client->send_request(kRequest, server.address()).value(), b);
}

TEST(Transport, AddressesThatCannotBeUsedAreIoErrors) {
  // A port on which nothing listens any more: the refusal arrives as Io.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Binding to port 0 lets the system choose a free port, which getsockname reads back. Closing
  // the socket then leaves a port nothing listens on.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string closed = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  ::close(fd);

  // The addresses cover an IPv6 literal, a missing port, an empty port, a port above 65535, a port
  // with trailing text and the closed port. Each must fail as Io with a message starting "IO error
  // ".
  for (std::string addr :
       {std::string("[::1]:27016"), std::string("127.0.0.1"), std::string("127.0.0.1:"),
        std::string("127.0.0.1:70000"), std::string("127.0.0.1:27x"), closed}) {
    SCOPED_TRACE(addr);
    auto client = A2SClient::open(1000ms);
    ASSERT_TRUE(client);
    auto got = client->send_request(kRequest, addr);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, K::Io);
    EXPECT_TRUE(fmt_a2s_error(got.error()).starts_with("IO error "));
  }
}
