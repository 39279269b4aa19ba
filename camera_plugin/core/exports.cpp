// The library's plain exports: entry point, name, identifier and factory.
#include <new>

#include "CCamAPIDll.h"
#include "copy_truncated.h"
#include "module_state.h"

namespace {
const char kDisplayName[] = "Corvane KT Series";
}

extern "C" {

#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_moduleInstance = instance;
    g_imagerSlot = 0;
  }
  return TRUE;
}
#else
// Shared objects have no DllMain; do the process-attach step when loaded.
// The module handle leads to the resources, as a DLL's does (win32.h).
__attribute__((constructor)) static void CvCamProcessAttach() {
  g_moduleInstance = reinterpret_cast<HINSTANCE>(const_cast<CvResourceEntry*>(CvModuleResources));
  g_imagerSlot = 0;
}
#endif

int CamAPIGetDisplayName(char* buffer, int size) {
  CopyTruncated(buffer, size, kDisplayName);
  return 0;
}

int CamAPIGetDeviceId(enumZZCAM2* out) {
  if (out) *out = CorvaneKTCamera;
  return 0;
}

CCamAPIDll* AllocObject() { return new (std::nothrow) CCamAPIDll(); }

}  // extern "C"
