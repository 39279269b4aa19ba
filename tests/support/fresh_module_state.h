// The camera plug-in's module-wide values as a freshly loaded library has
// them: for fixtures, the scenario runner and the fuzz targets, which load
// the library once and run many cases in it.
#pragma once

#include "dialog_state.h"
#include "module_state.h"

inline void FreshModuleState() {
  g_instanceCount = 0;
  g_imagerSlot = 0;
  g_sharedDevice = 0;
  g_writeLock.store(0);
  g_readLock.store(0);
  g_readLockOwner.store(nullptr);
}

// What the settings dialogs remember between openings, as loaded.
inline void FreshDialogState() {
  g_imagerDialogTarget = nullptr;
  g_guiderDialogTarget = nullptr;
  g_pellionFound = 0;
  g_duvaneFound = 0;
  g_otherImagerFound = 0;
  g_pellionSlot = -1;
  g_duvaneSlot = -1;
}
