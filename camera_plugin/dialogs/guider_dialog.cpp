// The guider selection dialog: where the guider object takes its images
// from (another camera from the list, one of the two dedicated guide
// cameras, or the guide head of the main imager's camera). Nothing is sent
// to a camera; OK stores the choice for the next link.
#include "CCamAPIDll.h"
#include "copy_truncated.h"
#include "dialog_state.h"
#include "module_state.h"
#include "product_table.h"
#include "resource_ids.h"

namespace {

const char kNoCameraText[] = "ERROR - No Guiders/Imagers present";
const char kNotAvailableText[] = "ERROR - Guider not available";
const char kHelpCaption[] = "Corvane Guider Selection Information";
const char kHelpText[] =
    "The CV dedicated guiders are selected directly\n"
    "by using the radio buttons.\n"
    "The Pellion & Duvane buttons will only be enabled\n"
    "if this type of guider has been plugged in\n"
    "\n"
    "To add an imager/guider, plug it into a USB port\n"
    "& press the Refresh button.\n"
    "\n"
    "Press the Other Imager button to select a separate\n"
    "CV imager as a guider from the drop down list\n"
    "\n"
    "Use the Attached Guider button to select\n"
    "a guider that is plugged into the main imager\n";

// The four choice radios: DisableRadios greys them all before each scan, and a refresh unchecks
// them all before a default is chosen again.
const int kRadios[] = {IDC_OTHER_IMAGER, IDC_ATTACHED_GUIDER, IDC_DUVANE, IDC_PELLION};

void Enable(HWND dialog, int id, BOOL on) { EnableWindow(GetDlgItem(dialog, id), on); }

// True only for BST_CHECKED; an indeterminate state counts as unchecked.
bool Checked(HWND dialog, int id) {
  return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Check(HWND dialog, int id, int state) {
  SendMessageA(GetDlgItem(dialog, id), BM_SETCHECK, static_cast<WPARAM>(state), 0);
}

void SetStatus(HWND dialog, const char* text) { SetDlgItemTextA(dialog, IDC_STATUS_LINE, text); }

void DisableRadios(HWND dialog) {
  for (int id : kRadios) Enable(dialog, id, FALSE);
}

// After a discovery with a camera in slot 0: the attached guide head can be
// chosen, and another imager once slot 1 has held anything.
void EnableForOccupiedSlots(HWND dialog, const int* slotState) {
  // Whenever slot 0 holds a camera its guide head can be chosen; OK then stores slot 0 with the
  // attached-guider flag set.
  Enable(dialog, IDC_ATTACHED_GUIDER, TRUE);
  if (slotState[1] != kSlotEmpty) {
    Enable(dialog, IDC_OTHER_IMAGER, TRUE);
    g_otherImagerFound = 1;
  }
}

// Lists every usable or open camera and remembers where the dedicated guide
// cameras are; the remembered numbers are slot numbers, not list positions.
void ScanSlots(HWND dialog, const int* slotState, const int* slotProductIndex) {
  HWND list = GetDlgItem(dialog, IDC_OTHER_IMAGER_LIST);
  for (int k = 0; k < 4; ++k) {
    // Only available and opened slots are listed or checked for the dedicated guide cameras; empty
    // and unopenable ones are skipped.
    if (slotState[k] != kSlotAvailable && slotState[k] != kSlotOpened) continue;
    int model = ProductModelCode(slotProductIndex[k]);
    if (model == kPellionModelCode) {
      g_pellionFound = 1;
      g_pellionSlot = k;
      Enable(dialog, IDC_PELLION, TRUE);
    }
    if (model == kDuvaneModelCode) {
      g_duvaneFound = 1;
      g_duvaneSlot = k;
      Enable(dialog, IDC_DUVANE, TRUE);
    }
    char name[100];
    CopyTruncated(name, sizeof name, ProductDisplayName(slotProductIndex[k]));
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
}

// Preference order: the first dedicated guide camera, then the second, then another imager, and
// last the attached guide head. The last is checked even when slot 0 is empty and its radio stayed
// disabled.
void ChooseDefaultRadio(HWND dialog) {
  if (g_pellionFound) {
    Check(dialog, IDC_PELLION, BST_CHECKED);
  } else if (g_duvaneFound) {
    Check(dialog, IDC_DUVANE, BST_CHECKED);
  } else if (g_otherImagerFound) {
    Check(dialog, IDC_OTHER_IMAGER, BST_CHECKED);
    Enable(dialog, IDC_OTHER_IMAGER_LIST, TRUE);
  } else {
    Check(dialog, IDC_ATTACHED_GUIDER, BST_CHECKED);
  }
}

}  // namespace

INT_PTR CALLBACK GuiderDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // The object arrives as the DialogBoxParamA parameter and is kept module-wide, because later
    // WM_COMMAND messages do not carry it.
    g_guiderDialogTarget = reinterpret_cast<CCamAPIDll*>(lParam);
    CCamAPIDll* o = g_guiderDialogTarget;
    if (o == nullptr) return FALSE;
    DisableRadios(dialog);
    // Discovery runs only while slot 0 is empty, so an earlier scan's results are reused.
    if (o->m_slotState[0] == kSlotEmpty) o->FindCameras();
    if (o->m_slotState[0] == kSlotEmpty)
      SetStatus(dialog, kNoCameraText);
    else
      EnableForOccupiedSlots(dialog, o->m_slotState);
    ScanSlots(dialog, o->m_slotState, o->m_slotProductIndex);
    HWND list = GetDlgItem(dialog, IDC_OTHER_IMAGER_LIST);
    // The list starts on its first entry but disabled; only choosing the other-imager radio
    // enables it.
    SendMessageA(list, CB_SETCURSEL, 0, 0);
    EnableWindow(list, FALSE);
    ChooseDefaultRadio(dialog);
    SetDlgItemTextA(dialog, IDC_VERSION_TEXT, g_versionText);
    SetDlgItemInt(dialog, IDC_BUILD_TEXT, kBuildNumber, FALSE);
    return FALSE;
  }

