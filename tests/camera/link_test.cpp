// Linking and unlinking: results and states, what is read from the camera,
// capabilities and scan type, the attached guider, the timed full read of an
// interlaced sensor, and the disconnect.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCamAPIDll.h"
#include "scripted_camera.h"
#include "sim_camera.h"
#include "test_access.h"
#include "world_fixture.h"

using Event = cvtest::ScriptedCamera::Event;
using cvtest::ScriptedCamera;
using cvtest::ScriptedSetup;

namespace {

// Picks the writes of one request (its code is the second byte).
std::function<bool(const uint8_t*, uint32_t)> WritesOf(int request) {
  return [request](const uint8_t* data, uint32_t n) { return n >= 2 && data[1] == request; };
}

const std::vector<uint8_t> kReset = {0x00, 0x06, 0, 0, 0, 0, 0, 0};
const std::vector<uint8_t> kModel = {0xC0, 0x0E, 0, 0, 0, 0, 0x02, 0};
const std::vector<uint8_t> kCcdParams = {0x40, 0x08, 0, 0, 0, 0, 0x11, 0};
const std::vector<uint8_t> kGuideParams = {0x40, 0x08, 0, 0, 1, 0, 0x11, 0};
const std::vector<uint8_t> kFirmware = {0xC0, 0xFF, 0, 0, 0, 0, 0, 0};
const std::vector<uint8_t> kCoolerOff = {0xC0, 0x1E, 0xDC, 0x0A, 0, 0, 0, 0};

class LinkTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    imager = std::make_unique<CCamAPIDll>();  // instance 0
    guider = std::make_unique<CCamAPIDll>();  // instance 1
  }
  void TearDown() override {
    imager->CCDisconnect(0);
    guider->CCDisconnect(0);
    g_readLockOwner.store(nullptr);
    WorldTest::TearDown();
  }
  static int Link(CCamAPIDll& o) {
    int address = 0, status = 0;
    enumZZCAM2 out = CorvaneKTCamera;
    return o.CCEstablishLink(NoLPTPort, address, CorvaneKTCamera, out, 0, status);
  }
  static ScriptedSetup Interlaced1392() {
    ScriptedSetup s;
    s.model = 72;
    s.width = 1392;
    s.height = 520;
    s.capabilities = 0x11;
    return s;
  }
  std::unique_ptr<CCamAPIDll> imager, guider;
};

TEST_F(LinkTest, ProgressiveCameraLinks) {
  ScriptedSetup spec;
  spec.model = 16;
  spec.capabilities = 0x31;
  spec.firmware = 0x01020304;
  auto cam = cvtest::PublishScripted(spec);
  TA::attachedGuider(*imager) = 1;  // the default: the first object is never a guider
  ASSERT_EQ(Link(*imager), 0);
  EXPECT_EQ(TA::attachedGuider(*imager), 0);
  EXPECT_EQ(g_sharedDevice, 0);
  EXPECT_EQ(TA::connected(*imager), 1);
  EXPECT_EQ(TA::slotState(*imager)[0], 3);
  EXPECT_EQ(TA::model(*imager), 16);
  EXPECT_EQ(TA::firmwareVersion(*imager), 0x01020304u);
  EXPECT_EQ(TA::progressive(*imager), 1);
  EXPECT_EQ(TA::fullFrameBytes(*imager), 640u * 480u * 2u);
  EXPECT_EQ(TA::hasGuidePort(*imager), 1);
  EXPECT_EQ(TA::hasCooler(*imager), 1);
  EXPECT_EQ(TA::hasShutter(*imager), 1);
  EXPECT_EQ(TA::hasGuideHead(*imager), 0);
  EXPECT_EQ(TA::fullReadMs(*imager), 0u) << "a progressive sensor is not timed";
  EXPECT_EQ(cam->written(), (std::vector<std::vector<uint8_t>>{kReset, kModel, kCcdParams,
                                                               kFirmware}));
  // Linked already: 0, and the camera hears nothing.
  cam->clearLog();
  EXPECT_EQ(Link(*imager), 0);
  EXPECT_TRUE(cam->written().empty());
}

