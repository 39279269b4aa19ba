// The one way the plug-in hands text to a caller's buffer.
#pragma once

#include <cstddef>
#include <cstring>

// Copies at most size - 1 characters of `text` and always terminates. A
// null buffer or a size below 1 has no room even for the terminator:
// nothing is written.
inline void CopyTruncated(char* buffer, int size, const char* text) {
  if (buffer == nullptr || size <= 0) return;
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}
