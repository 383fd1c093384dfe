#pragma once
// The errors of the A2S query: an I/O failure, a failed reservation, or one
// of the protocol's own kinds; plus the fallible reservation the reply
// reassembly makes for sizes that a reply header announces.
#include <cstddef>
#include <expected>
#include <new>
#include <stdexcept>
#include <string>
#include <variant>

namespace morvane::query {

// What an I/O failure was: an operating-system error (with its errno in
// `code`), or one of the program's own kinds with a fixed message.
enum class IoKind {
  Os,
  InvalidInput,   // e.g. an address that cannot be used
  UnexpectedEof,  // data ended before a fixed-width field
  InvalidData,    // e.g. a corrupt bzip2 stream
  Other,          // e.g. a name-resolution failure
};

struct IoError {
  IoKind kind = IoKind::Other;
  int code = 0;  // errno for IoKind::Os, 0 otherwise
  std::string message;
  bool operator==(const IoError&) const = default;

  // The error of the errno value `code`, with the system's own message.
  static IoError os(int code);
  static IoError custom(IoKind kind, std::string message) { return {kind, 0, std::move(message)}; }
};

// The text of an I/O error: "<system message> (os error N)" for an
// operating-system error, the message itself otherwise.
std::string io_error_text(const IoError& e);

// A failed reservation of memory sized by a reply header.
struct ReserveError {
  std::size_t requested = 0;
  std::string message;
  bool operator==(const ReserveError&) const = default;
};

struct A2SError {
  enum class Kind {
    Io,
    TryReserveError,
    ErrTimeout,
    InvalidResponse,
    MismatchID,
    InvalidBz2Size,
    CheckSumMismatch,
    Other,
  };
  Kind kind = Kind::Other;
  // IoError for Io, ReserveError for TryReserveError, a static text for
  // Other, nothing otherwise.
  std::variant<std::monostate, IoError, ReserveError, const char*> payload;

  static A2SError io(IoError e) { return {Kind::Io, std::move(e)}; }
  static A2SError reserve(ReserveError e) { return {Kind::TryReserveError, std::move(e)}; }
  static A2SError simple(Kind k) { return {k, std::monostate{}}; }
  // `text` must be a string literal (or otherwise outlive every copy).
  static A2SError other(const char* text) { return {Kind::Other, text}; }
  // Io "failed to fill whole buffer": data ended before a fixed-width field.
  static A2SError unexpected_eof() {
    return io(IoError::custom(IoKind::UnexpectedEof, "failed to fill whole buffer"));
  }

  bool operator==(const A2SError&) const = default;
};

// "IO error ...", "Invalid response", ... (the user-facing text).
std::string fmt_a2s_error(const A2SError& e);
// `Io(Os { code: 11, message: "..." })`, `InvalidResponse`, `Other("...")`, ...
std::string debug_a2s_error(const A2SError& e);
// The underlying error, for Io and TryReserveError; monostate otherwise.
std::variant<std::monostate, IoError, ReserveError> a2s_error_source(const A2SError& e);

// Reserves room for `n` elements in `v`, turning an allocation failure or an
// impossible size into TryReserveError instead of an exception.
template <class Vec>
std::expected<void, A2SError> try_reserve(Vec& v, std::size_t n) {
  try {
    v.reserve(n);
  } catch (const std::bad_alloc& e) {
    return std::unexpected(A2SError::reserve(
        {n, "memory allocation of " + std::to_string(n) + " elements failed (" + e.what() + ")"}));
  } catch (const std::length_error&) {
    return std::unexpected(A2SError::reserve(
        {n, "capacity overflow: " + std::to_string(n) + " elements exceed the maximum size"}));
  }
  return {};
}

// Reserves and zero-fills exactly `n` bytes in `v` (which is emptied first).
template <class Vec>
std::expected<void, A2SError> try_zeroed(Vec& v, std::size_t n) {
  v.clear();
  if (auto r = try_reserve(v, n); !r) return r;
  v.resize(n);  // within the reserved capacity: does not allocate
  return {};
}

}  // namespace morvane::query
