/*
 * Each member forwards one call to the plug-in object through CallSlot on object_, by slot number,
 * shaping the host's arguments as that slot takes them. Most slots get the plug-in's camera
 * identifier first, then the CCD selector. Outputs are caller pointers dereferenced to bind
 * reference parameters, so those pointers must be non-null. Arguments the host has no use for are
 * zeroed locals, and whatever a slot writes into them is dropped. Every member except destroy
 * calls through object_ without checking it, so none may follow destroy.
 */
#include "camera_object.h"

namespace {
// Passed by const reference at the head of most CC slots, and used as the starting value of
// establishLink's camera output.
constexpr int kCamera = CorvaneKTCamera;  // the plug-in's own camera identifier
}

// Because destroy clears object_, destroying early and then letting the wrapper go frees the
// plug-in object only once.
CameraObject::~CameraObject() { destroy(); }

void CameraObject::destroy() {
  // The null test makes a second destroy, or one on a wrapper built from null, call nothing.
  if (object_) CallSlot<void*, unsigned>(object_, cvkt::kSlotScalarDeletingDestructor, 1u);
  object_ = nullptr;
}

int CameraObject::cameraId() { return CallSlot<int>(object_, cvkt::kSlotGetCameraId); }
void CameraObject::setCameraId(int id) { CallSlot<void, int>(object_, cvkt::kSlotSetCameraId, id); }
int CameraObject::linked() { return CallSlot<int>(object_, cvkt::kSlotGetLinked); }
void CameraObject::setLinked(int v) { CallSlot<void, int>(object_, cvkt::kSlotSetLinked, v); }
void CameraObject::displayName(char* buffer, int size) {
  CallSlot<void, char*, int>(object_, cvkt::kSlotGetDisplayName, buffer, size);
}
int CameraObject::version() { return CallSlot<int>(object_, cvkt::kSlotGetVersion); }
int CameraObject::lineReadout() { return CallSlot<int>(object_, cvkt::kSlotGetLineReadout); }

int CameraObject::settings(int which) {
  // Both values go by const reference: the camera identifier first, then `which`.
  return CallSlot<int, const int&, const int&>(object_, cvkt::kSlotCCSettings, kCamera, which);
}

int CameraObject::establishLink() {
  // address is passed by const reference; cameraOut and status are bound as references the slot
  // may write. Only the return code is kept; cameraOut starts at kCamera.
  int address = 0, cameraOut = kCamera, status = 0;
  return CallSlot<int, int, const int&, int, int&, int, int&>(
      object_, cvkt::kSlotCCEstablishLink, 0, address, kCamera, cameraOut, 0, status);
}

int CameraObject::disconnect(int off) { return CallSlot<int, int>(object_, cvkt::kSlotCCDisconnect, off); }

int CameraObject::chipSize(int which, int binX, int binY, int* width, int* height) {
  // width and height are written through references made from the caller's pointers. unused fills
  // an input slot and unusedOut takes an output the host ignores.
  int unused = 0, unusedOut = 0;
  return CallSlot<int, const int&, const int&, const int&, const int&, const int&, int&, int&,
                  int&>(object_, cvkt::kSlotCCGetChipSize, kCamera, which, binX, binY, unused, *width,
                        *height, unusedOut);
}

int CameraObject::numBins(int which, int* count) {
  // count is dereferenced here, so a null pointer fails before the slot is reached.
  return CallSlot<int, const int&, const int&, int&>(object_, cvkt::kSlotCCGetNumBins, kCamera, which,
                                                     *count);
}

int CameraObject::binSizeFromIndex(int which, int index, long* binX, long* binY) {
  // The bin sizes are written as long, not int, through the caller's pointers.
  return CallSlot<int, const int&, const int&, const int&, long&, long&>(
      object_, cvkt::kSlotCCGetBinSizeFromIndex, kCamera, which, index, *binX, *binY);
}

int CameraObject::setBinnedSubFrame(int which, int left, int top, int right, int bottom) {
  return CallSlot<int, const int&, const int&, const int&, const int&, const int&, const int&>(
      object_, cvkt::kSlotCCSetBinnedSubFrame, kCamera, which, left, top, right, bottom);
}

void CameraObject::makeExposureState() {
  int state = 0;
  // The slot receives the address of a local that dies on return, so whatever it writes there is
  // lost.
  CallSlot<void, int*, int, int, int, int, int>(object_, cvkt::kSlotCCMakeExposureState, &state, kCamera,
                                                0, 0, 0, 0);
}

int CameraObject::startExposure(int which, double seconds, int pictureType, int leaveShutter) {
  int unused = 0;
  // which and pictureType go by value, seconds by const reference, and a zero stands where the
  // host passes nothing.
  return CallSlot<int, const int&, int, const double&, int, const int&, const int&>(
      object_, cvkt::kSlotCCStartExposure, kCamera, which, seconds, pictureType, unused, leaveShutter);
}

