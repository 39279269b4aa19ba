// On Windows the message box is the system's own: the user answers it. With
// simulated devices it is the stand-in's, answered as natively.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "device_world.h"
#include "message_boxes.h"
#include "standin_ui.h"

void AddMessageBoxAnswerOption(CLI::App& command, std::string& answer) {
  command.add_option("--answer", answer,
                     "With simulated devices: answer the box without asking; otherwise the "
                     "terminal asks (the system's own box is answered by the user)")
      ->check(CLI::IsMember({"yes", "no", "cancel"}));
}

void AnswerNextMessageBox(bool yes) {
  if (DevicesSimulated())
    QueueMessageBoxAnswer(yes);
  else
    std::printf("answer the message box: %s\n", yes ? "Yes" : "No");
}

int AskInMessageBox(const std::function<int()>& ask, const std::string& answer) {
  if (DevicesSimulated()) return AnswerMessageBox(ask, answer);
  if (!answer.empty())
    std::printf("note: the message box is the system's own here; answer it yourself\n");
  return ask();
}
