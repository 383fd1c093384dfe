#include <gtest/gtest.h>

#include <cerrno>

#include "query/a2s_client.hpp"

using namespace morvane::query;
using K = A2SError::Kind;

TEST(A2SError, TextDebugFormAndSourceOfEveryKind) {
  struct Case {
    A2SError error;
    std::string text;
    std::string debug;
    bool has_source;
  };
  const IoError timeout = IoError::os(EAGAIN);
  const Case cases[] = {
      {A2SError::io(timeout), "IO error " + timeout.message + " (os error 11)",
       "Io(Os { code: 11, message: \"" + timeout.message + "\" })", true},
      {A2SError::unexpected_eof(), "IO error failed to fill whole buffer",
       "Io(Custom { kind: UnexpectedEof, error: \"failed to fill whole buffer\" })", true},
      {A2SError::reserve({64, "out of memory"}), "Failed to reserve memory out of memory",
       "TryReserveError(ReserveError { requested: 64, message: \"out of memory\" })", true},
      {A2SError::simple(K::ErrTimeout), "Socket timed out", "ErrTimeout", false},
      {A2SError::simple(K::InvalidResponse), "Invalid response", "InvalidResponse", false},
      {A2SError::simple(K::MismatchID), "Mismatch packet ID", "MismatchID", false},
      {A2SError::simple(K::InvalidBz2Size), "Invalid Bz2 size", "InvalidBz2Size", false},
      {A2SError::simple(K::CheckSumMismatch), "Decompressed checksum does not match",
       "CheckSumMismatch", false},
      {A2SError::other("Invalid \"server\" type"), "Invalid \"server\" type",
       "Other(\"Invalid \\\"server\\\" type\")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.debug);
    EXPECT_EQ(fmt_a2s_error(c.error), c.text);
    EXPECT_EQ(debug_a2s_error(c.error), c.debug);
    auto source = a2s_error_source(c.error);
    EXPECT_EQ(!std::holds_alternative<std::monostate>(source), c.has_source);
  }
  EXPECT_EQ(std::get<IoError>(a2s_error_source(A2SError::io(timeout))), timeout);
}

// An allocator that refuses every allocation, as an exhausted heap would.
template <class T>
struct RefusingAllocator {
  using value_type = T;
  RefusingAllocator() = default;
  template <class U>
  RefusingAllocator(const RefusingAllocator<U>&) {}
  T* allocate(std::size_t) { throw std::bad_alloc(); }
  void deallocate(T*, std::size_t) {}
  bool operator==(const RefusingAllocator&) const = default;
};

TEST(A2SError, FailedReservationsBecomeTryReserveError) {
  std::vector<std::uint8_t, RefusingAllocator<std::uint8_t>> refused;
  auto r = try_reserve(refused, 1000);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, K::TryReserveError);
  EXPECT_TRUE(fmt_a2s_error(r.error()).starts_with("Failed to reserve memory "));

  Bytes too_big;
  auto overflow = try_zeroed(too_big, too_big.max_size() + 1);
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error().kind, K::TryReserveError);

  Bytes ok{1, 2, 3};
  ASSERT_TRUE(try_zeroed(ok, 5));
  EXPECT_EQ(ok, (Bytes{0, 0, 0, 0, 0}));
}
