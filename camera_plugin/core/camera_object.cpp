// The plug-in object: its construction, copying and destruction (slot 0),
// and slots 1 to 7: identity, the host's link flag, name and version.
#include <new>

#include "CCamAPIDll.h"
#include "module_state.h"

namespace {
// The first object of the process becomes the imager (index 0), the second
// the one that may drive the imager camera's guide head (index 1). Later
// objects get no index of their own and keep index 0, so they can never
// become an attached guider.
int NextInstanceIndex() {
  const int count = g_instanceCount;
  g_instanceCount = count + 1;
  return count < 2 ? count : 0;
}

enumZZCAM2 DeviceId() {
  enumZZCAM2 id = CorvaneKTCamera;
  CamAPIGetDeviceId(&id);
  return id;
}
}  // namespace

CCamAPIDll::CCamAPIDll()
    : m_linked(0),
      m_cameraId(DeviceId()),
      m_imagingMode(0),
      m_whichCcd(ImagingCCD),
      m_slotProductIndex{-1, -1, -1, -1},
      m_slotState{},
      m_slotModelCode{},
      m_slotPath{},
      m_selectedSlot(0),
      m_instanceIndex(NextInstanceIndex()),
      m_attachedGuider(1),
      m_useAO(0),
      m_device(INVALID_HANDLE_VALUE),
      m_imagerParams{},
      m_guiderParams{},
      m_model(0),
      m_firmwareVersion(0),
      m_progressive(0),
      m_fullReadMs(0),
      m_subframeReadMs(0),
      m_fullFrameBytes(0),
      m_spinnerPhase(0),
      m_msPerByte(0.0),
      m_ccdTemperature(21.0),
      m_setpoint(5.0),
      m_coolerOn(0),
      m_coolerStatus(0),
      m_hasGuideHead(0),
      m_hasGuidePort(0),
      m_hasCooler(0),
      m_hasShutter(0),
      m_connected(0),
      m_readInProgress(0),
      m_delayedReadPending(0),
      m_mainExposure(nullptr) {}

// A copy shares the source's device handle and exposure record and keeps its
// index; the count of objects built does not change.
CCamAPIDll::CCamAPIDll(const CCamAPIDll& other) = default;

CCamAPIDll& CCamAPIDll::operator=(const CCamAPIDll& other) = default;

// Releases nothing but the object: the device handle and the exposure record
// may be shared with copies, and the host closes the device through
// CCDisconnect.
CCamAPIDll::~CCamAPIDll() = default;

// Slot 0, laid out as Microsoft's scalar deleting destructor: destroy, and
// free the storage too when bit 0 of the flags is set.
void* CCamAPIDll::ScalarDeletingDestructor(unsigned int flags) {
  this->~CCamAPIDll();
  if (flags & 1u) ::operator delete(static_cast<void*>(this));
  return this;
}

// Slots 1 to 7.
enumZZCAM2 CCamAPIDll::GetCameraId() { return m_cameraId; }

void CCamAPIDll::SetCameraId(enumZZCAM2 id) { m_cameraId = id; }

int CCamAPIDll::GetLinked() { return m_linked; }

void CCamAPIDll::SetLinked(int linked) { m_linked = linked; }

void CCamAPIDll::GetDisplayName(char* buffer, int size) { CamAPIGetDisplayName(buffer, size); }

int CCamAPIDll::GetVersion() { return 5; }

int CCamAPIDll::GetLineReadout() { return 0; }
