// On Windows the message box is the system's own: the user answers it.
#include <cstdio>

#include "message_boxes.h"

void AddMessageBoxAnswerOption(CLI::App&, std::string&) {}

void AnswerNextMessageBox(bool yes) {
  std::printf("answer the message box: %s\n", yes ? "Yes" : "No");
}

int AskInMessageBox(const std::function<int()>& ask, const std::string& answer) {
  if (!answer.empty())
    std::printf("note: the message box is the system's own here; answer it yourself\n");
  return ask();
}
