// The wheel plug-in asks its one question (the motion mode) in a message
// box. On Windows the box is the system's own and the user answers it
// (message_boxes_win32.cpp); natively it comes from the stand-in and is
// answered ahead of time or in the terminal (message_boxes_native.cpp).
#pragma once

#include <functional>
#include <string>

namespace CLI {
class App;
}

// Adds the option that answers the box ahead of time (none on Windows).
void AddMessageBoxAnswerOption(CLI::App& command, std::string& answer);

// Sees that the next box is answered Yes or No.
void AnswerNextMessageBox(bool yes);

// Runs `ask`, which shows a box, with `answer` (yes, no, cancel) given ahead
// or, when empty, asked in the terminal; then says what was answered.
// Returns what `ask` returned.
int AskInMessageBox(const std::function<int()>& ask, const std::string& answer);
