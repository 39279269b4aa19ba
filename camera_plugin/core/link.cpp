// The link to one camera: opening a discovered device; establishing the
// link (the attached-guider decision, the camera's model and sensor
// parameters, the capabilities and scan type they imply, and, for an
// interlaced sensor, a timed read of one full field so that later readouts
// can be timed); and dropping it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "CCamAPIDll.h"
#include "camera_discovery.h"
#include "module_state.h"
#include "read_accounting.h"

namespace {
int ProgressiveForModel(int model) { return cvcam::IsInterlacedModel(model) ? 0 : 1; }
}  // namespace

int CCamAPIDll::CCEstablishLink(enumLPTPort2, const int&, enumZZCAM2, enumZZCAM2&, int, int&) {
  if (m_slotState[0] == kSlotEmpty) FindCameras();

  // An object other than the first that still wants the guide head drives
  // the imager's camera, through a handle of its own.
  const bool attached = m_instanceIndex != 0 && m_attachedGuider != 0;
  if (attached) {
    m_selectedSlot = g_imagerSlot;
    g_sharedDevice = 1;
  } else {
    m_attachedGuider = 0;
    g_sharedDevice = 0;
  }

  if (m_connected) return kResultOk;
  if (!OpenCamera(m_selectedSlot)) return kResultNotReachable;

  m_hasGuideHead = 0;
  m_hasGuidePort = 0;
  m_hasCooler = 0;
  m_hasShutter = 0;

  Reset();
  // Model 0 is also what an unanswered model request leaves. One of the
  // maker's cameras does report 0, so it cannot be refused; but a single
  // lost reply must not make an interlaced sensor pass for a progressive
  // one, so a 0 is asked for once more before it is taken.
  m_model = GetModel();
  if (m_model == 0) m_model = GetModel();
  int r = GetCCDParameters(m_imagerParams);
  if (r == 0) {
    // Not linked: give the handle back now rather than keep it open until a
    // disconnect. The slot stays opened (state 3), so a further link is
    // refused the same way until a disconnect or a discovery resets it.
    CloseHandle(m_device);
    m_device = INVALID_HANDLE_VALUE;
    return kResultNotReachable;
  }
  m_connected = 1;

  const unsigned caps = m_imagerParams.capabilities();
  if ((caps & kCapGuideHead) != 0 || attached) {
    m_hasGuideHead = 0;
    r = GetGDRParameters(m_guiderParams);
    if (r != 0) m_hasGuideHead = 1;
  }
  if (caps & kCapGuidePort) m_hasGuidePort = 1;
  if (!attached) {
    if (caps & kCapCooler) m_hasCooler = 1;
    if (caps & kCapShutter) m_hasShutter = 1;
  }

  uint64_t bytes;
  if (attached) {
    m_progressive = 1;
    bytes = static_cast<uint64_t>(m_guiderParams.width()) * m_guiderParams.height() * 2;
  } else {
    m_progressive = ProgressiveForModel(m_model);
    bytes = static_cast<uint64_t>(m_imagerParams.bitsPerPixel() / 8) * m_imagerParams.height() *
            m_imagerParams.width();
  }
  // A count that does not fit 32 bits is refused (0) rather than wrapped
  // into a short buffer.
  m_fullFrameBytes = bytes > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(bytes);
  m_firmwareVersion = GetFirmwareVersion();

  if (m_progressive == 1) return r != 0 ? kResultOk : kResultNotReachable;

  // Interlaced: time one read of a full field. With nothing to time, no
  // read time of an earlier link may stand in for it: it would choose the
  // automatic mode and time the staggered early read of this camera.
  if (m_fullFrameBytes == 0) {
    m_fullReadMs = 0;
    return kResultMeasureFailed;
  }
  unsigned char* buffer = new (std::nothrow) unsigned char[m_fullFrameBytes];
  if (buffer == nullptr) {
    m_fullReadMs = 0;
    return kResultNoMemory;
  }
  Exposure timing;
  timing.mode = StaggeredFields;
  timing.x = 0;
  timing.y = 0;
  timing.width = static_cast<uint16_t>(m_imagerParams.width());
  timing.height = static_cast<uint16_t>(2 * m_imagerParams.height());
  timing.fieldSelector = 2;
  timing.model = m_model;
  RequestReadNow(timing);

  const DWORD t0 = GetTickCount();
  DWORD got = 0;
  BOOL ok = ReadFile(m_device, buffer, m_fullFrameBytes, &got, nullptr);
  delete[] buffer;
  m_fullReadMs = static_cast<uint32_t>(GetTickCount() - t0);
  // The timing read is over, whatever it gave: no read is outstanding (the
  // flag would keep the cooler and the relay timing off the camera until the
  // first exposure). A short read timed only part of the field, and the
  // rest must not open the first image.
  m_readInProgress = 0;
  const uint64_t owed = RequestedBytes(timing, GetVertScaleFactor(timing), SensorSelector(),
                                       m_imagerParams.bitsPerPixel() / 8);
  if (ok && got < std::min<uint64_t>(m_fullFrameBytes, owed)) {
    cvpix::DrainDevice(m_device, owed - got);
    ok = FALSE;
  }
  // Give the read lock back if this request took it, whatever
  // g_sharedDevice says by now: the other object may have linked meanwhile.
  ReleaseReadLockHeldBy(this);

  if (m_fullReadMs == 0) return kResultMeasureFailed;
  m_msPerByte = static_cast<double>(m_fullReadMs) / static_cast<double>(m_fullFrameBytes);
  return ok ? kResultOk : kResultNotReachable;
}

// Opens a discovered, available slot for the link.
int CCamAPIDll::OpenCamera(int slot) {
  if (static_cast<unsigned>(slot) > 3u) return 0;
  if (m_slotState[slot] != kSlotAvailable) return 0;
  HANDLE h = OpenDevicePath(m_slotPath[slot]);
  if (h == INVALID_HANDLE_VALUE) {
    m_slotState[slot] = kSlotUnopenable;
    return 0;
  }
  m_device = h;
  m_slotState[slot] = kSlotOpened;
  return 1;
}

// Dropping the link: forget the discovered cameras, optionally leave the
// cooler off, close the device.
int CCamAPIDll::CCDisconnect(int switchCoolerOff) {
  m_connected = 0;
  for (int k = 0; k < 4; ++k) {
    m_slotProductIndex[k] = 0;
    m_slotState[k] = kSlotEmpty;
    m_slotModelCode[k] = 0;
    std::memset(m_slotPath[k], 0, sizeof m_slotPath[k]);
  }
  // Setpoint count 2780 (+5.0 C) with the on bit clear: cooler off.
  if (switchCoolerOff && m_hasCooler && !m_delayedReadPending && !m_readInProgress)
    ProcessCooler(2780);
  // A read lock this object still holds (a request whose data were never
  // read) would keep the other object waiting for good.
  ReleaseReadLockHeldBy(this);
  if (m_device != INVALID_HANDLE_VALUE && m_device != nullptr) {
    CloseHandle(m_device);
    m_device = INVALID_HANDLE_VALUE;
  }
  return 1;
}
