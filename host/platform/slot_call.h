// Calling a plug-in object's slot with the member-function convention of the
// platform: thiscall on 32-bit Windows (`this` in ECX, the callee pops the
// arguments), the plain C convention with `this` first elsewhere. The one
// place the host's calls into a slot table depend on the platform.
#pragma once

#include "host_call.h"

#if defined(_WIN32) && defined(__i386__)
#define CV_SLOT_CONVENTION __attribute__((thiscall))
#else
#define CV_SLOT_CONVENTION
#endif

template <typename R, typename... Args>
R CallSlot(void* object, int index, Args... args) {
  HostCallScope call(index);
  void** table = *reinterpret_cast<void***>(object);
  using Fn = R(CV_SLOT_CONVENTION*)(void*, Args...);
  return reinterpret_cast<Fn>(table[index])(object, args...);
}
