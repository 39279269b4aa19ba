// Opening a camera the way every camera command does: build the device
// world, load the plug-in, create the imager object (the first of the
// process), choose the camera and mode in its dialog, link it, and for an
// attached guider the second object after it. Each step says why it failed
// on stderr and returns the command's exit code: 0 when it went through, 2
// when there is no plug-in, no object or no dialog choice, 3 when a link
// failed (after disconnecting what was opened). The session reads no clock:
// on the virtual clock every reading moves time on, so the commands time
// their steps themselves.
#pragma once

#include <memory>
#include <string>

#include "camera_plugin_api.h"
#include "host_context.h"
#include "platform/imager_dialog.h"

class CameraSession {
 public:
  // How a failed imager link is reported: with the result code alone, or
  // with the reason for "not reachable" after it.
  enum class LinkFailureText { CodeOnly, CodeAndReason };

  explicit CameraSession(HostContext& ctx) : ctx_(ctx) {}

  // The world and the plug-in, silently: false with the loader's reason.
  bool loadPlugin(std::string* error);
  // The world and the plug-in.
  int open();
  int createImager();
  // Through the imager dialog, only when the choice names a camera or mode.
  int choose(const ImagerChoice& choice);
  // CCEstablishLink on the imager; a failure disconnects and reports.
  int linkImager(LinkFailureText text);
  int createGuider();
  // The second object's link as attached guider; a failure disconnects both.
  int linkGuider();
  // open, createImager, link: what a command that only needs the linked
  // imager does.
  int openLinkedImager();

  CameraPlugin& plugin() { return plugin_; }
  CameraObject& imager() { return *imager_; }
  CameraObject* guider() { return guider_.get(); }

 private:
  HostContext& ctx_;
  CameraPlugin plugin_;
  std::unique_ptr<CameraObject> imager_;
  std::unique_ptr<CameraObject> guider_;
};
