// The native build's copy of the plug-in's dialog templates and strings: the
// same template file the resource script includes, turned into the table the
// stand-in's dialog manager reads (CvResourceEntry, win32.h); the module
// handle points at it (exports.cpp). The Windows DLL gets them from the
// resource script instead; the Windows test host that runs the stand-in
// compiles this table in for its dialog manager.
#if !defined(_WIN32) || defined(CV_WIN32_STANDIN_ON_WINDOWS)

#include "resource_ids.h"
#include "win32.h"

// Mirrors what the resource compiler does: DS_SETFONT when a font is named,
// WS_CHILD | WS_VISIBLE on every CONTROL statement.
#define CV_DIALOG(id, x, y, cx, cy, style, caption, fontSize, fontName)                       \
  {CV_RESOURCE_DIALOG, id, caption, nullptr, (uint32_t)((style) | DS_SETFONT), x, y, cx, cy, \
   fontSize, fontName, 0},
#define CV_CONTROL(text, id, cls, style, x, y, cx, cy)                                         \
  {CV_RESOURCE_CONTROL, id, text, cls, (uint32_t)(WS_CHILD | WS_VISIBLE | (style)), x, y,  \
   cx, cy, 0, nullptr, 0},
#define CV_PICTURE(bitmap, id, style, x, y, cx, cy)                                           \
  {CV_RESOURCE_PICTURE, id, "", "Static", (uint32_t)(WS_CHILD | WS_VISIBLE | (style)), x, \
   y, cx, cy, 0, nullptr, bitmap},
#define CV_DIALOG_END {CV_RESOURCE_DIALOG_END, 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0},
#define CV_STRINGS_BEGIN
#define CV_STRING(id, text) \
  {CV_RESOURCE_STRING, id, text, nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0},
#define CV_STRINGS_END

extern "C" const CvResourceEntry CvModuleResources[] = {
#include "dialog_templates.inc"
    {CV_RESOURCE_END, 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0, nullptr, 0},
};

#endif  // !_WIN32 || CV_WIN32_STANDIN_ON_WINDOWS
