// The import address table of a loaded 32-bit module: a walk over its
// imports by name, and pointing one of them at another function. The Wine
// scenario host and the Wine wait benchmark put their own functions behind
// the real DLL's imports with these; cvhost.exe its simulated devices.
#pragma once

#include <windows.h>

// Calls visit(dll, name, slot) for every import by name (imports by ordinal
// are passed over); `slot` is the table entry the loader filled.
template <typename Visit>
void ForEachNamedImport(HMODULE module, Visit visit) {
  BYTE* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name;
       ++d) {
    const char* dll = reinterpret_cast<const char*>(base + d->Name);
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(
        base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
      const char* name =
          reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
      visit(dll, name, slots);
    }
  }
}

// Points one import table entry at `address`.
inline void SetImport(IMAGE_THUNK_DATA32* slot, void* address) {
  DWORD old = 0;
  VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &old);
  slot->u1.Function = reinterpret_cast<DWORD>(address);
  VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, old, &old);
}
