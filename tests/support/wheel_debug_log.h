// The wheel plug-in's debug log stream, set from the tests (which link the
// plug-in's objects): the helper takes the stream over as the plug-in does
// with the one it opens, closing the stream set before; null turns the log
// off. cfwapiDisconnect closes whatever stream is set.
#pragma once

#include <cstdio>

#include "wheel_internal.h"

inline void SetWheelDebugLog(FILE* stream) {
  if (g_debugLog && g_debugLog != stream) std::fclose(g_debugLog);
  g_debugLog = stream;
}
