// The stand-in's user-interface calls on the dialog manager's windows
// (platform/native/user32.cpp forwards to these): running a modal dialog
// from its template, and the calls a dialog procedure makes on it.
#include <algorithm>
#include <cstring>
#include <memory>

#include "dialog_internal.h"
#include "last_error.h"
#include "window_records.h"

namespace cvdlg {
namespace {
using namespace detail;

// Only takes the dialog and its controls out of the registry and the top-level list; runDialog's
// unique_ptr frees the records when that function returns.
void destroyDialog(Window* dialog) {
  for (auto& c : dialog->children) unregisterWindow(c.get());
  unregisterWindow(dialog);
  removeTopLevel(dialog);
}

}  // namespace

namespace internal {
using namespace detail;

HWND findWindow(const char* className, const char* title) {
  for (Window* w : topLevelWindows()) {
    // A null title or class matches anything, and the first top-level window in creation order
    // that passes both tests is returned.
    if (title && w->text != title) continue;
    // A class given as an integer atom is not compared; dialogs compare as "#32770" whatever their
    // className holds.
    if (className && !IS_INTRESOURCE(className)) {
      const char* cls = w->isDialog ? "#32770" : w->className.c_str();
      if (std::strcmp(cls, className) != 0) continue;
    }
    return toHwnd(w);
  }
  return nullptr;
}

INT_PTR runDialog(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  // Only numeric template ids are looked up; a named template fails with
  // ERROR_RESOURCE_NAME_NOT_FOUND and -1.
  if (!IS_INTRESOURCE(templateName)) {
    cvwin32::setLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  int templateId = static_cast<int>(reinterpret_cast<uintptr_t>(templateName));
  const ResourceEntry* tpl = findDialogTemplate(moduleResources(module), templateId);
  if (!tpl) {
    cvwin32::setLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  // A null owner is allowed; a non-null one must be a live window.
  if (owner && !lookup(owner)) {
    cvwin32::setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }

  auto dialog = std::make_unique<Window>();
  Window* d = dialog.get();
  d->isDialog = true;
  d->className = "#32770";
  d->templateId = templateId;
  d->text = tpl->text ? tpl->text : "";
  d->style = tpl->style;
  d->x = tpl->x;
  d->y = tpl->y;
  d->cx = tpl->cx;
  d->cy = tpl->cy;
  d->proc = proc;
  d->owner = owner;
  registerWindow(d);
  // Controls are the entries that directly follow the dialog entry; the first entry of any other
  // kind stops the loop.
  for (const ResourceEntry* e = tpl + 1; e->kind == kResourceControl || e->kind == kResourcePicture;
       ++e) {
    auto c = std::make_unique<Window>();
    c->parent = d;
    c->id = e->id;
    c->className = e->className ? e->className : "";
    c->style = e->style;
    c->x = e->x;
    c->y = e->y;
    c->cx = e->cx;
    c->cy = e->cy;
    c->text = e->text ? e->text : "";
    // WS_DISABLED in the template is the only source of a control's initial enabled state.
    c->enabled = !(e->style & WS_DISABLED);
    c->bitmap = e->bitmap;
    registerWindow(c.get());
    d->children.push_back(std::move(c));
  }
  // Listed as top-level only after every control is registered, so findWindow and openDialogCount
  // see a complete dialog.
  addTopLevel(d);

  // The focus candidate: the first enabled control with a tab stop.
  HWND focus = nullptr;
  for (auto& c : d->children)
    if ((c->style & WS_TABSTOP) && c->enabled) {
      focus = toHwnd(c.get());
      break;
    }
  // wParam carries the focus candidate and lParam the caller's param; a procedure that calls
  // endDialog here closes the dialog before any handler runs.
  callProc(d, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param);

  if (!d->ended) {
    DialogHandler handler = currentDialogHandler();
    Dialog view(d);
    if (handler) handler(view);
    // If the handler leaves the dialog open, Escape is pressed; if the procedure still ignores it,
    // the dialog is forced closed with IDCANCEL, so the call never waits on a user.
    if (!d->ended) view.pressEscape();
    if (!d->ended) {
      d->ended = true;
      d->result = IDCANCEL;
    }
  }
  // Read before destroyDialog, because d is freed along with dialog when the function returns.
  INT_PTR result = d->result;
  destroyDialog(d);
  return result;
}

BOOL endDialog(HWND dialog, INT_PTR result) {
  Window* d = lookup(dialog);
  if (!d || !d->isDialog) {
    cvwin32::setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Only marks the dialog; runDialog checks ended after WM_INITDIALOG and after the handler, so
  // the dialog closes once control gets back there.
  d->ended = true;
  d->result = result;
  return TRUE;
}

HWND dlgItem(HWND dialog, int id) {
  Window* d = lookup(dialog);
  if (!d || !d->isDialog) {
    cvwin32::setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Window* c = childById(d, id);
  if (!c) {
    cvwin32::setLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
  }
  return toHwnd(c);
}

LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = lookup(window);
  if (!w) {
    cvwin32::setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->isDialog) return callProc(w, message, wParam, lParam);
  // Non-dialog top-level windows have no procedure, so messages to them return 0 and set no error.
  if (w->parent == nullptr) return 0;  // a foreign window: nothing answers
  return controlMessage(w, message, wParam, lParam);
}

BOOL enableWindow(HWND window, BOOL enable) {
  Window* w = lookup(window);
  if (!w) {
    cvwin32::setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Returns the previous state inverted: TRUE when the window was disabled before the call.
  BOOL wasDisabled = w->enabled ? FALSE : TRUE;
  w->enabled = enable != FALSE;
  return wasDisabled;
}

BOOL isWindowEnabled(HWND window) {
  Window* w = lookup(window);
  return w && w->enabled ? TRUE : FALSE;
}

BOOL isWindowVisible(HWND window) {
  Window* w = lookup(window);
  if (!w) return FALSE;
  // Dialogs and top-level windows always count as visible, and a control counts only when its
  // template style has WS_VISIBLE.
  return w->isDialog || w->parent == nullptr || (w->style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL setDlgItemText(HWND dialog, int id, const char* text) {
  HWND item = dlgItem(dialog, id);
  if (!item) return FALSE;
  // Routed through sendMessage so the control's own WM_SETTEXT handling in controlMessage applies.
  return static_cast<BOOL>(sendMessage(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int getWindowText(HWND window, char* buffer, int size) {
  Window* w = lookup(window);
  if (!buffer || size <= 0) return 0;
  // Emptied before the handle is checked, so a failed call still leaves a terminated string.
  buffer[0] = '\0';
  if (!w) {
    cvwin32::setLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Truncates to size - 1 bytes; for example, text "Camera" with size 4 copies "Cam" and returns
  // 3.
  size_t n = std::min<size_t>(w->text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, w->text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int loadString(HINSTANCE module, UINT id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  // Scans the whole table, so a string may sit anywhere among the dialog templates; the first
  // entry with the id wins.
  for (const ResourceEntry* e = moduleResources(module); e && e->kind != kResourceEnd; ++e) {
    if (e->kind != kResourceString || static_cast<UINT>(e->id) != id) continue;
    size_t n = std::min<size_t>(std::strlen(e->text), static_cast<size_t>(size - 1));
    std::memcpy(buffer, e->text, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
  }
  cvwin32::setLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}

}  // namespace internal
}  // namespace cvdlg
