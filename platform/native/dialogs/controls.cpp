// How the dialog manager's controls behave: clicks, radio groups, combo
// boxes, and the messages a control answers.
#include <algorithm>
#include <cstring>

#include "window_records.h"

namespace cvdlg {
namespace detail {
INT_PTR callProc(Window* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a dialog or a procedure the answer is 0, the same as from a procedure that ignores the
  // message.
  if (!dialog || !dialog->proc) return 0;
  return dialog->proc(toHwnd(dialog), message, wParam, lParam);
}

void sendCommand(Window* control, int code) {
  Window* dialog = control->parent;
  // The control id goes in the low word and the notification code in the high word, with the
  // control's handle in lParam, so the dialog procedure can unpack them with LOWORD and HIWORD.
  callProc(dialog, WM_COMMAND, MAKEWPARAM(control->id, code),
           reinterpret_cast<LPARAM>(toHwnd(control)));
}

namespace {
// The controls of the radio group `control` belongs to: from the nearest
// control at or before it with WS_GROUP to the next control with WS_GROUP.
void clearRadioGroup(Window* control) {
  auto& kids = control->parent->children;
  size_t at = 0;
  while (at < kids.size() && kids[at].get() != control) ++at;
  size_t first = at;
  while (first > 0 && !(kids[first]->style & WS_GROUP)) --first;
  for (size_t i = first; i < kids.size(); ++i) {
    if (i > first && (kids[i]->style & WS_GROUP)) break;
    Window* k = kids[i].get();
    if (k != control && isButton(k) && buttonType(k) == BS_AUTORADIOBUTTON) k->check = BST_UNCHECKED;
  }
}

}  // namespace

// A mouse click on a button, as a real dialog manager carries it out.
bool clickButton(Window* w) {
  // A click that cannot happen returns false and sends no notification.
  if (!w || !w->parent || w->parent->ended || !w->enabled || !isButton(w)) return false;
  switch (buttonType(w)) {
    case BS_GROUPBOX: return false;
    case BS_AUTOCHECKBOX: w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Cycles through 0, 1 and 2: unchecked, checked, indeterminate, then back to unchecked.
    case BS_AUTO3STATE: w->check = (w->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON:
      // Checked before the group is cleared, and the clearing skips this control, so it ends up
      // the only checked auto radio button in its group.
      w->check = BST_CHECKED;
      clearRadioGroup(w);
      break;
    // Other button types keep their check state; only the BN_CLICKED notification goes out.
    default: break;
  }
  sendCommand(w, BN_CLICKED);
  return true;
}

int comboSetSelection(Window* w, WPARAM index) {
  // The index is read as signed, so a WPARAM of -1 becomes -1 and clears the selection and text.
  int i = static_cast<int>(static_cast<INT_PTR>(index));
  if (i < 0 || i >= static_cast<int>(w->items.size())) {
    w->selection = -1;
    w->text.clear();
    return CB_ERR;
  }
  w->selection = i;
  w->text = w->items[i];
  return i;
}

LRESULT controlMessage(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      // At most wParam - 1 characters are copied, leaving room for the terminator; the text
      // "Filter" in a 4-byte buffer gives "Fil" and returns 3.
      size_t n = std::min<size_t>(w->text.size(), wParam - 1);
      std::memcpy(out, w->text.data(), n);
      out[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    default: break;
  }
  if (isCombo(w)) {
    switch (message) {
      case CB_ADDSTRING: {
        if (!lParam) return CB_ERR;
        std::string s = reinterpret_cast<const char*>(lParam);
        size_t at = w->items.size();
        if (w->style & CBS_SORT) {
          at = 0;
          while (at < w->items.size() && w->items[at] <= s) ++at;
          if (w->selection >= static_cast<int>(at)) ++w->selection;
        }
        w->items.insert(w->items.begin() + static_cast<long>(at), s);
        return static_cast<LRESULT>(at);
      }
      case CB_RESETCONTENT:
        w->items.clear();
        w->selection = -1;
        w->text.clear();
        return TRUE;
      case CB_SETCURSEL: return comboSetSelection(w, wParam);
      case CB_GETCURSEL: return w->selection;
      case CB_GETCOUNT: return static_cast<LRESULT>(w->items.size());
      case CB_GETLBTEXTLEN:
      case CB_GETLBTEXT: {
        // WPARAM is unsigned, so a negative index also fails this test.
        if (wParam >= w->items.size()) return CB_ERR;
        const std::string& s = w->items[wParam];
        if (message == CB_GETLBTEXT) {
          char* out = reinterpret_cast<char*>(lParam);
          if (!out) return CB_ERR;
          std::memcpy(out, s.c_str(), s.size() + 1);  // the caller's buffer holds the item
        }
        return static_cast<LRESULT>(s.size());
      }
      default: return 0;
    }
  }
  if (isButton(w)) {
    switch (message) {
      case BM_GETCHECK: return w->check;
      case BM_SETCHECK: {
        uint32_t t = buttonType(w);
        int want = static_cast<int>(wParam);
        // Two-state buttons treat any value other than checked as unchecked; three-state buttons
        // accept 0 to 2 and fall back to unchecked.
        if (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_RADIOBUTTON ||
            t == BS_AUTORADIOBUTTON)
          w->check = want == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
        else if (t == BS_3STATE || t == BS_AUTO3STATE)
          w->check = want >= 0 && want <= 2 ? want : BST_UNCHECKED;
        return 0;
      }
      case BM_CLICK: clickButton(w); return 0;
      default: return 0;
    }
  }
  // Messages a control does not handle, and controls that are neither combo boxes nor buttons,
  // answer 0.
  return 0;
}

}  // namespace detail
}  // namespace cvdlg
