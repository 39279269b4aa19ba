#include "standin_ui.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>

#include "dialogs/dialog_manager.h"
#include "dialogs/message_boxes.h"
#include "win32.h"

namespace {

// Controls of the imager dialog a user works.
constexpr int kImagingModeList = 200;
// The camera list's index is the camera's position among those found, as ImagerChoice::slot gives
// it.
constexpr int kCameraList = 206;
constexpr int kOkButton = 1;

// Returns an empty string for all-blank input; otherwise it strips spaces, tabs and line ends from
// both ends, so "  ok\r" becomes "ok".
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

// Each char goes through unsigned char first, since std::tolower on a negative char value is
// undefined.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

const char kCommands[] =
    "  <label>          click the button, radio button or box with this text (ok, cancel,\n"
    "                   refresh, ?, use ao, pellion, other imager, ...)\n"
    "  click <id>       click the control with this id\n"
    "  pick <id> <n>    choose entry n (from 0) of the list with this id\n"
    "  esc              close the dialog as the Esc key does\n"
    "  show             draw the dialog again\n";

// Carries out one answer; false when it meant nothing or could not be done.
bool Act(cvdlg::Dialog& d, const std::string& answer) {
  // Answers are matched trimmed and lower-cased, so "OK", " ok " and "Ok" all click the same
  // button.
  std::string a = Trim(answer);
  std::string l = Lower(a);
  int id = 0, index = 0;
  char extra = 0;
  if (l == "esc" || l == "escape") return d.pressEscape();
  if (l == "show") {
    std::printf("%s", d.render().c_str());
    return true;
  }
  if (l == "help") {
    std::printf("%s", kCommands);
    return true;
  }
  // The trailing %c catches extra text: "pick 206 1" scans 2 fields and chooses, while "pick 206 1
  // x" scans 3 and falls through to the label search.
  if (std::sscanf(l.c_str(), "pick %d %d %c", &id, &index, &extra) == 2) return d.choose(id, index);
  // "click 5" scans 1 field; "click 5 now" scans 2 and is treated as a label.
  if (std::sscanf(l.c_str(), "click %d %c", &id, &extra) == 1) return d.click(id);
  // Any other answer is a label. The first push button, radio button or check box whose trimmed,
  // lower-cased text equals it is clicked; other kinds of control never match.
  for (const cvdlg::ControlView& c : d.controls()) {
    bool clickable = c.kind == cvdlg::ControlKind::PushButton ||
                     c.kind == cvdlg::ControlKind::DefPushButton ||
                     c.kind == cvdlg::ControlKind::RadioButton ||
                     c.kind == cvdlg::ControlKind::CheckBox;
    if (clickable && Lower(Trim(c.text)) == l) return d.click(c.id);
  }
  return false;
}

// Plays the dialog in the terminal: draws it, takes the scripted answers
// first, then lines from stdin; at the end of the input the dialog is
// closed as with Esc.
void RunInTerminal(cvdlg::Dialog& d, const std::vector<std::string>& answers, size_t* next) {
  // The dialog is drawn once on entry, then again after each answer that did something.
  std::printf("%s", d.render().c_str());
  while (!d.ended()) {
    std::string line;
    // next belongs to the caller, so scripted answers left over by one dialog go to the next
    // dialog the same call opens.
    if (*next < answers.size()) {
      line = answers[(*next)++];
      std::printf("> %s\n", line.c_str());
    } else {
      std::printf("> ");
      std::fflush(stdout);
      // At the end of stdin the dialog is closed as with Esc, and the loop ends even if Esc did
      // not end the dialog.
      if (!std::getline(std::cin, line)) {
        std::printf("(end of input: closing the dialog)\n");
        d.pressEscape();
        break;
      }
    }
    // Blank lines are skipped without a message.
    if (Trim(line).empty()) continue;
    if (!Act(d, line)) {
      std::printf("Nothing done: \"%s\" names no enabled control (try \"help\").\n",
                  Trim(line).c_str());
      continue;
    }
    // show and help have already printed their output, so the redraw is skipped for them, and also
    // once the dialog has ended.
    if (!d.ended() && Lower(Trim(line)) != "show" && Lower(Trim(line)) != "help")
      std::printf("%s", d.render().c_str());
  }
}

// Any answer other than yes or no gives Cancel.
int AnswerCode(const std::string& answer) {
  if (answer == "yes") return IDYES;
  if (answer == "no") return IDNO;
  return IDCANCEL;
}

// The message box, in the terminal: y, n or c; end of input closes it.
int AskInTerminal(const cvdlg::MessageBoxRecord& box) {
  std::printf("+-- %s --\n%s\n+-- [y]es / [n]o / [c]ancel? ", box.caption.c_str(),
              box.text.c_str());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    // Only the first letter counts, in either case: "Yes" and "yep" both answer Yes, and anything
    // else asks again.
    if (!line.empty() && (line[0] == 'y' || line[0] == 'Y')) return IDYES;
    if (!line.empty() && (line[0] == 'n' || line[0] == 'N')) return IDNO;
    if (!line.empty() && (line[0] == 'c' || line[0] == 'C')) return IDCANCEL;
    std::printf("y, n or c? ");
    std::fflush(stdout);
  }
  // End of stdin answers Cancel.
  std::printf("(closed)\n");
  return IDCANCEL;
}

}  // namespace

