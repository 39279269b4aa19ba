// Lets tests look inside a plug-in object and call its private operations,
// without the class naming any test as a friend.
//
// The language checks no access in an explicit template instantiation, so
// instantiating PrivateMember with a pointer to a private member is allowed;
// the instantiation hands the pointer out through a friend function of its
// tag, found by argument-dependent lookup. Each tag spells out the member's
// type, so a member whose type changes stops the tests from compiling
// instead of misreading the object.
#pragma once

#include <utility>

#include "CCamAPIDll.h"

namespace cvtest_access {

// For a data member T is its type, for a method a function type, so `MemberOf<int(int)>` is `int
// (CCamAPIDll::*)(int)`. A tag's type must match the member exactly, qualifiers included, or the
// instantiation below does not compile.
template <typename T>
using MemberOf = T CCamAPIDll::*;
using Exposure = CCamAPIDll::Exposure;

// The private member's address is a non-type template argument, so it is fixed inside each
// instantiation. The friend `Member(Tag)` that the tag only declares gets its definition here, and
// only an explicit instantiation of this template produces it; without one, calls to `Member`
// would find the declaration and fail at link time.
template <typename Tag, typename Tag::Type Pointer>
struct PrivateMember {
  // Declared only as a friend, this function is not visible to ordinary lookup. `Field` and `Call`
  // reach it through argument-dependent lookup on the tag argument, because the tag's own friend
  // declaration and this definition name the same namespace-scope function.
  friend typename Tag::Type Member(Tag) { return Pointer; }
};

// Each use makes a `<name>Tag` struct and the explicit instantiation for it, so a name can be used
// only once. Were a member name overloaded, the type spelled in the tag would choose which
// overload `&CCamAPIDll::name` converts to.
#define CV_TEST_PRIVATE(name, type) \
  struct name##Tag {                \
    using Type = MemberOf<type>;    \
    friend Type Member(name##Tag);  \
  };                                \
  template struct PrivateMember<name##Tag, &CCamAPIDll::name>;

// Array members come through as pointers to whole arrays. `Field` then yields a reference such as
// `int(&)[4]` or `char(&)[4][100]`, which the accessors below let decay or index.
CV_TEST_PRIVATE(m_linked, int)
CV_TEST_PRIVATE(m_cameraId, enumZZCAM2)
CV_TEST_PRIVATE(m_imagingMode, int)
CV_TEST_PRIVATE(m_whichCcd, enumWhichCCD2)
CV_TEST_PRIVATE(m_slotProductIndex, int[4])
CV_TEST_PRIVATE(m_slotState, int[4])
CV_TEST_PRIVATE(m_slotModelCode, int[4])
CV_TEST_PRIVATE(m_slotPath, char[4][100])
CV_TEST_PRIVATE(m_selectedSlot, int)
CV_TEST_PRIVATE(m_instanceIndex, int)
CV_TEST_PRIVATE(m_attachedGuider, int)
CV_TEST_PRIVATE(m_useAO, int)
CV_TEST_PRIVATE(m_device, HANDLE)
CV_TEST_PRIVATE(m_imagerParams, CVCCDParams)
CV_TEST_PRIVATE(m_guiderParams, CVCCDParams)
CV_TEST_PRIVATE(m_model, int)
CV_TEST_PRIVATE(m_firmwareVersion, uint32_t)
CV_TEST_PRIVATE(m_progressive, int)
CV_TEST_PRIVATE(m_fullReadMs, uint32_t)
CV_TEST_PRIVATE(m_subframeReadMs, uint32_t)
CV_TEST_PRIVATE(m_fullFrameBytes, uint32_t)
CV_TEST_PRIVATE(m_spinnerPhase, uint32_t)
CV_TEST_PRIVATE(m_msPerByte, double)
CV_TEST_PRIVATE(m_ccdTemperature, double)
CV_TEST_PRIVATE(m_setpoint, double)
CV_TEST_PRIVATE(m_coolerOn, int)
CV_TEST_PRIVATE(m_coolerStatus, int)
CV_TEST_PRIVATE(m_hasGuideHead, int)
CV_TEST_PRIVATE(m_hasGuidePort, int)
CV_TEST_PRIVATE(m_hasCooler, int)
CV_TEST_PRIVATE(m_hasShutter, int)
CV_TEST_PRIVATE(m_connected, int)
CV_TEST_PRIVATE(m_readInProgress, int)
CV_TEST_PRIVATE(m_delayedReadPending, int)
CV_TEST_PRIVATE(m_mainExposure, Exposure*)
CV_TEST_PRIVATE(OpenCamera, int(int))
CV_TEST_PRIVATE(Send, int(const unsigned char*, unsigned long))
CV_TEST_PRIVATE(Reset, int())
CV_TEST_PRIVATE(GetModel, uint16_t())
CV_TEST_PRIVATE(GetCCDParameters, int(CVCCDParams&))
CV_TEST_PRIVATE(GetGDRParameters, int(CVCCDParams&))
CV_TEST_PRIVATE(GetFirmwareVersion, uint32_t())
CV_TEST_PRIVATE(GetTimer, uint32_t())
CV_TEST_PRIVATE(SetTimer, void(Exposure&))
CV_TEST_PRIVATE(ClearRegisters, int(unsigned char))
CV_TEST_PRIVATE(WipePixels, int(unsigned char))
CV_TEST_PRIVATE(SetTetrel, int(unsigned char))
CV_TEST_PRIVATE(GetVertScaleFactor, int(const Exposure&))
CV_TEST_PRIVATE(RequestReadNow, int(Exposure&))
CV_TEST_PRIVATE(RequestDelayedRead, int(Exposure&))
CV_TEST_PRIVATE(ClearRegistersIfNeeded, void(Exposure&))
CV_TEST_PRIVATE(DumpImage, int(Exposure&))
CV_TEST_PRIVATE(ReadImage, int(unsigned char*, unsigned long, Exposure&, enumWhichCCD2))
CV_TEST_PRIVATE(Resample, void(const unsigned short*, int, int, unsigned short*, int, int))
CV_TEST_PRIVATE(AdjustT9, void(unsigned char*, int, int))
CV_TEST_PRIVATE(AdjustR31, void(unsigned char*, unsigned char*, int, int))
CV_TEST_PRIVATE(AdjustR32, void(unsigned char*, unsigned char*, unsigned char*, int, int))
CV_TEST_PRIVATE(ProcessCooler, uint16_t(uint16_t))
CV_TEST_PRIVATE(ProcessShutter, void(int))

#undef CV_TEST_PRIVATE

template <typename Tag>
auto& Field(CCamAPIDll& o) {
  // `Member(Tag{})` returns the stored pointer-to-member, and `o.*` applied to it gives an lvalue
  // of the member. `auto&` keeps that reference, so an assignment through it changes the object
  // itself.
  return o.*Member(Tag{});
}

// The parentheses around `o.*Member(...)` are needed because a call binds tighter than `.*`.
// Forwarding keeps reference arguments as references, so an `Exposure&` the test passes is the
// same object the method changes.
template <typename Tag, typename... Args>
auto Call(CCamAPIDll& o, Args&&... args) {
  return (o.*Member(Tag{}))(std::forward<Args>(args)...);
}

// Every field accessor returns a reference or a pointer into the object, so tests can both read
// and set private state. For example, `TA::attachedGuider(*object) = 0` in the scripted fixture
// clears the guider link before a test begins.
struct CCamAPIDllTestAccess {
  using Exposure = CCamAPIDll::Exposure;

