// The camera object under arbitrary host calling sequences, libFuzzer's
// target: the plug-in's objects linked in, their module state made fresh
// before every input. The input, the calls and the checks are
// camera_calls_run.h's, which the Wine replay host runs too.
#include <cstddef>
#include <cstdint>

#include "CCamAPIDll.h"
#include "camera_calls_run.h"
#include "fresh_module_state.h"
#include "fuzz_input.h"
#include "module_state.h"

// The plug-in obtains its buffers with the non-throwing allocator, as a
// 32-bit process would find large blocks unavailable. Mimic that: big
// requests fail instead of growing past what the fuzzer may use.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

namespace {

// The objects as the plug-in's code has them; the module's lock flags read
// directly.
struct LinkedPlugin {
  using Object = CCamAPIDll;
  Object* alloc() { return AllocObject(); }
  void destroy(Object* o) { delete o; }
  CCamAPIDll& inside(Object& o) { return o; }
  // Exactly the extent: AddressSanitizer reports any access past it.
  unsigned char* hostBuffer(uint64_t extent) { return new unsigned char[extent]; }
  void releaseHostBuffer(unsigned char* b, uint64_t) { delete[] b; }
  void checkLocksFree(Object*, Object*) {
    CHECK(g_readLock.load() == 0 && g_writeLock.load() == 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FreshModuleState();
  LinkedPlugin plugin;
  fuzz_camera_calls::RunCameraCalls(data, size, plugin);
  return 0;
}
