// The plug-ins' dialogs and message boxes when they come from the stand-in's
// headless dialog manager (natively always; on Windows with simulated
// devices): the host answers them, or draws them in the terminal and takes
// the user's answers there. Nothing here uses a Win32 type: on Windows this
// is compiled with the stand-in under its own names.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs `open`, which opens the imager settings dialog, and in it chooses
// the camera `slot` and the imaging mode `mode` (-1: leave as it is), then
// presses OK. False (after saying why on stderr) when the dialog did not
// open or lacks the camera or the mode.
bool AnswerImagerDialog(const std::function<void()>& open, int slot, int mode);

// Runs `open`, which opens a settings dialog, drawn in the terminal and
// answered from `answers`, then stdin; message boxes it shows are drawn and
// closed with OK. Returns what `open` returned.
int RunDialogInTerminal(const std::function<int()>& open, const std::vector<std::string>& answers);

// Sees that the next message box is answered Yes or No.
void QueueMessageBoxAnswer(bool yes);

// Runs `ask`, which shows a box, with `answer` (yes, no, cancel) given ahead
// or, when empty, asked in the terminal; then says what was answered.
// Returns what `ask` returned.
int AnswerMessageBox(const std::function<int()>& ask, const std::string& answer);
