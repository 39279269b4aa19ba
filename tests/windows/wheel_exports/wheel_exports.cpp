// Loads the real "Cv Filter Wheel Plug In.dll" the way a host built with
// Microsoft's compiler does: the ten exports by ordinal and by plain name at
// one address, every other ordinal empty, the library name in the export
// directory, and the calls that need no wheel (names, version, a connect
// that finds no wheel under Wine).
#include "cv_filter_wheel.h"
#include "msvc_host.h"

using cvhost::Check;
using cvhost::Equal;

namespace {

const char kDllName[] = CVFW_LIBRARY_NAME;
const char kDeviceName[] = "Corvane Filter Wheel";

// One entry per contract export, generated from CVFW_EXPORTS with the name stringized, so the list
// follows the header.
struct Export {
  const char* name;
  unsigned ordinal;
};
// The contract's export list (cv_filter_wheel.h).
const Export kExports[] = {
#define WHEEL_EXPORT(ordinal, name) {#name, ordinal},
    CVFW_EXPORTS(WHEEL_EXPORT)
#undef WHEEL_EXPORT
};
constexpr unsigned kExportCount = sizeof(kExports) / sizeof(kExports[0]);
static_assert(kExportCount == 10, "the wheel's host calls ten exports");

typedef int (*NameFn)(char*, int);
typedef int (*IntOutFn)(int*);
typedef int (*NoArgFn)();

// Linear search of the contract list; it tells the ten contract ordinals apart from stray ones in
// the 1-to-120 sweep.
bool Listed(unsigned ordinal) {
  for (const Export& e : kExports)
    if (e.ordinal == ordinal) return true;
  return false;
}

// Fills a 128-byte buffer with '#' and calls the export with the given size. It expects a return
// of 0, the expected text, and every byte from index size onward still '#'. Size 5 must give
// "Corv": four characters and the terminator fill the five bytes exactly. Size 21 just fits the
// 20-character device name.
void CheckNameExport(NameFn fn, const char* what) {
  struct {
    int size;
    const char* expected;
  } cases[] = {{5, "Corv"}, {21, kDeviceName}, {100, kDeviceName}};
  for (const auto& c : cases) {
    char buffer[128];
    for (char& ch : buffer) ch = '#';
    int r = fn(buffer, c.size);
    bool tailUntouched = true;
    for (int i = c.size; i < static_cast<int>(sizeof(buffer)); ++i)
      if (buffer[i] != '#') tailUntouched = false;
    // Terminated only after the tail check, so the printed text stays within the buffer whatever
    // the export wrote.
    buffer[sizeof(buffer) - 1] = '\0';
    Check(r == 0 && Equal(buffer, c.expected) && tailUntouched, "%s size %d: \"%s\", returns %d%s",
          what, c.size, buffer, r, tailUntouched ? "" : " [wrote past the size]");
  }
}

}  // namespace

int HostMain() {
  HMODULE dll = LoadLibraryA(kDllName);
  // Check returns its condition; nothing below can run without the module.
  if (!Check(dll != nullptr, "LoadLibraryA(\"%s\") (error %u)", kDllName,
             dll ? 0u : static_cast<unsigned>(GetLastError())))
    return 1;

  const char* libraryName = cvhost::ExportedLibraryName(dll);
  Check(Equal(libraryName, kDllName), "export directory names the library \"%s\" (found \"%s\")",
        kDllName, libraryName);

  for (const Export& e : kExports) {
    // Each contract export must resolve by name and by ordinal to one non-null address.
    FARPROC byName = GetProcAddress(dll, e.name);
    FARPROC byOrdinal = cvhost::ByOrdinal(dll, e.ordinal);
    Check(byName && byName == byOrdinal, "%s at ordinal %u: by name %p, by ordinal %p", e.name,
          e.ordinal, byName, byOrdinal);
  }
  int stray = 0;
  // Any ordinal up to 120 outside the contract must resolve to null; each taken one is printed
  // with its export name and counted.
  for (unsigned ordinal = 1; ordinal <= 120; ++ordinal)
    if (!Listed(ordinal) && cvhost::ByOrdinal(dll, ordinal)) {
      cvhost::Printf("     ordinal %u is taken by %s\n", ordinal, cvhost::NameOfOrdinal(dll, ordinal));
      ++stray;
    }
  Check(stray == 0, "every other ordinal from 1 to 120 gives NULL (%d taken)", stray);
  const cvhost::ExportDirectory* dir = cvhost::Exports(dll);
  // Exactly ten names means no named export beyond the contract, which the sweep would miss for
  // ordinals above 120.
  Check(dir && dir->numberOfNames == kExportCount,
        "the export directory has exactly the %u names of the contract (%u)", kExportCount,
        dir ? static_cast<unsigned>(dir->numberOfNames) : 0u);

  NameFn getName = reinterpret_cast<NameFn>(GetProcAddress(dll, "DynDrvrGetDeviceName"));
  NameFn getDescription = reinterpret_cast<NameFn>(GetProcAddress(dll, "cfwapiGetDescription"));
  IntOutFn getId = reinterpret_cast<IntOutFn>(GetProcAddress(dll, "DynDrvrGetDeviceId"));
  NoArgFn getVersion = reinterpret_cast<NoArgFn>(GetProcAddress(dll, "cfwapiGetDLLVersion"));
  NoArgFn connect = reinterpret_cast<NoArgFn>(GetProcAddress(dll, "cfwapiConnect"));
  IntOutFn isConnected = reinterpret_cast<IntOutFn>(GetProcAddress(dll, "cfwapiIsConnected"));
  NoArgFn disconnect = reinterpret_cast<NoArgFn>(GetProcAddress(dll, "cfwapiDisconnect"));
  // Stop rather than call through a null pointer.
  if (!getName || !getDescription || !getId || !getVersion || !connect || !isConnected ||
      !disconnect) {
    Check(false, "the exports needed for the calls are there");
    return 1;
  }

  CheckNameExport(getName, "DynDrvrGetDeviceName");
  CheckNameExport(getDescription, "cfwapiGetDescription");

  int id = 0;
  int r = getId(&id);
  Check(r == 0 && id == 10000, "DynDrvrGetDeviceId: returns %d, id %d", r, id);

  int version = getVersion();
  Check(version == 200, "cfwapiGetDLLVersion: %d", version);

  // Started at -1 so the check proves the call wrote 0.
  int connected = -1;
  r = isConnected(&connected);
  Check(r == 0 && connected == 0, "cfwapiIsConnected before connecting: returns %d, %d", r,
        connected);

  // No HID wheel under Wine.
  r = connect();
  Check(r == kCfwNoWheel, "cfwapiConnect with no wheel: %d (%d)", r, kCfwNoWheel);
  // Reset so the second query must write its own answer after the failed connect.
  connected = -1;
  r = isConnected(&connected);
  Check(r == 0 && connected == 0, "cfwapiIsConnected after the failed connect: returns %d, %d", r,
        connected);
  // Disconnect is expected to succeed even though no connect succeeded.
  r = disconnect();
  Check(r == 0, "cfwapiDisconnect: %d", r);

  Check(FreeLibrary(dll) != 0, "FreeLibrary");
  return 0;
}