  static int& linked(CCamAPIDll& o) { return Field<m_linkedTag>(o); }
  static enumZZCAM2& cameraId(CCamAPIDll& o) { return Field<m_cameraIdTag>(o); }
  static int& imagingMode(CCamAPIDll& o) { return Field<m_imagingModeTag>(o); }
  static enumWhichCCD2& whichCcd(CCamAPIDll& o) { return Field<m_whichCcdTag>(o); }
  // The slot arrays decay to `int*` to their first element; valid indices run from 0 to 3, and
  // nothing here checks the index.
  static int* slotProductIndex(CCamAPIDll& o) { return Field<m_slotProductIndexTag>(o); }
  static int* slotState(CCamAPIDll& o) { return Field<m_slotStateTag>(o); }
  static int* slotModelCode(CCamAPIDll& o) { return Field<m_slotModelCodeTag>(o); }
  static int& selectedSlot(CCamAPIDll& o) { return Field<m_selectedSlotTag>(o); }
  static int& instanceIndex(CCamAPIDll& o) { return Field<m_instanceIndexTag>(o); }
  static int& attachedGuider(CCamAPIDll& o) { return Field<m_attachedGuiderTag>(o); }
  static int& useAO(CCamAPIDll& o) { return Field<m_useAOTag>(o); }
  static HANDLE& device(CCamAPIDll& o) { return Field<m_deviceTag>(o); }
  static CVCCDParams& imagerParams(CCamAPIDll& o) { return Field<m_imagerParamsTag>(o); }
  static CVCCDParams& guiderParams(CCamAPIDll& o) { return Field<m_guiderParamsTag>(o); }
  static int& model(CCamAPIDll& o) { return Field<m_modelTag>(o); }
  static uint32_t& firmwareVersion(CCamAPIDll& o) { return Field<m_firmwareVersionTag>(o); }
  static int& progressive(CCamAPIDll& o) { return Field<m_progressiveTag>(o); }
  static uint32_t& fullReadMs(CCamAPIDll& o) { return Field<m_fullReadMsTag>(o); }
  static uint32_t& subframeReadMs(CCamAPIDll& o) { return Field<m_subframeReadMsTag>(o); }
  static uint32_t& fullFrameBytes(CCamAPIDll& o) { return Field<m_fullFrameBytesTag>(o); }
  static uint32_t& spinnerPhase(CCamAPIDll& o) { return Field<m_spinnerPhaseTag>(o); }
  static double& msPerByte(CCamAPIDll& o) { return Field<m_msPerByteTag>(o); }
  static double& ccdTemperature(CCamAPIDll& o) { return Field<m_ccdTemperatureTag>(o); }
  static double& setpoint(CCamAPIDll& o) { return Field<m_setpointTag>(o); }
  static int& coolerOn(CCamAPIDll& o) { return Field<m_coolerOnTag>(o); }
  static int& coolerStatus(CCamAPIDll& o) { return Field<m_coolerStatusTag>(o); }
  static int& hasGuideHead(CCamAPIDll& o) { return Field<m_hasGuideHeadTag>(o); }
  static int& hasGuidePort(CCamAPIDll& o) { return Field<m_hasGuidePortTag>(o); }
  static int& hasCooler(CCamAPIDll& o) { return Field<m_hasCoolerTag>(o); }
  static int& hasShutter(CCamAPIDll& o) { return Field<m_hasShutterTag>(o); }
  static int& connected(CCamAPIDll& o) { return Field<m_connectedTag>(o); }
  static int& readInProgress(CCamAPIDll& o) { return Field<m_readInProgressTag>(o); }
  static int& delayedReadPending(CCamAPIDll& o) { return Field<m_delayedReadPendingTag>(o); }
  static Exposure*& mainExposure(CCamAPIDll& o) { return Field<m_mainExposureTag>(o); }
  // Row `k` of the 4×100 path table, handed out as a C string; `k` must be 0 to 3. The read-only
  // and writable forms point at the same storage.
  static const char* slotPath(CCamAPIDll& o, int k) { return Field<m_slotPathTag>(o)[k]; }
  static char* slotPathMutable(CCamAPIDll& o, int k) { return Field<m_slotPathTag>(o)[k]; }

