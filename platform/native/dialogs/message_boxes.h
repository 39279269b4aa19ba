// Message boxes in the headless stand-in, beside its dialogs: MessageBoxA
// takes its answer from a script of answers first, then from a handler
// (the host program's prompt in the terminal), else the answer of a box the
// user closed; every box shown is recorded for tests to read.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cvdlg {

struct MessageBoxRecord {
  bool hasOwner;
  std::string text;
  std::string caption;
  uint32_t type;
  int answer;
};

void queueMessageBoxAnswer(int answer);
// Pass an empty function to remove the handler.
void setMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler);
// Every box shown since the last reset, in order.
std::vector<MessageBoxRecord> messageBoxes();
// Forget the script, the handler and the record.
void resetMessageBoxes();

// What MessageBoxA does (platform/native/user32.cpp).
int showMessageBox(bool hasOwner, const std::string& text, const std::string& caption,
                   uint32_t type);

}  // namespace cvdlg
