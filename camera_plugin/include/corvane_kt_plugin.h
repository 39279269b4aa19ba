// The camera plug-in's contract with its host, written once: the library's
// name and exports, the host's enumerations, the result codes, the slots of
// the object's virtual table and how CCReadoutImage lays an image out in the
// host's buffer.
//
// The plug-in, the host program, the tests and the scripts all read it:
// the module-definition file and the native export list are generated from
// CVKT_EXPORTS (cmake/contract_exports.cmake), scripts/check-vtable.py reads
// CVKT_SLOTS, and a test host built with Microsoft's compiler and no C
// runtime includes it too. So it stays plain: no headers, nothing but
// constants, enumerations and constexpr functions.
#pragma once

// ---- The library and its plain exports ----
#define CVKT_LIBRARY_NAME "Corvane KT Plug In.dll"

// X(ordinal, name). The class's own symbols take ordinal 23 and 25 upward
// (cmake/camera_exports.cmake); DllMain exists on Windows only.
#define CVKT_EXPORTS(X)          \
  X(20, DllMain)                 \
  X(21, CamAPIGetDisplayName)    \
  X(22, CamAPIGetDeviceId)       \
  X(24, AllocObject)

// ---- The host's enumerations; 32-bit on both sides ----
// Global and under these names: they are part of the class's exported
// (decorated) member names.
enum enumZZCAM2 { CorvaneKTCamera = 10000 };
enum enumWhichCCD2 { ImagingCCD = 0, TrackingCCD = 1 };
enum enumLPTPort2 { NoLPTPort = 0 };
enum enumPictureType2 {
  LightFrame = 1,
  DarkFrame = 2,
  BiasFrame = 3,
  FlatFieldFrame = 4,
  DarkFlatFrame = 5
};

// ---- Result codes of the slots ----
enum : int {
  kResultOk = 0,
  kResultNotReachable = 203,
  kResultNoMemory = 205,
  kResultMeasureFailed = 206,
  kResultReadOutstanding = 219,
  kResultNotImplemented = static_cast<int>(0x80004001u),  // CCUpdateClock
  kResultFailed = static_cast<int>(0x80004005u),          // a picture type out of range
};

// ---- The object's virtual table ----
// X(slot, operation): the operation's name is the member's name in the
// plug-in's class CCamAPIDll. Slot 0 is Microsoft's scalar deleting
// destructor (one flags argument; 1 frees the object).
#define CVKT_SLOTS(X)              \
  X(0, ScalarDeletingDestructor)   \
  X(1, GetCameraId)                \
  X(2, SetCameraId)                \
  X(3, GetLinked)                  \
  X(4, SetLinked)                  \
  X(5, GetDisplayName)             \
  X(6, GetVersion)                 \
  X(7, GetLineReadout)             \
  X(8, CCSettings)                 \
  X(9, CCEstablishLink)            \
  X(10, CCDisconnect)              \
  X(11, CCGetChipSize)             \
  X(12, CCGetNumBins)              \
  X(13, CCGetBinSizeFromIndex)     \
  X(14, CCSetBinnedSubFrame)       \
  X(15, CCMakeExposureState)       \
  X(16, CCStartExposure)           \
  X(17, CCIsExposureComplete)      \
  X(18, CCEndExposure)             \
  X(19, CCReadoutLine)             \
  X(20, CCDumpLines)               \
  X(21, CCReadoutImage)            \
  X(22, CCRegulateTemp)            \
  X(23, CCQueryTemperature)        \
  X(24, CCGetRecommendedSetpoint)  \
  X(25, CCSetFan)                  \
  X(26, CCActivateRelays)          \
  X(27, CCPulseOut)                \
  X(28, CCSetShutter)              \
  X(29, CCUpdateClock)             \
  X(30, CCSetImageProps)           \
  X(31, GetFullDynamicRange)       \
  X(32, BeforeDownload)            \
  X(33, AfterDownload)

namespace cvkt {

// kOrdinal<name> for each plain export.
enum Ordinal : unsigned {
#define CVKT_ORDINAL_ENUM(ordinal, name) kOrdinal##name = ordinal,
  CVKT_EXPORTS(CVKT_ORDINAL_ENUM)
#undef CVKT_ORDINAL_ENUM
};

// kSlot<operation> for each slot, and kSlotCount.
enum Slot : int {
#define CVKT_SLOT_ENUM(slot, name) kSlot##name = slot,
  CVKT_SLOTS(CVKT_SLOT_ENUM)
#undef CVKT_SLOT_ENUM
  kSlotCount
};

// The operations' names, by slot.
inline constexpr const char* kSlotNames[] = {
#define CVKT_SLOT_NAME(slot, name) #name,
    CVKT_SLOTS(CVKT_SLOT_NAME)
#undef CVKT_SLOT_NAME
};

// The slots are numbered 0, 1, 2, ... in the order listed.
constexpr bool SlotsInOrder() {
  int position = 0;
  bool inOrder = true;
#define CVKT_SLOT_CHECK(slot, name) inOrder = inOrder && (slot) == position++;
  CVKT_SLOTS(CVKT_SLOT_CHECK)
#undef CVKT_SLOT_CHECK
  return inOrder;
}
static_assert(SlotsInOrder(), "CVKT_SLOTS must number the slots 0, 1, 2, ... in order");
static_assert(kSlotCount == 34 && sizeof(kSlotNames) / sizeof(kSlotNames[0]) == kSlotCount,
              "the host's table has 34 slots");

// ---- The host's buffer ----
// CCReadoutImage writes `rows` rows of `rowBytes` bytes each, one row
// starting every `stride` bytes; the bytes between the end of a row and the
// next row's start are never written.

// v raised to the next multiple of 8.
template <typename T>
constexpr T Pad8(T v) {
  return static_cast<T>((v + 7) & ~static_cast<T>(7));
}

// How the readout reaches the buffer.
enum class ReadoutPath {
  GuideHead,      // the attached guide head: 8-bit samples widened to 16 bits
  SingleRead,     // one read of a progressive sensor or in progressive mode
  TwoFields,      // the two fields of an interlaced sensor, interleaved
  FoldedColumns,  // two fields of model 90, whose fields run along the columns
  Fast,           // one read of both fields, stretched to the full height
};

struct RowLayout {
  unsigned long long rowBytes;
  unsigned long long stride;
};

// The layout of a row `width` pixels wide, for samples of `bitsPerPixel`
// bits as the camera reports them (the paths that always deliver 16-bit
// samples ignore it).
constexpr RowLayout HostRowLayout(ReadoutPath path, unsigned long long width,
                                  unsigned bitsPerPixel = 16) {
  switch (path) {
    case ReadoutPath::GuideHead: return {2 * width, Pad8(2 * width)};
    case ReadoutPath::SingleRead: {
      const unsigned long long bytes = (bitsPerPixel * width) >> 3;
      return {bytes, Pad8(bytes)};
    }
    case ReadoutPath::TwoFields: {
      const unsigned long long bytes = (bitsPerPixel >> 3) * width;
      return {bytes, Pad8(bytes)};
    }
    case ReadoutPath::FoldedColumns: return {2 * width, 2 * width};
    case ReadoutPath::Fast: return {2 * width, 2 * Pad8(width)};
  }
  return {0, 0};
}

}  // namespace cvkt
