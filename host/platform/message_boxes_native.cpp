// Natively the stand-in shows the box to a handler: answers are queued
// ahead, or the box is drawn in the terminal (standin_ui.cpp).
#include "message_boxes.h"

#include <CLI/CLI.hpp>

#include "standin_ui.h"

void AddMessageBoxAnswerOption(CLI::App& command, std::string& answer) {
  command.add_option("--answer", answer, "Answer the box without asking; otherwise the terminal asks")
      ->check(CLI::IsMember({"yes", "no", "cancel"}));
}

void AnswerNextMessageBox(bool yes) { QueueMessageBoxAnswer(yes); }

int AskInMessageBox(const std::function<int()>& ask, const std::string& answer) {
  return AnswerMessageBox(ask, answer);
}
