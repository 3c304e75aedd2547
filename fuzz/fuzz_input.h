#pragma once

// How the fuzz targets read their input. Protocol code takes lists of any
// int, not only bytes, so the input is read as such a list in a form that
// keeps seed files readable as the bytes of real messages:
//
//   00..FE            the element of that value
//   FF b0 b1 b2 b3    the int32 b0 | b1 << 8 | b2 << 16 | b3 << 24 (missing
//                     bytes at the end of the input count as 0)
//
// so that a mutation of a seed lands on the byte values the recognisers look
// at, while every int stays reachable.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace mix::fuzz {

constexpr std::uint8_t escape = 0xFF;

inline std::vector<int> intsFrom(std::span<const std::uint8_t> data) {
  std::vector<int> out;
  out.reserve(data.size());
  for (std::size_t i = 0; i < data.size();) {
    if (data[i] != escape) {
      out.push_back(data[i++]);
      continue;
    }
    ++i;
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k, ++i) {
      if (i < data.size()) v |= std::uint32_t{data[i]} << (8 * k);
    }
    out.push_back(static_cast<int>(v));
  }
  return out;
}

// Lengths for cutting a sequence into parts (packets, sends), 0..maxLength,
// drawn from a small generator seeded by one input byte: a mutation of that
// byte tries other cuts of the same content.
class Cuts {
public:
  Cuts(std::uint8_t seed, std::size_t maxLength) : state_(seed * 2654435761u + 1), max_(maxLength) {}

  std::size_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 16) % (max_ + 1);
  }

private:
  std::uint32_t state_;
  std::size_t max_;
};

// A broken property is a finding like a crash: say which, and abort so that
// libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

}  // namespace mix::fuzz