TEST_F(LinkTest, CameraWithGuideHeadReadsItsParameters) {
  ScriptedSetup spec;
  spec.capabilities = 0x08;
  spec.guideWidth = 752;
  spec.guideHeight = 582;
  auto cam = cvtest::PublishScripted(spec);
  ASSERT_EQ(Link(*imager), 0);
  EXPECT_EQ(TA::hasGuideHead(*imager), 1);
  EXPECT_EQ(TA::guiderParams(*imager).width(), 752u);
  EXPECT_EQ(TA::hasCooler(*imager), 0);
  EXPECT_EQ(TA::hasShutter(*imager), 0);
  EXPECT_EQ(TA::hasGuidePort(*imager), 0);
  EXPECT_EQ(cam->written(), (std::vector<std::vector<uint8_t>>{kReset, kModel, kCcdParams,
                                                               kGuideParams, kFirmware}));
}

// The link's results and the states they leave, scenario by scenario.
TEST_F(LinkTest, ResultsAndStates) {
  struct Case {
    const char* name;
    bool publish;
    void (*arrange)(ScriptedCamera&);
    int failedRequest;  // writes of this request fail on the transport (-1: none)
    int result;
    int connected;
    bool deviceOpen;
    int slotState;
    int relinkResult;  // a second link without a disconnect
  } cases[] = {
      {"no camera", false, [](ScriptedCamera&) {}, -1, 203, 0, false, 0, 203},
      {"linked", true, [](ScriptedCamera&) {}, -1, 0, 1, true, 3, 0},
      {"parameters unanswered", true, [](ScriptedCamera& c) { c.muteParameters = true; }, -1, 203,
       0, false, 3, 203},
      {"parameter write fails", true, [](ScriptedCamera&) {}, kReqParameters, 203, 0, false, 3,
       203},
      // A model request that never gets through leaves model 0, which one
      // camera really reports: the link goes on with it.
      {"model request fails", true, [](ScriptedCamera&) {}, kReqModel, 0, 1, true, 3, 0},
      {"firmware fails silently", true, [](ScriptedCamera&) {}, kReqFirmware, 0, 1, true, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cvworld::World::instance().reset();
    imager = std::make_unique<CCamAPIDll>();
    std::shared_ptr<ScriptedCamera> cam;
    cvworld::TransportFaults& transport = cvtest::ScriptedTransport();
    if (c.publish) {
      cam = cvtest::PublishScripted(ScriptedSetup{});
      c.arrange(*cam);
      if (c.failedRequest >= 0) transport.failWritesWhere(WritesOf(c.failedRequest));
    }
    EXPECT_EQ(Link(*imager), c.result);
    EXPECT_EQ(TA::connected(*imager), c.connected);
    EXPECT_EQ(TA::device(*imager) != INVALID_HANDLE_VALUE, c.deviceOpen);
    EXPECT_EQ(TA::slotState(*imager)[0], c.slotState);
    if (cam) {
      EXPECT_EQ(cam->openConnections(), c.deviceOpen ? 1 : 0);
    }
    EXPECT_EQ(Link(*imager), c.relinkResult);
    EXPECT_EQ(imager->CCDisconnect(0), 1);
    EXPECT_EQ(TA::connected(*imager), 0);
    EXPECT_EQ(TA::device(*imager), INVALID_HANDLE_VALUE);
    if (cam) {
      EXPECT_EQ(cam->openConnections(), 0);
    }
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(TA::slotState(*imager)[k], 0);
      EXPECT_EQ(TA::slotProductIndex(*imager)[k], 0);
      EXPECT_EQ(TA::slotModelCode(*imager)[k], 0);
      EXPECT_STREQ(TA::slotPath(*imager, k), "");
    }
    if (cam && c.result == 203) {
      // After the disconnect the slots are forgotten: the next link discovers
      // the camera again and, now that it answers, links.
      cam->muteParameters = false;
      transport.failWritesWhere(nullptr);
      EXPECT_EQ(Link(*imager), 0);
      imager->CCDisconnect(0);
    }
  }
}

