// Natively the stand-in shows the box to a handler: answers are queued
// ahead, or the box is drawn in the terminal.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "message_boxes.h"
#include "win32.h"
#include "dialogs/message_boxes.h"

namespace {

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
    if (!line.empty() && (line[0] == 'y' || line[0] == 'Y')) return IDYES;
    if (!line.empty() && (line[0] == 'n' || line[0] == 'N')) return IDNO;
    if (!line.empty() && (line[0] == 'c' || line[0] == 'C')) return IDCANCEL;
    std::printf("y, n or c? ");
    std::fflush(stdout);
  }
  std::printf("(closed)\n");
  return IDCANCEL;
}

}  // namespace

void AddMessageBoxAnswerOption(CLI::App& command, std::string& answer) {
  command.add_option("--answer", answer, "Answer the box without asking; otherwise the terminal asks")
      ->check(CLI::IsMember({"yes", "no", "cancel"}));
}

void AnswerNextMessageBox(bool yes) {
  cvdlg::queueMessageBoxAnswer(yes ? IDYES : IDNO);
}

int AskInMessageBox(const std::function<int()>& ask, const std::string& answer) {
  if (!answer.empty())
    cvdlg::queueMessageBoxAnswer(AnswerCode(answer));
  else
    cvdlg::setMessageBoxHandler(AskInTerminal);
  const int r = ask();
  cvdlg::setMessageBoxHandler(nullptr);
  auto boxes = cvdlg::messageBoxes();
  if (!boxes.empty()) {
    int a = boxes.back().answer;
    std::printf("answered %s: %s\n", a == IDYES ? "Yes" : a == IDNO ? "No" : "Cancel",
                a == IDYES ? "bidirectional" : a == IDNO ? "unidirectional" : "mode unchanged");
  }
  return r;
}
