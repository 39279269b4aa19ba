// Reads and throws away what the camera still owes for a request, so that
// none of it can be taken for the next image.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "read_accounting.h"

namespace cvpix {
namespace {
// Reads `bytes` bytes in bounded chunks and drops them. A short read ends
// it when `shortMeansDone` (the camera has no more), else only a failed or
// empty one does.
bool Discard(HANDLE device, uint64_t bytes, bool shortMeansDone) {
  constexpr uint32_t kLargeChunk = 256 * 1024;
  unsigned char local[8192];
  std::unique_ptr<unsigned char[]> chunk;
  unsigned char* buffer = local;
  uint32_t capacity = sizeof local;
  if (bytes > capacity) chunk.reset(new (std::nothrow) unsigned char[kLargeChunk]);
  if (chunk) {
    buffer = chunk.get();
    capacity = kLargeChunk;
  }
  while (bytes > 0) {
    const DWORD ask = static_cast<DWORD>(std::min<uint64_t>(bytes, capacity));
    DWORD got = 0;
    if (!ReadFile(device, buffer, ask, &got, nullptr) || got == 0) return false;
    bytes -= std::min<uint64_t>(got, bytes);
    if (got < ask && shortMeansDone) return bytes == 0;
  }
  return true;
}
}  // namespace

bool DrainDevice(HANDLE device, uint64_t bytes) { return Discard(device, bytes, true); }

bool DiscardFrame(HANDLE device, uint64_t bytes) { return Discard(device, bytes, false); }
}  // namespace cvpix
