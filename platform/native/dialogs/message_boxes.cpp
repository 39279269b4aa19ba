#include "message_boxes.h"

#include <deque>
#include <mutex>

namespace cvdlg {
namespace {
std::mutex g_mutex;
std::deque<int> g_answers;
std::function<int(const MessageBoxRecord&)> g_handler;
std::vector<MessageBoxRecord> g_boxes;

// What a box answers when the user closes it: Cancel where it has one,
// No for a Yes/No box, else OK (values as the system defines them).
int closedAnswer(uint32_t type) {
  switch (type & 0xF) {
    case 1:  // OK, Cancel
    case 3:  // Yes, No, Cancel
    case 5:  // Retry, Cancel
      return 2;
    case 4:  // Yes, No
      return 7;
    case 2:  // Abort, Retry, Ignore
      return 3;
    default:
      return 1;
  }
}
}  // namespace

void queueMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.push_back(answer);
}

void setMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handler = std::move(handler);
}

std::vector<MessageBoxRecord> messageBoxes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_boxes;
}

void resetMessageBoxes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_answers.clear();
  g_handler = nullptr;
  g_boxes.clear();
}

int showMessageBox(bool hasOwner, const std::string& text, const std::string& caption,
                   uint32_t type) {
  MessageBoxRecord record{hasOwner, text, caption, type, 0};
  std::function<int(const MessageBoxRecord&)> handler;
  bool scripted = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_answers.empty()) {
      record.answer = g_answers.front();
      g_answers.pop_front();
      scripted = true;
    } else {
      handler = g_handler;
    }
  }
  // The handler runs outside the lock: it may take its time (a prompt).
  if (!scripted) record.answer = handler ? handler(record) : closedAnswer(type);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_boxes.push_back(record);
  return record.answer;
}

}  // namespace cvdlg