TEST_F(LinkTest, GuideHeadUnansweredOnProgressiveSensor) {
  ScriptedSetup spec;
  spec.capabilities = 0x08;
  auto cam = cvtest::PublishScripted(spec);
  cam->muteGuideParameters = true;
  EXPECT_EQ(Link(*imager), 203);
  EXPECT_EQ(TA::connected(*imager), 1) << "linked all the same";
  EXPECT_EQ(TA::hasGuideHead(*imager), 0);
  EXPECT_EQ(Link(*imager), 0);
}

// A parameter reply counts when it reached the bits per pixel (byte 14):
// width, height and sample size are what every size is computed from. A
// reply that stops after them links, with the missing capability byte read
// as zero (no guide port, cooler, shutter or guide head).
TEST_F(LinkTest, ShortParameterReplies) {
  struct Case {
    const char* name;
    size_t ccdBytes, guideBytes;
    int result;
    int connected;
    int hasGuideHead;
    int hasCooler;
  } cases[] = {
      {"whole replies", 17, 17, 0, 1, 1, 1},
      {"no capability byte", 16, 17, 0, 1, 0, 0},
      {"up to the bits per pixel", 15, 17, 0, 1, 0, 0},
      {"no bits per pixel", 14, 17, 203, 0, 0, 0},
      {"no height", 7, 17, 203, 0, 0, 0},
      {"no width", 2, 17, 203, 0, 0, 0},
      {"guide head up to its bits per pixel", 17, 15, 0, 1, 1, 1},
      {"guide head without bits per pixel", 17, 14, 203, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cvworld::World::instance().reset();
    imager = std::make_unique<CCamAPIDll>();
    ScriptedSetup spec;
    spec.capabilities = 0x18;  // guide head, cooler
    spec.guideWidth = 320;
    spec.guideHeight = 240;
    auto cam = cvtest::PublishScripted(spec);
    cam->parameterReplyBytes = c.ccdBytes;
    cam->guideParameterReplyBytes = c.guideBytes;
    EXPECT_EQ(Link(*imager), c.result);
    EXPECT_EQ(TA::connected(*imager), c.connected);
    EXPECT_EQ(TA::hasGuideHead(*imager), c.hasGuideHead);
    EXPECT_EQ(TA::hasCooler(*imager), c.hasCooler);
    if (c.connected) {
      EXPECT_EQ(TA::fullFrameBytes(*imager), 640u * 480u * 2u);
    }
    imager->CCDisconnect(0);
  }
}

TEST_F(LinkTest, ScanTypeByModelCode) {
  const struct {
    int model;
    int progressive;
  } cases[] = {{132, 0}, {89, 1}, {86, 1}, {87, 1}, {88, 1}, {70, 0}, {69, 0}, {73, 0},
               {90, 0},  {199, 0}, {200, 0}, {16, 1}, {182, 1}, {39, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    cvworld::World::instance().reset();
    imager = std::make_unique<CCamAPIDll>();
    ScriptedSetup spec;
    spec.model = c.model;
    auto cam = cvtest::PublishScripted(spec);
    cam->msPerByte = 0.001;
    EXPECT_EQ(Link(*imager), 0);
    EXPECT_EQ(TA::progressive(*imager), c.progressive);
    imager->CCDisconnect(0);
  }
  // Model 0 (a camera of the table reports it) links as a progressive
  // sensor after the model was asked for a second time.
  cvworld::World::instance().reset();
  imager = std::make_unique<CCamAPIDll>();
  ScriptedSetup spec;
  spec.model = 0;
  auto cam = cvtest::PublishScripted(spec);
  EXPECT_EQ(Link(*imager), 0);
  EXPECT_EQ(TA::connected(*imager), 1);
  EXPECT_EQ(TA::model(*imager), 0);
  EXPECT_EQ(TA::progressive(*imager), 1);
  int modelRequests = 0;
  for (const auto& w : cam->written()) modelRequests += w.size() >= 2 && w[1] == kReqModel;
  EXPECT_EQ(modelRequests, 2);
  imager->CCDisconnect(0);
}

TEST_F(LinkTest, InterlacedSensorIsTimed) {
  auto cam = cvtest::PublishScripted(Interlaced1392());
  cam->msPerByte = 180.5 / 1447680.0;  // one full read: 180 ms of virtual time
  ASSERT_EQ(Link(*imager), 0);
  EXPECT_EQ(TA::progressive(*imager), 0);
  EXPECT_EQ(TA::fullFrameBytes(*imager), 1447680u);
  EXPECT_EQ(TA::fullReadMs(*imager), 180u);
  EXPECT_DOUBLE_EQ(TA::msPerByte(*imager), 180.0 / 1447680.0);
  EXPECT_EQ(TA::readInProgress(*imager), 0) << "the timing read is over";
  EXPECT_EQ(g_readLock.load(), 0);
  // The timing request: field 2 of the whole sensor, mode 2, bins 1 x 1.
  const std::vector<uint8_t> request = {0x40, 0x03, 0x02, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x70, 0x05, 0x08, 0x02, 0x01, 0x01};
  auto w = cam->written();
  ASSERT_EQ(w.size(), 5u);
  EXPECT_EQ(w[4], request);
  auto ev = cam->events();
  ASSERT_EQ(ev.back().kind, Event::DataReadEnd);
  EXPECT_EQ(ev.back().length, 1447680u) << "the whole field in one read";
}

TEST_F(LinkTest, TimingReadFailures) {
  struct Case {
    const char* name;
    double msPerByte;
    bool failRead;
    uint8_t bits;
    int result;
    bool requestSent;
  } cases[] = {
      {"no time passes", 0.0, false, 16, 206, true},
      {"the read fails", 0.001, true, 16, 203, true},
      {"fewer than 8 bits per pixel: nothing to time", 0.001, false, 7, 206, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cvworld::World::instance().reset();
    imager = std::make_unique<CCamAPIDll>();
    ScriptedSetup spec = Interlaced1392();
    spec.bitsPerPixel = c.bits;
    auto cam = cvtest::PublishScripted(spec);
    cam->msPerByte = c.msPerByte;
    if (c.failRead) {
      // The timing read's data are transferred and then lost.
      cvworld::TransportFaults& transport = cvtest::ScriptedTransport();
      cam->onWrite([&transport](const cvtest::Bytes& b) {
        if (b.size() >= 2 && (b[1] == kReqReadNow || b[1] == kReqDelayedRead))
          transport.failRead(1);
      });
    }
    TA::msPerByte(*imager) = 0.25;
    TA::fullReadMs(*imager) = 180;  // an earlier link's
    EXPECT_EQ(Link(*imager), c.result);
    EXPECT_EQ(TA::connected(*imager), 1);
    if (c.result == 206) {
      EXPECT_EQ(TA::msPerByte(*imager), 0.25) << "unchanged";
      // No earlier read time may choose modes or time reads for this camera.
      EXPECT_EQ(TA::fullReadMs(*imager), 0u);
    }
    EXPECT_EQ(cam->written().size(), c.requestSent ? 5u : 4u);
    EXPECT_EQ(g_readLock.load(), 0);
    EXPECT_EQ(Link(*imager), 0) << "linked, whatever the timing said";
    imager->CCDisconnect(0);
  }
}

// The other object may link while the timing read runs and so turn
// g_sharedDevice on or off under it: the read releases exactly what its own
// request took.
TEST_F(LinkTest, TimingReadReleasesOnlyItsOwnReadLock) {
  CCamAPIDll other;
  auto cam = cvtest::PublishScripted(Interlaced1392());
  cam->msPerByte = 0.001;

  // Sharing turned on during the read, with the other object's read out.
  cvsim::Clock::instance().setTickHook([&](uint64_t) {
    if (!g_sharedDevice) {
      g_sharedDevice = 1;
      TakeReadLockFor(&other);
    }
  });
  EXPECT_EQ(Link(*imager), 0);
  cvsim::Clock::instance().setTickHook(nullptr);
  EXPECT_EQ(g_readLock.load(), 1) << "the other object's lock is left alone";
  EXPECT_EQ(g_readLockOwner.load(), &other);
  ReleaseReadLockHeldBy(&other);
  imager->CCDisconnect(0);

  // Sharing turned on before the request and off during the read.
  cam->onWrite([&](const cvtest::Bytes& w) {
    if (w.size() >= 2 && w[1] == kReqFirmware) g_sharedDevice = 1;
  });
  cvsim::Clock::instance().setTickHook([&](uint64_t) { g_sharedDevice = 0; });
  EXPECT_EQ(Link(*imager), 0);
  cvsim::Clock::instance().setTickHook(nullptr);
  cam->onWrite(nullptr);
  EXPECT_EQ(g_readLock.load(), 0) << "its own lock is never left held";
}

TEST_F(LinkTest, AttachedGuiderOpensTheImagersSlot) {
  ScriptedSetup spec;
  spec.model = 16;
  spec.capabilities = 0x39;  // guide port, guide head, cooler, shutter
  spec.guideWidth = 752;
  spec.guideHeight = 582;
  cvtest::PublishScripted(ScriptedSetup{}, "0a30", 0);
  cvtest::PublishScripted(ScriptedSetup{}, "0a30", 1);
  auto cam = cvtest::PublishScripted(spec, "0a30", 2);
  g_imagerSlot = 2;
  ASSERT_EQ(TA::instanceIndex(*guider), 1);
  ASSERT_EQ(TA::attachedGuider(*guider), 1);
  EXPECT_EQ(Link(*guider), 0);
  EXPECT_EQ(TA::selectedSlot(*guider), 2);
  EXPECT_EQ(TA::slotState(*guider)[2], 3);
  EXPECT_EQ(g_sharedDevice, 1);
  EXPECT_EQ(TA::attachedGuider(*guider), 1);
  EXPECT_EQ(TA::hasGuideHead(*guider), 1);
  EXPECT_EQ(TA::hasGuidePort(*guider), 1);
  EXPECT_EQ(TA::hasCooler(*guider), 0);
  EXPECT_EQ(TA::hasShutter(*guider), 0);
  EXPECT_EQ(TA::progressive(*guider), 1);
  EXPECT_EQ(TA::fullFrameBytes(*guider), 752u * 582u * 2u);
  EXPECT_EQ(cam->written(), (std::vector<std::vector<uint8_t>>{kReset, kModel, kCcdParams,
                                                               kGuideParams, kFirmware}));
  // Any link call of the imager rewrites the flag.
  EXPECT_EQ(Link(*imager), 0);
  EXPECT_EQ(g_sharedDevice, 0);
  EXPECT_EQ(Link(*guider), 0);
  EXPECT_EQ(g_sharedDevice, 1);
}

TEST_F(LinkTest, GuiderWithOwnCameraIsNotAttached) {
  cvtest::PublishScripted(ScriptedSetup{}, "0a30", 0);
  TA::attachedGuider(*guider) = 0;  // the guider dialog chose a camera of its own
  TA::selectedSlot(*guider) = 0;
  g_imagerSlot = 3;
  EXPECT_EQ(Link(*guider), 0);
  EXPECT_EQ(g_sharedDevice, 0);
  EXPECT_EQ(TA::hasCooler(*guider), 1);
}

TEST_F(LinkTest, DisconnectSwitchesTheCoolerOffWhenAllowed) {
  struct Case {
    const char* name;
    int switchOff;
    int hasCooler;
    int readInProgress;
    int delayedPending;
    bool coolerSent;
  } cases[] = {
      {"asked, cooler, idle", 1, 1, 0, 0, true},  {"not asked", 0, 1, 0, 0, false},
      {"no cooler", 1, 0, 0, 0, false},           {"read outstanding", 1, 1, 1, 0, false},
      {"delayed read pending", 1, 1, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cvworld::World::instance().reset();
    imager = std::make_unique<CCamAPIDll>();
    auto cam = cvtest::PublishScripted(ScriptedSetup{});
    ASSERT_EQ(Link(*imager), 0);
    TA::hasCooler(*imager) = c.hasCooler;
    TA::readInProgress(*imager) = c.readInProgress;
    TA::delayedReadPending(*imager) = c.delayedPending;
    cam->clearLog();
    EXPECT_EQ(imager->CCDisconnect(c.switchOff), 1);
    auto ev = cam->events();
    if (c.coolerSent) {
      ASSERT_EQ(ev.size(), 2u);
      EXPECT_EQ(ev[0].bytes, kCoolerOff);
      EXPECT_EQ(ev[1].kind, Event::ReplyRead);
      EXPECT_EQ(ev[1].length, 3u);
    } else {
      EXPECT_TRUE(ev.empty());
    }
    EXPECT_EQ(cam->openConnections(), 0);
    EXPECT_EQ(TA::device(*imager), INVALID_HANDLE_VALUE);
    EXPECT_EQ(TA::hasCooler(*imager), c.hasCooler) << "capabilities are kept";
  }
}

TEST_F(LinkTest, DisconnectWithoutLinkAndTwice) {
  EXPECT_EQ(imager->CCDisconnect(1), 1);
  EXPECT_EQ(imager->CCDisconnect(1), 1);
  EXPECT_EQ(TA::slotProductIndex(*imager)[0], 0);
}

TEST_F(LinkTest, DisconnectGivesBackAReadLockItHolds) {
  auto cam = cvtest::PublishScripted(ScriptedSetup{});
  ASSERT_EQ(Link(*imager), 0);
  g_sharedDevice = 1;
  CCamAPIDll::Exposure e;
  TA::RequestReadNow(*imager, e);  // data never read
  EXPECT_EQ(g_readLock.load(), 1);
  imager->CCDisconnect(0);
  EXPECT_EQ(g_readLock.load(), 0);
  // A lock held by the other object stays.
  CCamAPIDll other;
  TakeReadLockFor(&other);
  imager->CCDisconnect(0);
  EXPECT_EQ(g_readLock.load(), 1);
  ReleaseReadLockHeldBy(&other);
  g_sharedDevice = 0;
}

// Against the simulated camera: an interlaced model links, its full field is
// timed by the simulator's transfer, and the timing request is on its log.
TEST_F(LinkTest, SimulatedInterlacedCameraLinksAndIsTimed) {
  auto cam = cvsim::AttachCamera("0C12");  // model 132, 752 x 290 per field
  ASSERT_EQ(Link(*imager), 0);
  EXPECT_EQ(TA::model(*imager), 132);
  EXPECT_EQ(TA::progressive(*imager), 0);
  EXPECT_EQ(TA::fullFrameBytes(*imager), 752u * 290u * 2u);
  EXPECT_GT(TA::fullReadMs(*imager), 0u);
  EXPECT_DOUBLE_EQ(TA::msPerByte(*imager),
                   static_cast<double>(TA::fullReadMs(*imager)) / (752.0 * 290.0 * 2.0));
  EXPECT_EQ(g_readLock.load(), 0);
  auto w = cam->writes();
  ASSERT_FALSE(w.empty());
  const std::vector<uint8_t> request = {0x40, 0x03, 0x02, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0xF0, 0x02, 0x22, 0x01, 0x01, 0x01};
  EXPECT_EQ(w.back().bytes, request);
}

}  // namespace
