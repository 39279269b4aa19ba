// The reordering and resampling routines on arbitrary sizes and contents,
// each with its buffers sized exactly as the readout sizes them (or as the
// routine's contract states where the readout does not call it), so that
// AddressSanitizer sees any access past them.
//
// Input: routine (u8), width and height (u16 each, the top bit making them
// negative), a second width and height for Resample, then pixel bytes
// (repeated to fill the source).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "CCamAPIDll.h"
#include "fuzz_input.h"
#include "test_access.h"

namespace {

constexpr int64_t kMaxSamples = 1 << 20;  // keeps one run in milliseconds

int Extent(uint16_t raw) {
  // Negative or zero sizes must be refused without touching anything.
  if (raw & 0x8000) return -static_cast<int>(raw & 0x7FFF);
  return raw & 0x0FFF;  // 0..4095
}

// Shrinks w x h (both positive) until it holds at most kMaxSamples.
void Cap(int& w, int& h) {
  while (w > 0 && h > 0 && static_cast<int64_t>(w) * h > kMaxSamples) {
    if (w > h)
      w /= 2;
    else
      h /= 2;
  }
}

// A heap buffer of exactly n bytes (one byte when n is 0 or the size is not
// a valid one, so that the routine gets a real address it must not use).
std::unique_ptr<unsigned char[]> Buffer(int64_t n, const std::vector<uint8_t>& fill) {
  const size_t bytes = n > 0 ? static_cast<size_t>(n) : 1;
  std::unique_ptr<unsigned char[]> b(new unsigned char[bytes]);
  if (fill.empty()) {
    std::memset(b.get(), 0x5A, bytes);
    return b;
  }
  // The input's bytes, repeated: copy them once, then double the filled part.
  size_t done = std::min(bytes, fill.size());
  std::memcpy(b.get(), fill.data(), done);
  while (done < bytes) {
    const size_t n = std::min(done, bytes - done);
    std::memcpy(b.get() + done, b.get(), n);
    done += n;
  }
  return b;
}

using cvkt::Pad8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int routine = in.u8() % 6;
  int w = Extent(in.u16());
  int h = Extent(in.u16());
  int dw = Extent(in.u16());
  int dh = Extent(in.u16());
  Cap(w, h);
  Cap(dw, dh);
  const std::vector<uint8_t> pixels = in.bytes(in.left());
  const bool valid = w > 0 && h > 0;
  const int64_t W = valid ? w : 0, H = valid ? h : 0;

  CCamAPIDll object;
  switch (routine) {
    case 0: {
      // Model 89 pairs, into a separate buffer: the readout reads 2wh bytes
      // and splits them into the host's rows (2wh bytes when packed).
      auto src = Buffer(2 * W * H, pixels);
      auto dst = Buffer(2 * W * H, {});
      TA::AdjustR31(object, src.get(), dst.get(), w, h);
      break;
    }
    case 1: {
      // In place; must give what the separate split gives.
      auto a = Buffer(2 * W * H, pixels);
      auto b = Buffer(2 * W * H, pixels);
      auto out = Buffer(2 * W * H, pixels);
      TA::AdjustR31(object, a.get(), a.get(), w, h);
      TA::AdjustR31(object, b.get(), out.get(), w, h);
      if (valid && std::memcmp(a.get(), out.get(), static_cast<size_t>(4 * W * (H / 2))) != 0)
        std::abort();
      break;
    }
    case 2: {
      // Model 90: each field buffer holds what the camera sends for one
      // field (2w * floor(h/2)) and at least the (w/2) * h samples the
      // unfolding takes from it; the host's image is h rows of 2w bytes.
      const int64_t field = std::max(2 * W * (H / 2), 2 * (W / 2) * H);
      auto f1 = Buffer(field, pixels);
      auto f2 = Buffer(field, std::vector<uint8_t>(pixels.rbegin(), pixels.rend()));
      auto dst = Buffer(2 * W * H, {});
      TA::AdjustR32(object, dst.get(), f1.get(), f2.get(), w, h);
      break;
    }
    case 3: {
      auto b = Buffer(2 * W * H, pixels);
      TA::AdjustT9(object, b.get(), w, h);
      break;
    }
    case 4:
    case 5: {
      // Source rows back to back; destination rows every pad8(dw) samples,
      // the last one only as long as it is. Case 5 is the readout's own
      // use: same width, height stretched.
      if (routine == 5) dw = w;
      const bool dvalid = dw > 0 && dh > 0;
      const int64_t DW = dvalid ? dw : 0, DH = dvalid ? dh : 0;
      auto src = Buffer(2 * W * H, pixels);
      auto dst = Buffer(DH ? (DH - 1) * 2 * Pad8(DW) + 2 * DW : 0, {});
      TA::Resample(object, reinterpret_cast<const unsigned short*>(src.get()), w, h,
                   reinterpret_cast<unsigned short*>(dst.get()), dw, dh);
      // Same size: a plain copy.
      if (routine == 5 && valid && dh == h) {
        for (int64_t r = 0; r < H; ++r)
          if (std::memcmp(src.get() + r * 2 * W, dst.get() + r * 2 * Pad8(W),
                          static_cast<size_t>(2 * W)) != 0)
            std::abort();
      }
      break;
    }
  }
  return 0;
}
