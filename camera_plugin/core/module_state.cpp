/*
 * Defines the process-wide state declared in module_state.h and checks at compile time that the
 * version text matches its major and minor numbers.
 */
#include "module_state.h"

#include "resource_ids.h"

HINSTANCE g_moduleInstance = nullptr;
// Counts the objects built by the default constructor; copies leave it unchanged.
int g_instanceCount = 0;
int g_imagerSlot = 0;
int g_sharedDevice = 0;
std::atomic<int32_t> g_writeLock{0};
std::atomic<int32_t> g_readLock{0};
std::atomic<const void*> g_readLockOwner{nullptr};
const char* g_versionText = CV_VERSION_STRING;

namespace {
// Reads two decimal digits as a number, so "12" gives 1 * 10 + 2 = 12.
constexpr int TwoDigits(const char* s) { return (s[0] - '0') * 10 + (s[1] - '0'); }
}  // namespace
// The version record's numbers are the version text read as "MM.mm".
static_assert(sizeof(CV_VERSION_STRING) == 6 && CV_VERSION_STRING[2] == '.' &&
                  TwoDigits(CV_VERSION_STRING) == CV_VERSION_MAJOR &&
                  TwoDigits(&CV_VERSION_STRING[3]) == CV_VERSION_MINOR,
              "the version numbers do not match the version text");
