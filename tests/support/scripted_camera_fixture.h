// A plug-in object opened on a scripted camera, serving the imaging CCD of a
// 16-bit camera, with nothing outstanding. The camera answers only from its
// script, and a read it has nothing for succeeds with no bytes.
#pragma once

#include <memory>
#include <vector>

#include "camera_driver.h"
#include "CCamAPIDll.h"
#include "clock.h"
#include "scripted_camera.h"
#include "sim_camera.h"
#include "test_access.h"
#include "world.h"
#include "world_fixture.h"
#include "transport_faults.h"

using cvtest::Bytes;
using cvtest::ScriptedCamera;

class ScriptedCameraTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    camera = std::make_shared<ScriptedCamera>();
    camera->setEmptyReadResult(cvworld::err::ok);
    cvworld::World::instance().publish(cvsim::kCameraDriverClass,
                                       cvsim::CameraDevicePath("0A30", 0), camera);
    object.reset(AllocObject());
    ASSERT_NE(object->FindCameras(), 0);
    ASSERT_NE(TA::OpenCamera(*object, 0), 0);
    TA::attachedGuider(*object) = 0;
    TA::imagerParams(*object).bytes[14] = 16;
    camera->clearLog();
  }
  void TearDown() override {
    object.reset();
    camera.reset();
    WorldTest::TearDown();
  }
  cvsim::Clock& clock() { return cvsim::Clock::instance(); }
  std::vector<Bytes> written() const { return camera->written(); }
  // The transport faults of the camera's path.
  cvworld::TransportFaults& transport() {
    return cvworld::World::instance().faults(cvsim::CameraDevicePath("0A30", 0));
  }

  std::shared_ptr<ScriptedCamera> camera;
  std::unique_ptr<CCamAPIDll> object;
};
