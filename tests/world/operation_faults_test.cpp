// The world's operation reports and planted faults, on a device that echoes:
// each write is kept and each read returns what is kept, at most as much as
// asked. The fault matrix relies on the numbering and on what each kind of
// fault does to the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "world.h"

namespace {

using cvworld::Operation;
using cvworld::OperationFault;
using cvworld::World;

class EchoDevice : public cvworld::Device {
 public:
  uint32_t write(uint32_t, const uint8_t* data, uint32_t length, uint32_t* done) override {
    ++writes;
    kept.insert(kept.end(), data, data + length);
    *done = length;
    return 0;
  }
  uint32_t read(uint32_t, uint8_t* data, uint32_t length, uint32_t* done) override {
    ++reads;
    const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(kept.size()));
    std::copy(kept.begin(), kept.begin() + n, data);
    kept.erase(kept.begin(), kept.begin() + n);
    *done = n;
    return 0;
  }
  int writes = 0, reads = 0;
  std::vector<uint8_t> kept;
};

class OperationFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::instance().reset();
    device = std::make_shared<EchoDevice>();
    World::instance().publish(cvworld::kHidClass, "echo", device);
    World::instance().setOperationObserver([this](const Operation& op) { ops.push_back(op); });
  }
  void TearDown() override { World::instance().reset(); }
  std::shared_ptr<EchoDevice> device;
  std::vector<Operation> ops;
};

TEST_F(OperationFaultTest, OperationsAreReportedInOrderAndNumbered) {
  World& w = World::instance();
  uint32_t error = 0, done = 0;
  const uint64_t base = w.operationCount();
  const uintptr_t h = w.open("echo", &error);
  ASSERT_NE(h, 0u);
  const uint8_t data[3] = {1, 2, 3};
  uint8_t back[3] = {};
  EXPECT_EQ(w.write(h, data, 3, &done), 0u);
  EXPECT_EQ(w.read(h, back, 3, &done), 0u);
  EXPECT_EQ(w.write(0xDEAD, data, 3, &done), cvworld::err::invalidHandle);  // not counted
  EXPECT_TRUE(w.close(h));
  ASSERT_EQ(ops.size(), 4u);
  const Operation::Kind kinds[] = {Operation::Open, Operation::Write, Operation::Read,
                                   Operation::Close};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ops[i].kind, kinds[i]);
    EXPECT_EQ(ops[i].index, base + i + 1);
    EXPECT_EQ(ops[i].handle, h);
    EXPECT_EQ(ops[i].path, "echo");
  }
  EXPECT_EQ(ops[3].kind, Operation::Close);
  EXPECT_EQ(ops[3].index, 0u) << "closes are not counted";
  EXPECT_EQ(ops[2].asked, 3u);
  EXPECT_EQ(ops[2].done, 3u);
  EXPECT_EQ(w.operationCount(), base + 3);
}

TEST_F(OperationFaultTest, EachKindOfFaultHitsOnlyItsOperation) {
  World& w = World::instance();
  uint32_t error = 0, done = 0;
  const uint8_t data[4] = {1, 2, 3, 4};
  uint8_t back[4] = {};

  // The open: refused, the device never sees it.
  w.injectFault(1, OperationFault{OperationFault::Fail, cvworld::err::accessDenied, 0});
  EXPECT_EQ(w.open("echo", &error), 0u);
  EXPECT_EQ(error, cvworld::err::accessDenied);
  EXPECT_TRUE(ops.back().injected);
  EXPECT_EQ(w.openHandleCount(), 0u);
  const uintptr_t h = w.open("echo", &error);
  ASSERT_NE(h, 0u);

  // A write: not handed to the device.
  w.injectFault(1, OperationFault{});
  EXPECT_EQ(w.write(h, data, 4, &done), cvworld::err::genFailure);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(device->writes, 0);

  // A read: the device delivers, the caller gets nothing.
  EXPECT_EQ(w.write(h, data, 4, &done), 0u);
  w.injectFault(1, OperationFault{});
  EXPECT_EQ(w.read(h, back, 4, &done), cvworld::err::genFailure);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(device->reads, 1);
  EXPECT_TRUE(device->kept.empty()) << "the failed transfer's data are gone";

  // A short read: at most maxBytes, the rest stays with the device. The
  // fault is planted two operations ahead; the write in between is not hit.
  w.injectFault(2, OperationFault{OperationFault::Shorten, 0, 1});
  EXPECT_EQ(w.write(h, data, 4, &done), 0u);
  EXPECT_EQ(w.read(h, back, 4, &done), 0u);
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(device->kept.size(), 3u);

  // Nothing else planted: operations go through.
  EXPECT_EQ(w.read(h, back, 4, &done), 0u);
  EXPECT_EQ(done, 3u);
  w.injectFault(5, OperationFault{});
  w.clearFaults();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(w.write(h, data, 1, &done), 0u);
  w.close(h);
}

}  // namespace
