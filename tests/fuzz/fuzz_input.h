// The fuzz targets' input: a byte stream read front to back. Every read past
// the end gives zeros, so a short input is simply a sequence that stops
// early, and the seed generator can write scenarios in the same order the
// targets read them. Beside it, the targets' invariant check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return pos_ >= size_; }
  size_t left() const { return size_ - pos_; }

  uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | (static_cast<uint32_t>(u16()) << 16); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  double f64() {
    uint64_t bits = u32();
    bits |= static_cast<uint64_t>(u32()) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // Up to n bytes (fewer at the end of the input).
  std::vector<uint8_t> bytes(size_t n) {
    if (n > left()) n = left();
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Writing inputs for the seed corpus, in the order FuzzInput reads them.
class FuzzOutput {
 public:
  FuzzOutput& u8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  FuzzOutput& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  FuzzOutput& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  FuzzOutput& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  FuzzOutput& f64(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof d);
    return u32(static_cast<uint32_t>(bits)).u32(static_cast<uint32_t>(bits >> 32));
  }
  FuzzOutput& raw(const std::vector<uint8_t>& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A broken invariant says which one and then stops: under libFuzzer the
// run, like a crash. A driver that goes on with its next input (the Wine
// replay host) defines FUZZ_INVARIANT_BROKEN() before including this.
#ifndef FUZZ_INVARIANT_BROKEN
#define FUZZ_INVARIANT_BROKEN() std::abort()
#endif
#define CHECK(c)                                                          \
  do {                                                                    \
    if (!(c)) {                                                           \
      std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #c, __FILE__, \
                   __LINE__);                                             \
      FUZZ_INVARIANT_BROKEN();                                            \
    }                                                                     \
  } while (0)
