// The Win32 stand-in over the simulated world, and the tick clock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera_driver.h"
#include "clock.h"
#include "sim_camera.h"
#include "win32.h"
#include "world.h"
#include "dialogs/message_boxes.h"
#include "transport_faults.h"

using cvsim::Clock;
using cvworld::World;

namespace {

// Every test starts from an empty world, no recorded message boxes and a virtual clock at 1000 ms,
// which is why the clock test can expect exactly 1000 on its first reading.
class StandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::instance().reset();
    cvdlg::resetMessageBoxes();
    Clock::instance().useVirtualTime(1000);
  }
  void TearDown() override {
    // The tick hook is cleared before anything else because a hook can capture a test's locals by
    // reference, and a test that stops early on a failed assertion would otherwise leave it
    // installed past their lifetime.
    Clock::instance().setTickHook(nullptr);
    World::instance().reset();
    cvdlg::resetMessageBoxes();
    // Returning to real time keeps later suites from running on the frozen virtual clock.
    Clock::instance().useRealTime();
  }
  // Copies the simulator's camera class id field by field into a Win32 GUID, with Data4 taking its
  // 8-byte tail, so it can be passed to the SetupDi calls.
  static GUID CameraClass() {
    GUID g;
    const auto& c = cvsim::kCameraDriverClass;
    g.Data1 = c.data1;
    g.Data2 = c.data2;
    g.Data3 = c.data3;
    std::memcpy(g.Data4, c.data4, 8);
    return g;
  }
};

}  // namespace

// The device set is fixed when it is created, lists cameras in the order they were attached, and
// reports its detail size the two-call way.
TEST_F(StandInTest, EnumerationSetIsASnapshotInPublishOrder) {
  cvsim::AttachCamera("0A30", 0);
  cvsim::AttachCamera("0A12", 1);
  const GUID cls = CameraClass();
  HDEVINFO set = SetupDiGetClassDevsA(&cls, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  cvsim::AttachCamera("0A21", 2);  // after the set was made: not in it

  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  std::vector<std::string> paths;
  // Enumeration ends when the call fails, and the test then expects ERROR_NO_MORE_ITEMS as the
  // reason.
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &cls, i, &data); ++i) {
    DWORD required = 0;
    // A null buffer with size 0 is the size query: it fails, but fills in the required size.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<char> buf(required);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buf.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    // A buffer one byte smaller than the reported size is refused with the same error as the size
    // query.
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required - 1, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, required, nullptr, nullptr));
    // The required size is the offset of DevicePath plus the path plus its terminator, so there is
    // no slack in the reported size.
    EXPECT_EQ(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + std::strlen(detail->DevicePath) + 1,
              required);
    paths.push_back(detail->DevicePath);
  }
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(paths, (std::vector<std::string>{cvsim::CameraDevicePath("0A30", 0),
                                             cvsim::CameraDevicePath("0A12", 1)}));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  // Destroying an already destroyed set fails, and no sets stay open afterwards.
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
  EXPECT_EQ(World::instance().openSetCount(), 0u);

  data.cbSize = 0;  // a record of the wrong size is refused
  set = SetupDiGetClassDevsA(&cls, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &cls, 0, &data));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
  SetupDiDestroyDeviceInfoList(set);

  // The next set creation is made to fail once, so creation reports INVALID_HANDLE_VALUE instead
  // of a set.
  World::instance().failNextSetCreations(1);
  EXPECT_EQ(SetupDiGetClassDevsA(&cls, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
            INVALID_HANDLE_VALUE);
}