  if (message != WM_COMMAND) return FALSE;

  const int id = LOWORD(wParam);
  // Radio clicks keep the list's enabled state in step with the choice and clear any error left in
  // the status line. The switch below still sees these clicks and ignores them in its default
  // case.
  if (HIWORD(wParam) == BN_CLICKED) {
    if (id == IDC_OTHER_IMAGER && Checked(dialog, id)) {
      Enable(dialog, IDC_OTHER_IMAGER_LIST, TRUE);
      SetStatus(dialog, "");
    } else if ((id == IDC_PELLION || id == IDC_DUVANE || id == IDC_ATTACHED_GUIDER) &&
               Checked(dialog, id)) {
      Enable(dialog, IDC_OTHER_IMAGER_LIST, FALSE);
      SetStatus(dialog, "");
    }
  }

  CCamAPIDll* o = g_guiderDialogTarget;
  switch (id) {
    case IDOK: {
      // Without an object there is nothing to store; the dialog still closes.
      if (o == nullptr) {
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      // Cleared first, so every branch except the attached-guide-head one leaves the object's
      // commands addressed to the imaging CCD.
      o->m_attachedGuider = 0;
      if (Checked(dialog, IDC_OTHER_IMAGER)) {
        // The combo's current index is stored as it is. With nothing selected, CB_GETCURSEL gives
        // CB_ERR (-1).
        o->m_selectedSlot = static_cast<int>(
            SendMessageA(GetDlgItem(dialog, IDC_OTHER_IMAGER_LIST), CB_GETCURSEL, 0, 0));
      } else if (Checked(dialog, IDC_PELLION) && g_pellionFound) {
        o->m_selectedSlot = g_pellionSlot;
      } else if (Checked(dialog, IDC_DUVANE) && g_duvaneFound) {
        o->m_selectedSlot = g_duvaneSlot;
      } else if (Checked(dialog, IDC_ATTACHED_GUIDER)) {
        o->m_attachedGuider = 1;
        o->m_selectedSlot = 0;
      } else {
        // No usable choice is checked: the error is shown and the dialog stays open.
        SetStatus(dialog, kNotAvailableText);
        return FALSE;
      }
      // Every guider choice resets the imaging mode to 0, the first entry in the imager dialog's
      // mode list.
      o->m_imagingMode = 0;
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    case IDC_REFRESH: {
      if (o == nullptr) return FALSE;
      DisableRadios(dialog);
      // A refresh always rediscovers, and tries once more if slot 0 is still empty.
      o->FindCameras();
      if (o->m_slotState[0] == kSlotEmpty) o->FindCameras();
      if (o->m_slotState[0] == kSlotEmpty) {
        SetStatus(dialog, kNoCameraText);
      } else {
        SetStatus(dialog, "");
        EnableForOccupiedSlots(dialog, o->m_slotState);
      }
      // The dedicated-camera flags are cleared, so only what this scan finds can become the
      // default. Their remembered slots stay until a scan overwrites them.
      g_pellionFound = 0;
      g_duvaneFound = 0;
      HWND list = GetDlgItem(dialog, IDC_OTHER_IMAGER_LIST);
      SendMessageA(list, CB_RESETCONTENT, 0, 0);
      EnableWindow(list, FALSE);
      ScanSlots(dialog, o->m_slotState, o->m_slotProductIndex);
      SendMessageA(list, CB_SETCURSEL, 0, 0);
      // Each radio is unchecked by hand, because BM_SETCHECK on one button does not clear the
      // others, and the new default may differ from the current choice.
      for (int radio : kRadios) Check(dialog, radio, BST_UNCHECKED);
      ChooseDefaultRadio(dialog);
      return FALSE;
    }
    case IDC_HELP_BUTTON:
      MessageBoxA(nullptr, kHelpText, kHelpCaption, MB_ICONQUESTION | MB_OK);
      return FALSE;
    default:
      return FALSE;
  }
}
