// Reads and throws away what the camera still owes for a request, so that
// none of it can be taken for the next image.
#include <algorithm>
#include <cstdint>

#include "pixel_rows.h"
#include "read_accounting.h"

namespace cvpix {
void DrainDevice(HANDLE device, uint64_t bytes) {
  unsigned char local[8192];
  Block chunk;
  unsigned char* buffer = local;
  uint32_t capacity = sizeof local;
  if (bytes > capacity && chunk.Obtain(256 * 1024)) {
    buffer = chunk.data();
    capacity = 256 * 1024;
  }
  while (bytes > 0) {
    const DWORD ask = static_cast<DWORD>(std::min<uint64_t>(bytes, capacity));
    DWORD got = 0;
    if (!ReadFile(device, buffer, ask, &got, nullptr) || got < ask) break;
    bytes -= got;
  }
}
}  // namespace cvpix

