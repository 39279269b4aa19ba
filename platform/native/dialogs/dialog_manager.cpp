// The headless dialog manager: windows as plain records, dialogs built from
// a module's resource table, messages delivered by direct calls. This file
// holds what tests and the host program see of it: the view of an open
// dialog, the handler that answers dialogs, and foreign top-level windows.
#include "dialog_manager.h"

#include <memory>
#include <mutex>
#include <sstream>

#include "window_records.h"

namespace cvdlg {
using namespace detail;

namespace {
// Guards g_foreign only; the registry and the top-level list take their own lock inside
// registerWindow, addTopLevel and their partners.
std::mutex g_foreignMutex;
// Owns the foreign windows' records so their addresses stay valid while they are registered; a
// record leaves this list only in destroyTopLevelWindow, after it has been unregistered.
std::vector<std::unique_ptr<Window>> g_foreign;  // windows made by createTopLevelWindow
}  // namespace

// ---- Dialog ----

HWND Dialog::handle() const { return toHwnd(window_); }
int Dialog::templateId() const { return window_->templateId; }
std::string Dialog::caption() const { return window_->text; }
HWND Dialog::owner() const { return window_->owner; }
bool Dialog::ended() const { return window_->ended; }
// Meaningful once ended() is true; runDialog stores IDCANCEL when neither the procedure nor the
// handler ended the dialog.
INT_PTR Dialog::result() const { return window_->result; }
bool Dialog::has(int id) const { return childById(window_, id) != nullptr; }
// An unknown id reads as empty text instead of failing; has() tells a missing control from an
// empty one.
std::string Dialog::text(int id) const {
  Window* w = childById(window_, id);
  return w ? w->text : std::string();
}
bool Dialog::enabled(int id) const {
  Window* w = childById(window_, id);
  return w && w->enabled;
}
bool Dialog::checked(int id) const {
  Window* w = childById(window_, id);
  return w && w->check == BST_CHECKED;
}
std::vector<std::string> Dialog::items(int id) const {
  Window* w = childById(window_, id);
  return w ? w->items : std::vector<std::string>();
}
int Dialog::selection(int id) const {
  Window* w = childById(window_, id);
  // Gives -1 for an unknown id and for any control that is not a combo box, the same value a combo
  // with no selection holds.
  return w && isCombo(w) ? w->selection : -1;
}

// One entry per child, in the order the template listed them.
std::vector<ControlView> Dialog::controls() const {
  std::vector<ControlView> out;
  for (auto& c : window_->children)
    out.push_back(ControlView{c->id, kindOf(c.get()), c->className, c->style, c->x, c->y, c->cx,
                              c->cy, c->text, c->enabled, c->check, c->items, c->selection,
                              c->bitmap});
  return out;
}

bool Dialog::click(int id) { return clickButton(childById(window_, id)); }

bool Dialog::choose(int comboId, int index) {
  Window* w = childById(window_, comboId);
  // Refused when the dialog has ended or the control is missing, disabled or not a combo box, so a
  // test cannot pick what a user could not.
  if (!w || window_->ended || !w->enabled || !isCombo(w)) return false;
  // Example: with 3 items, indexes 0 to 2 are accepted; 3 returns false and the dialog is not
  // notified.
  if (index < 0 || index >= static_cast<int>(w->items.size())) return false;
  // The selection is stored before CBN_SELCHANGE goes out, so a procedure reading the combo in its
  // handler sees the new index.
  comboSetSelection(w, static_cast<WPARAM>(index));
  sendCommand(w, CBN_SELCHANGE);
  return true;
}

bool Dialog::pressEnter() {
  if (window_->ended) return false;
  Window* def = nullptr;
  for (auto& c : window_->children)
    if (isButton(c.get()) && buttonType(c.get()) == BS_DEFPUSHBUTTON) def = c.get();
  // A disabled default button swallows Enter, and nothing is sent.
  if (def && !def->enabled) return false;
  // Without a default button, Enter sends IDOK with the IDOK child's handle as LPARAM, or a null
  // LPARAM if the dialog has no such child.
  int id = def ? def->id : IDOK;
  callProc(window_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
           reinterpret_cast<LPARAM>(toHwnd(def ? def : childById(window_, IDOK))));
  return true;
}

bool Dialog::pressEscape() {
  if (window_->ended) return false;
  // IDCANCEL is sent even when no cancel control exists; whether the dialog ends is up to its
  // procedure.
  callProc(window_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
           reinterpret_cast<LPARAM>(toHwnd(childById(window_, IDCANCEL))));
  return true;
}

std::string Dialog::render() const {
  std::ostringstream o;
  o << "+-- " << window_->text << " --\n";
  for (auto& c : window_->children) {
    ControlKind k = kindOf(c.get());
    // Bitmap pictures and unnamed empty statics (id -1) are left out because they carry nothing to
    // read.
    if (k == ControlKind::Picture) continue;
    if (k == ControlKind::Static && c->text.empty() && c->id == -1) continue;
    o << "| ";
    // Controls with a negative id get blank padding in place of the bracketed id.
    if (c->id >= 0)
      o << "[" << c->id << "] ";
    else
      o << "      ";
    switch (k) {
      case ControlKind::RadioButton:
        o << (c->check == BST_CHECKED ? "(*) " : "( ) ") << c->text;
        break;
      case ControlKind::CheckBox:
        o << (c->check == BST_CHECKED ? "[x] " : "[ ] ") << c->text;
        break;
      case ControlKind::PushButton:
      case ControlKind::DefPushButton:
        o << "<" << c->text << ">" << (k == ControlKind::DefPushButton ? " (default)" : "");
        break;
      case ControlKind::GroupBox: o << "-- " << c->text << " --"; break;
      case ControlKind::ComboBox: {
        o << "list: ";
        if (c->items.empty()) o << "(empty)";
        for (size_t i = 0; i < c->items.size(); ++i)
          o << (i ? "  " : "") << (static_cast<int>(i) == c->selection ? "*" : "") << i << "="
            << "\"" << c->items[i] << "\"";
        // An empty list with selection -1 prints "(empty)  (no selection)".
        if (c->selection < 0) o << "  (no selection)";
        break;
      }
      default: o << "\"" << c->text << "\""; break;
    }
    if (!c->enabled) o << "  (disabled)";
    o << "\n";
  }
  o << "+--\n";
  return o.str();
}

DialogHandler setDialogHandler(DialogHandler handler) {
  // Returns the handler it replaces, so a test can put it back afterwards.
  return swapDialogHandler(std::move(handler));
}

HWND createTopLevelWindow(const std::string& title) {
  auto w = std::make_unique<Window>();
  w->text = title;
  w->className = "CvForeignWindow";
  Window* raw = w.get();
  registerWindow(raw);
  // A foreign window is a registered top-level record with neither isDialog nor children, so
  // findWindow and isWindowVisible see it, while sendMessage answers it with 0.
  addTopLevel(raw);
  std::lock_guard<std::mutex> lock(g_foreignMutex);
  g_foreign.push_back(std::move(w));
  return toHwnd(raw);
}

void destroyTopLevelWindow(HWND window) {
  Window* w = lookup(window);
  // Dialog handles are refused here; a dialog leaves the registry only when runDialog finishes.
  if (!w || w->isDialog) return;
  // Unregistered before the erase below frees the record, so its handle stops resolving first.
  unregisterWindow(w);
  removeTopLevel(w);
  std::lock_guard<std::mutex> lock(g_foreignMutex);
  for (auto it = g_foreign.begin(); it != g_foreign.end(); ++it)
    if (it->get() == w) {
      g_foreign.erase(it);
      break;
    }
}

int openDialogCount() {
  int n = 0;
  // Foreign windows are skipped, and each nested modal dialog counts once.
  for (Window* w : topLevelWindows()) n += w->isDialog ? 1 : 0;
  return n;
}
}  // namespace cvdlg
