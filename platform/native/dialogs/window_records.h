// The dialog manager's records: every window is a plain record found by its
// handle; dialogs hold their controls. Shared by the dialog view, the
// controls' behaviour and the user-interface calls in this folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialog_manager.h"
#include "resource_table.h"
#include "win32.h"

namespace cvdlg {

struct Window {
  uintptr_t handle = 0;
  Window* parent = nullptr;  // the dialog, for a control
  bool isDialog = false;
  int id = 0;
  std::string className;
  uint32_t style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string text;
  bool enabled = true;
  int check = BST_UNCHECKED;
  std::vector<std::string> items;
  int selection = -1;
  int bitmap = 0;
  // Dialogs only.
  DLGPROC proc = nullptr;
  HWND owner = nullptr;
  int templateId = 0;
  bool ended = false;
  INT_PTR result = 0;
  std::vector<std::unique_ptr<Window>> children;
};

namespace detail {

HWND toHwnd(const Window* w);

// The registry of live windows: a handle for each, and the top-level ones
// (dialogs and foreign windows) in creation order.
void registerWindow(Window* w);
void unregisterWindow(Window* w);
Window* lookup(HWND h);
void addTopLevel(Window* w);
void removeTopLevel(Window* w);
std::vector<Window*> topLevelWindows();

Window* childById(Window* dialog, int id);
bool isCombo(const Window* w);
bool isButton(const Window* w);
uint32_t buttonType(const Window* w);
ControlKind kindOf(const Window* w);

// What answers a dialog while it is open (setDialogHandler): the one set,
// and setting another, which returns the one before.
DialogHandler currentDialogHandler();
DialogHandler swapDialogHandler(DialogHandler handler);

// A module's resource table, and the dialog template with this id in it.
const ResourceEntry* moduleResources(HINSTANCE module);
const ResourceEntry* findDialogTemplate(const ResourceEntry* table, int id);

// The controls' behaviour (controls.cpp).
INT_PTR callProc(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam);
void sendCommand(Window* control, int code);
bool clickButton(Window* w);
int comboSetSelection(Window* w, WPARAM index);
LRESULT controlMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace detail
}  // namespace cvdlg
