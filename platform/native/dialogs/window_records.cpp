// The registry of the dialog manager's windows, and where a module's
// dialog templates are found.
#include "window_records.h"

#include <map>
#include <mutex>

namespace cvdlg {
namespace detail {
namespace {
std::mutex g_mutex;
std::map<uintptr_t, Window*> g_windows;  // every live window by handle
std::vector<Window*> g_topLevel;         // dialogs and foreign windows, in creation order
uintptr_t g_nextHandle = 0x10000;
DialogHandler g_handler;
}  // namespace

HWND toHwnd(const Window* w) { return w ? reinterpret_cast<HWND>(w->handle) : nullptr; }

void registerWindow(Window* w) {
  std::lock_guard<std::mutex> lock(g_mutex);
  w->handle = g_nextHandle;
  g_nextHandle += 4;
  g_windows[w->handle] = w;
}

void unregisterWindow(Window* w) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_windows.erase(w->handle);
}

Window* lookup(HWND h) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_windows.find(reinterpret_cast<uintptr_t>(h));
  return it == g_windows.end() ? nullptr : it->second;
}

Window* childById(Window* dialog, int id) {
  if (!dialog || !dialog->isDialog) return nullptr;
  for (auto& c : dialog->children)
    if (c->id == id) return c.get();
  return nullptr;
}

bool isCombo(const Window* w) { return w->className == "ComboBox"; }
bool isButton(const Window* w) { return w->className == "Button"; }
uint32_t buttonType(const Window* w) { return w->style & BS_TYPEMASK; }

ControlKind kindOf(const Window* w) {
  if (isCombo(w)) return ControlKind::ComboBox;
  if (isButton(w)) {
    switch (buttonType(w)) {
      case BS_PUSHBUTTON: return ControlKind::PushButton;
      case BS_DEFPUSHBUTTON: return ControlKind::DefPushButton;
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE: return ControlKind::CheckBox;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON: return ControlKind::RadioButton;
      case BS_GROUPBOX: return ControlKind::GroupBox;
      default: return ControlKind::Other;
    }
  }
  if (w->className == "Static")
    return (w->style & SS_TYPEMASK) == SS_BITMAP ? ControlKind::Picture : ControlKind::Static;
  return ControlKind::Other;
}


void addTopLevel(Window* w) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_topLevel.push_back(w);
}

void removeTopLevel(Window* w) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_topLevel.begin(); it != g_topLevel.end(); ++it)
    if (*it == w) {
      g_topLevel.erase(it);
      break;
    }
}

std::vector<Window*> topLevelWindows() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_topLevel;
}

DialogHandler currentDialogHandler() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_handler;
}

DialogHandler swapDialogHandler(DialogHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  DialogHandler old = std::move(g_handler);
  g_handler = std::move(handler);
  return old;
}

#if defined(CV_WIN32_STANDIN_ON_WINDOWS)
}  // namespace detail
}  // namespace cvdlg
// In the Windows test host the plug-in's templates come from the same
// template file, compiled into the host (camera_plugin/dialogs/
// native_resources.cpp), whatever module the plug-in names.
extern "C" const cvdlg::ResourceEntry CvModuleResources[];
namespace cvdlg {
namespace detail {
const ResourceEntry* moduleResources(HINSTANCE module) {
  return module == nullptr ? nullptr : CvModuleResources;
}
#else
// A native module's handle is the address of its resource table (win32.h).
const ResourceEntry* moduleResources(HINSTANCE module) {
  return reinterpret_cast<const ResourceEntry*>(module);
}
#endif

const ResourceEntry* findDialogTemplate(const ResourceEntry* table, int id) {
  for (const ResourceEntry* e = table; e && e->kind != kResourceEnd; ++e)
    if (e->kind == kResourceDialog && e->id == id) return e;
  return nullptr;
}

}  // namespace detail
}  // namespace cvdlg