  // Private operations are called exactly as the object would call them, using its current state.
  // Any side effects, such as writes to the device or changes to fields, land on the object passed
  // in.
  static int OpenCamera(CCamAPIDll& o, int slot) { return Call<OpenCameraTag>(o, slot); }
  static int Send(CCamAPIDll& o, const unsigned char* b, unsigned long n) {
    return Call<SendTag>(o, b, n);
  }
  static int Reset(CCamAPIDll& o) { return Call<ResetTag>(o); }
  static uint16_t GetModel(CCamAPIDll& o) { return Call<GetModelTag>(o); }
  static int GetCCDParameters(CCamAPIDll& o, CVCCDParams& p) {
    return Call<GetCCDParametersTag>(o, p);
  }
  static int GetGDRParameters(CCamAPIDll& o, CVCCDParams& p) {
    return Call<GetGDRParametersTag>(o, p);
  }
  static uint32_t GetFirmwareVersion(CCamAPIDll& o) { return Call<GetFirmwareVersionTag>(o); }
  static uint32_t GetTimer(CCamAPIDll& o) { return Call<GetTimerTag>(o); }
  // `Call` deduces `void` here, and a `void` expression can still be returned, so the same
  // template serves methods with no result.
  static void SetTimer(CCamAPIDll& o, Exposure& e) { Call<SetTimerTag>(o, e); }
  static int ClearRegisters(CCamAPIDll& o, unsigned char s) {
    return Call<ClearRegistersTag>(o, s);
  }
  static int WipePixels(CCamAPIDll& o, unsigned char s) { return Call<WipePixelsTag>(o, s); }
  static int SetTetrel(CCamAPIDll& o, unsigned char b) { return Call<SetTetrelTag>(o, b); }
  static int GetVertScaleFactor(CCamAPIDll& o, const Exposure& e) {
    return Call<GetVertScaleFactorTag>(o, e);
  }
  static int RequestReadNow(CCamAPIDll& o, Exposure& e) { return Call<RequestReadNowTag>(o, e); }
  static int RequestDelayedRead(CCamAPIDll& o, Exposure& e) {
    return Call<RequestDelayedReadTag>(o, e);
  }
  static void ClearRegistersIfNeeded(CCamAPIDll& o, Exposure& e) {
    Call<ClearRegistersIfNeededTag>(o, e);
  }
  static int DumpImage(CCamAPIDll& o, Exposure& e) { return Call<DumpImageTag>(o, e); }
  // `ReadImage` takes the buffer, its length, the exposure and which CCD to read, and passes all
  // of them through unchanged. The `unsigned long` length keeps the member's own parameter type.
  static int ReadImage(CCamAPIDll& o, unsigned char* b, unsigned long n, Exposure& e,
                       enumWhichCCD2 w) {
    return Call<ReadImageTag>(o, b, n, e, w);
  }
  static void Resample(CCamAPIDll& o, const unsigned short* s, int sw, int sh, unsigned short* d,
                       int dw, int dh) {
    Call<ResampleTag>(o, s, sw, sh, d, dw, dh);
  }
  static void AdjustT9(CCamAPIDll& o, unsigned char* b, int w, int h) {
    Call<AdjustT9Tag>(o, b, w, h);
  }
  static void AdjustR31(CCamAPIDll& o, unsigned char* s, unsigned char* d, int w, int h) {
    Call<AdjustR31Tag>(o, s, d, w, h);
  }
  static void AdjustR32(CCamAPIDll& o, unsigned char* d, unsigned char* f1, unsigned char* f2,
                        int w, int h) {
    Call<AdjustR32Tag>(o, d, f1, f2, w, h);
  }
  // This forwards a 16-bit word to the private cooler routine and returns its 16-bit result
  // without any conversion.
  static uint16_t ProcessCooler(CCamAPIDll& o, uint16_t w) { return Call<ProcessCoolerTag>(o, w); }
  static void ProcessShutter(CCamAPIDll& o, int open) { Call<ProcessShutterTag>(o, open); }
};

}  // namespace cvtest_access

using CCamAPIDllTestAccess = cvtest_access::CCamAPIDllTestAccess;
using TA = CCamAPIDllTestAccess;
