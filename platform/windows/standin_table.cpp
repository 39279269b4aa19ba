// The stand-in's functions by the names a DLL imports them under, for the
// Wine scenario host and cvhost.exe to put into the DLLs' import tables. Compiled with the
// stand-in's own declarations (CV_WIN32_STANDIN_ON_WINDOWS), where every
// name below is the stand-in's function, not the system's.
#include "standin_table.h"

#include <cstdint>

#include "win32.h"
#include "world.h"

// The quoted names are the system's (macros do not reach into strings);
// the addresses are the stand-in's.
namespace {
const StandInEntry kEntries[] = {
    {"KERNEL32.dll", "CreateFileA", reinterpret_cast<void*>(&CreateFileA)},
    {"KERNEL32.dll", "WriteFile", reinterpret_cast<void*>(&WriteFile)},
    {"KERNEL32.dll", "ReadFile", reinterpret_cast<void*>(&ReadFile)},
    {"KERNEL32.dll", "CloseHandle", reinterpret_cast<void*>(&CloseHandle)},
    {"KERNEL32.dll", "GetTickCount", reinterpret_cast<void*>(&GetTickCount)},
    {"KERNEL32.dll", "Sleep", reinterpret_cast<void*>(&Sleep)},
    {"KERNEL32.dll", "GetLastError", reinterpret_cast<void*>(&GetLastError)},
    {"KERNEL32.dll", "SetLastError", reinterpret_cast<void*>(&SetLastError)},
    {"KERNEL32.dll", "FormatMessageA", reinterpret_cast<void*>(&FormatMessageA)},
    {"KERNEL32.dll", "LocalFree", reinterpret_cast<void*>(&LocalFree)},
    {"SETUPAPI.dll", "SetupDiGetClassDevsA", reinterpret_cast<void*>(&SetupDiGetClassDevsA)},
    {"SETUPAPI.dll", "SetupDiEnumDeviceInterfaces",
     reinterpret_cast<void*>(&SetupDiEnumDeviceInterfaces)},
    {"SETUPAPI.dll", "SetupDiGetDeviceInterfaceDetailA",
     reinterpret_cast<void*>(&SetupDiGetDeviceInterfaceDetailA)},
    {"SETUPAPI.dll", "SetupDiDestroyDeviceInfoList",
     reinterpret_cast<void*>(&SetupDiDestroyDeviceInfoList)},
    {"hid.dll", "HidD_GetHidGuid", reinterpret_cast<void*>(&HidD_GetHidGuid)},
    {"hid.dll", "HidD_GetAttributes", reinterpret_cast<void*>(&HidD_GetAttributes)},
    {"USER32.dll", "FindWindowA", reinterpret_cast<void*>(&FindWindowA)},
    {"USER32.dll", "DialogBoxParamA", reinterpret_cast<void*>(&DialogBoxParamA)},
    {"USER32.dll", "EndDialog", reinterpret_cast<void*>(&EndDialog)},
    {"USER32.dll", "GetDlgItem", reinterpret_cast<void*>(&GetDlgItem)},
    {"USER32.dll", "SendMessageA", reinterpret_cast<void*>(&SendMessageA)},
    {"USER32.dll", "EnableWindow", reinterpret_cast<void*>(&EnableWindow)},
    {"USER32.dll", "SetDlgItemTextA", reinterpret_cast<void*>(&SetDlgItemTextA)},
    {"USER32.dll", "SetDlgItemInt", reinterpret_cast<void*>(&SetDlgItemInt)},
    {"USER32.dll", "LoadStringA", reinterpret_cast<void*>(&LoadStringA)},
    {"USER32.dll", "MessageBoxA", reinterpret_cast<void*>(&MessageBoxA)},
    {"USER32.dll", "IsWindowEnabled", reinterpret_cast<void*>(&IsWindowEnabled)},
    {"USER32.dll", "IsWindowVisible", reinterpret_cast<void*>(&IsWindowVisible)},
    {"USER32.dll", "GetWindowTextA", reinterpret_cast<void*>(&GetWindowTextA)},
    {"USER32.dll", "GetDlgItemTextA", reinterpret_cast<void*>(&GetDlgItemTextA)},
    {nullptr, nullptr, nullptr},
};
}  // namespace

const StandInEntry* StandInEntries() { return kEntries; }

bool StandInOwnsHandle(void* handle) {
  return cvworld::World::instance().isDeviceHandle(reinterpret_cast<uintptr_t>(handle));
}
