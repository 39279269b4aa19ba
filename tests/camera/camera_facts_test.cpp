// The cameras' device facts shared by the plug-in, the simulated camera and
// the host: the scan-type rule and the driver's device paths.
#include <gtest/gtest.h>

#include "camera_facts.h"

namespace {

TEST(CameraFacts, ScanTypeFollowsTheModelCode) {
  struct Case {
    int model;
    bool interlaced;
  } cases[] = {
      {0, false},   {5, false},   {16, false},  {63, false},   // no 0x40 bit
      {64, true},   {69, true},   {73, true},   {85, true},    // the bit set
      {86, false},  {87, false},  {88, false},  {89, false},   // the progressive family
      {90, true},   {127, true},  {128, false}, {131, false},  // 90 outside the family
      {132, true},  {133, false}, {199, true},  {200, true},   // 132 without the bit
  };
  for (const Case& c : cases)
    EXPECT_EQ(cvcam::IsInterlacedModel(c.model), c.interlaced) << "model " << c.model;
}

TEST(CameraFacts, DevicePathCarriesVendorProductInstanceAndClassInLowerCase) {
  EXPECT_EQ(cvcam::DriverDevicePath("0A30", 1),
            "\\\\?\\usb#vid_5a31&pid_0a30#cv0001#{3f1a9c27-5b04-4e8d-a2c6-7d19e0b4f3a8}");
  EXPECT_EQ(cvcam::DriverDevicePath("0c53", 12),
            "\\\\?\\usb#vid_5a31&pid_0c53#cv0012#{3f1a9c27-5b04-4e8d-a2c6-7d19e0b4f3a8}");
}

}  // namespace
