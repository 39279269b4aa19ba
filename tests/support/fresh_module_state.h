// The camera plug-in's module-wide values as a freshly loaded library has
// them: for fixtures, the scenario runner and the fuzz targets, which load
// the library once and run many cases in it.
#pragma once

#include "module_state.h"

inline void FreshModuleState() {
  g_instanceCount = 0;
  g_imagerSlot = 0;
  g_sharedDevice = 0;
  g_writeLock.store(0);
  g_readLock.store(0);
  g_readLockOwner.store(nullptr);
}