int CameraObject::isExposureComplete(int which, int* complete) {
  unsigned int unused = 0;
  // Unlike the other outputs, complete is passed on as the raw pointer rather than a reference.
  // The slot's second output lands in a local.
  return CallSlot<int, const int&, int, int*, unsigned int*>(object_, cvkt::kSlotCCIsExposureComplete,
                                                              kCamera, which, complete, &unused);
}

int CameraObject::endExposure(int which, int discard, int leaveShutter) {
  return CallSlot<int, const int&, int, const int&, const int&>(object_, cvkt::kSlotCCEndExposure,
                                                                kCamera, which, discard,
                                                                leaveShutter);
}

int CameraObject::readoutLine(int which, unsigned char* buffer) {
  // Three zeros fill the slot's middle parameters; the row goes straight into the caller's buffer.
  int a = 0, b = 0, c = 0;
  return CallSlot<int, const int&, const int&, const int&, const int&, const int&,
                  unsigned char*>(object_, cvkt::kSlotCCReadoutLine, kCamera, which, a, b, c, buffer);
}

int CameraObject::dumpLines(int which) {
  int a = 0;
  unsigned int b = 0;
  return CallSlot<int, const int&, const int&, const int&, const unsigned int&>(
      object_, cvkt::kSlotCCDumpLines, kCamera, which, a, b);
}

int CameraObject::readoutImage(int which, int width, int height, unsigned char* buffer) {
  // The zero comes before width and height in the slot's order.
  int unused = 0;
  return CallSlot<int, const int&, const int&, const int&, const int&, const int&,
                  unsigned char*>(object_, cvkt::kSlotCCReadoutImage, kCamera, which, unused, width,
                                  height, buffer);
}

int CameraObject::regulateTemp(int* coolerOn, double setpoint) {
  // coolerOn is bound as a reference, so the slot can write the cooler state back into the
  // caller's int.
  return CallSlot<int, int&, const double&>(object_, cvkt::kSlotCCRegulateTemp, *coolerOn, setpoint);
}

int CameraObject::queryTemperature(double* temperature, double* second, char* text, int textSize,
                                   int* status, double* setpoint) {
  // All four numeric pointers are dereferenced and must be non-null; text is passed raw with its
  // size.
  return CallSlot<int, double&, double&, char*, int, int&, double&>(
      object_, cvkt::kSlotCCQueryTemperature, *temperature, *second, text, textSize, *status, *setpoint);
}

int CameraObject::recommendedSetpoint(double* setpoint) {
  return CallSlot<int, double&>(object_, cvkt::kSlotCCGetRecommendedSetpoint, *setpoint);
}

int CameraObject::setFan(int fan) { return CallSlot<int, const int&>(object_, cvkt::kSlotCCSetFan, fan); }

int CameraObject::activateRelays(int l1, int l2, int l3, int l4, int wait, int stop) {
  int unused = 0;
  // This slot takes no camera identifier; a trailing zero completes its seven parameters.
  return CallSlot<int, const int&, const int&, const int&, const int&, const int&, const int&,
                  const int&>(object_, cvkt::kSlotCCActivateRelays, l1, l2, l3, l4, wait, stop, unused);
}

int CameraObject::pulseOut() {
  // Here the camera identifier comes last, after two zeros.
  return CallSlot<int, unsigned, int, const int&>(object_, cvkt::kSlotCCPulseOut, 0u, 0, kCamera);
}

int CameraObject::setShutter(int open) { return CallSlot<int, int>(object_, cvkt::kSlotCCSetShutter, open); }

int CameraObject::updateClock() { return CallSlot<int>(object_, cvkt::kSlotCCUpdateClock); }

int CameraObject::setImageProps(int which) {
  int a = 0;
  // The last parameter is a null pointer.
  return CallSlot<int, const int&, const int&, const int&, void*>(object_, cvkt::kSlotCCSetImageProps,
                                                                 kCamera, which, a, nullptr);
}

int CameraObject::fullDynamicRange(int which, unsigned long* range) {
  // The range is written as unsigned long through the caller's pointer.
  return CallSlot<int, const int&, const int&, unsigned long&>(object_, cvkt::kSlotGetFullDynamicRange,
                                                               kCamera, which, *range);
}

void CameraObject::beforeDownload(int which) {
  CallSlot<void, const int&, const int&>(object_, cvkt::kSlotBeforeDownload, kCamera, which);
}

void CameraObject::afterDownload(int which) {
  CallSlot<void, const int&, const int&>(object_, cvkt::kSlotAfterDownload, kCamera, which);
}