TEST_F(StandInTest, HandlesAndErrorCodes) {
  auto cam = cvsim::AttachCamera("0A30", 0);
  const std::string path = cvsim::CameraDevicePath("0A30", 0);
  // An unknown device path fails to open with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(CreateFileA("\\\\?\\nothing", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The fault makes opens of this path fail with the given code, and setting it to 0 removes the
  // fault again.
  World::instance().faults(path).refuseOpen(ERROR_ACCESS_DENIED);
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  World::instance().faults(path).refuseOpen(0);

  // Two opens of one device both succeed even with share mode 0, and they give distinct handles.
  HANDLE a = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE b = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(a, INVALID_HANDLE_VALUE);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  EXPECT_NE(a, b);
  EXPECT_EQ(World::instance().openHandleCount(), 2u);
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_FALSE(CloseHandle(a));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // done starts at 7 so the test can show that a failed write on a closed handle still sets the
  // count to 0.
  DWORD done = 7;
  uint8_t byte = 0;
  EXPECT_FALSE(WriteFile(a, &byte, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(ReadFile(a, &byte, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(b);
  EXPECT_EQ(World::instance().openHandleCount(), 0u);
  // handlesOpened counts every open ever made, while openHandleCount counts only the handles still
  // open.
  EXPECT_EQ(World::instance().handlesOpened(), 2u);
}

// A queued answer is used first. After that, without a handler, a box gets IDNO for MB_YESNO or
// IDOK for MB_OK. A handler's answer then overrides both, and every box is recorded with its text,
// caption and answer.
TEST_F(StandInTest, MessageBoxesUseScriptThenHandlerThenTheClosedAnswer) {
  cvdlg::queueMessageBoxAnswer(IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "first", "cap", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "second", "cap", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "third", "cap", MB_OK), IDOK);
  cvdlg::setMessageBoxHandler([](const cvdlg::MessageBoxRecord&) { return IDRETRY; });
  EXPECT_EQ(MessageBoxA(nullptr, "fourth", "cap", MB_OK), IDRETRY);
  auto boxes = cvdlg::messageBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].text, "first");
  EXPECT_EQ(boxes[1].answer, IDNO);
  EXPECT_EQ(boxes[3].caption, "cap");
}

TEST_F(StandInTest, VirtualClockMovesOnlyWhenTold) {
  Clock& c = Clock::instance();
  EXPECT_EQ(GetTickCount(), 1000u);
  EXPECT_EQ(GetTickCount(), 1000u);
  c.advance(250);
  EXPECT_EQ(GetTickCount(), 1250u);
  // Sleep advances the virtual clock rather than waiting, and waitUntil only ever moves it
  // forward.
  Sleep(50);
  EXPECT_EQ(GetTickCount(), 1300u);
  c.waitUntil(1200);  // in the past: no change
  EXPECT_EQ(c.nowMs(), 1300u);
  c.waitUntil(2000);
  EXPECT_EQ(c.nowMs(), 2000u);

  // With a spin step, each reading returns the current time and then advances it: 2000, then 2003,
  // leaving the clock at 2006.
  c.setSpinStep(3);
  EXPECT_EQ(GetTickCount(), 2000u);  // each reading moves the clock afterwards
  EXPECT_EQ(GetTickCount(), 2003u);
  c.setSpinStep(0);

  std::vector<uint64_t> seen;
  // The hook receives the time of each reading. Only 2006 is seen because it is removed before the
  // second call.
  c.setTickHook([&](uint64_t t) { seen.push_back(t); });
  GetTickCount();
  c.setTickHook(nullptr);
  GetTickCount();
  EXPECT_EQ(seen, (std::vector<uint64_t>{2006}));
}

TEST_F(StandInTest, TickCountWrapsAt32BitsWhileDeviceTimeDoesNot) {
  Clock& c = Clock::instance();
  // Starting 16 ms before the 32-bit counter wraps means the 73 ms the frame read takes end at
  // tick 57.
  c.useVirtualTime(0xFFFFFFF0u);
  auto cam = cvsim::AttachCamera("0A21", 0);
  cam->setTestPattern(true);
  HANDLE h = CreateFileA(cvsim::CameraDevicePath("0A21", 0).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  cvsim::ReadRequest r;
  r.widthField = 1392;
  r.heightField = 1040;
  auto msg = r.Encode();
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h, msg.data(), DWORD(msg.size()), &done, nullptr));
  const DWORD t0 = GetTickCount();
  // 1392 × 1040 samples of 2 bytes each make one full frame in test-pattern mode.
  std::vector<uint8_t> buf(1392u * 1040u * 2u);
  ASSERT_TRUE(ReadFile(h, buf.data(), DWORD(buf.size()), &done, nullptr));
  const DWORD t1 = GetTickCount();
  EXPECT_LT(t1, t0);              // the counter passed through zero
  EXPECT_EQ(DWORD(t1 - t0), 73u);  // and unsigned differences still hold
  // The 64-bit clock keeps counting past 2^32, while GetTickCount gives only its low 32 bits.
  EXPECT_EQ(c.nowMs(), 0xFFFFFFF0ull + 73u);
  CloseHandle(h);
}