bool AnswerImagerDialog(const std::function<void()>& open, int slot, int mode) {
  bool shown = false, chosen = true;
  // The handler answers the dialog in place: it chooses in each list that was given, then presses
  // OK whether or not a choice failed.
  cvdlg::DialogHandler previous = cvdlg::setDialogHandler([&](cvdlg::Dialog& d) {
    shown = true;
    // chosen stays false once any choice fails; a slot or mode of -1 leaves that list untouched.
    if (slot >= 0) chosen = d.choose(kCameraList, slot) && chosen;
    if (mode >= 0) chosen = d.choose(kImagingModeList, mode) && chosen;
    d.click(kOkButton);
  });
  open();
  // The earlier handler is restored, unlike in RunDialogInTerminal, which clears it.
  cvdlg::setDialogHandler(previous);
  if (!shown)
    std::fprintf(stderr, "error: the imager settings dialog did not open\n");
  else if (!chosen)
    std::fprintf(stderr, "error: the imager dialog has no camera %d or mode %d in its lists\n",
                 slot, mode);
  return shown && chosen;
}

int RunDialogInTerminal(const std::function<int()>& open, const std::vector<std::string>& answers) {
  size_t next = 0;
  cvdlg::setDialogHandler([&](cvdlg::Dialog& d) { RunInTerminal(d, answers, &next); });
  // Message boxes raised while the settings dialog is open are printed and closed with OK, without
  // asking.
  cvdlg::setMessageBoxHandler([](const cvdlg::MessageBoxRecord& box) {
    std::printf("+-- message box: %s --\n%s\n+-- <OK>\n", box.caption.c_str(), box.text.c_str());
    return IDOK;
  });
  const int result = open();
  // Both handlers are cleared, not restored, once open returns.
  cvdlg::setDialogHandler(nullptr);
  cvdlg::setMessageBoxHandler(nullptr);
  return result;
}

void QueueMessageBoxAnswer(bool yes) { cvdlg::queueMessageBoxAnswer(yes ? IDYES : IDNO); }

// A given answer is queued for the next box; with none, AskInTerminal asks in the terminal.
int AnswerMessageBox(const std::function<int()>& ask, const std::string& answer) {
  if (!answer.empty())
    cvdlg::queueMessageBoxAnswer(AnswerCode(answer));
  else
    cvdlg::setMessageBoxHandler(AskInTerminal);
  const int r = ask();
  cvdlg::setMessageBoxHandler(nullptr);
  // The last recorded box tells what was answered. Its Yes or No is printed as the wheel's motion
  // mode: bidirectional or unidirectional.
  auto boxes = cvdlg::messageBoxes();
  if (!boxes.empty()) {
    int a = boxes.back().answer;
    std::printf("answered %s: %s\n", a == IDYES ? "Yes" : a == IDNO ? "No" : "Cancel",
                a == IDYES ? "bidirectional" : a == IDNO ? "unidirectional" : "mode unchanged");
  }
  return r;
}
