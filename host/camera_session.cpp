/*
 * Runs one host session as a chain of steps, each returning an exit-style code: 0 when it worked,
 * 2 when the plug-in or an object could not be had, and 3 when a link failed. Each failure is
 * reported on stderr. The steps must run in order: open, then createImager, then choose or
 * linkImager. linkGuider also disconnects imager_, so the imager must exist before it runs.
 */
#include "camera_session.h"

#include <cstdio>

bool CameraSession::loadPlugin(std::string* error) {
  ctx_.prepareWorld();
  return plugin_.load(ctx_.cameraPluginPath, error);
}

int CameraSession::open() {
  std::string error;
  if (loadPlugin(&error)) return 0;
  std::fprintf(stderr, "error: %s\n", error.c_str());
  return 2;
}

int CameraSession::createImager() {
  imager_ = plugin_.allocObject();
  if (imager_) return 0;
  std::fprintf(stderr, "error: AllocObject returned no object\n");
  return 2;
}

int CameraSession::choose(const ImagerChoice& choice) {
  // Both fields negative means nothing was asked for, so the dialog is skipped and the step
  // succeeds.
  if (choice.slot < 0 && choice.mode < 0) return 0;
  return ChooseInImagerDialog(*imager_, choice) ? 0 : 2;
}

int CameraSession::linkImager(LinkFailureText text) {
  const int link = imager_->establishLink();
  if (link == 0) return 0;
  // The "not reachable" note is added only when the caller asked for reasons and the code is
  // kResultNotReachable.
  const bool reason = text == LinkFailureText::CodeAndReason && link == kResultNotReachable;
  std::fprintf(stderr, "error: the camera did not link (CCEstablishLink returned %d%s)\n", link,
               reason ? ", camera not reachable" : "");
  // A failed link is still disconnected; passing 0 asks the plug-in not to switch the cooler off.
  imager_->disconnect(0);
  return 3;
}

int CameraSession::createGuider() {
  guider_ = plugin_.allocObject();
  if (guider_) return 0;
  std::fprintf(stderr, "error: AllocObject returned no second object\n");
  return 2;
}

int CameraSession::linkGuider() {
  const int link = guider_->establishLink();
  if (link == 0) return 0;
  // A failed guide head undoes both links, the guider's first and then the imager's.
  guider_->disconnect(0);
  imager_->disconnect(0);
  std::fprintf(stderr, "error: the guide head did not link (CCEstablishLink returned %d)\n", link);
  return 3;
}

int CameraSession::openLinkedImager() {
  // The first nonzero code stops the chain and is returned as it stands.
  if (int rc = open()) return rc;
  if (int rc = createImager()) return rc;
  return linkImager(LinkFailureText::CodeAndReason);
}
