// The world's operation reports and planted faults, on a device that echoes:
// each write is kept and each read returns what is kept, at most as much as
// asked. The fault matrix relies on the global numbering and on what each
// kind of fault does to the device; the transport faults of one path are
// numbered per path and pass by the handles an unplugging killed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tick_clock.h"
#include "transport_faults.h"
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

// ---- Transport faults planted on one path ----

class TransportFaultTest : public OperationFaultTest {
 protected:
  void SetUp() override {
    OperationFaultTest::SetUp();
    other = std::make_shared<EchoDevice>();
    World::instance().publish(cvworld::kHidClass, "other", other);
  }
  uintptr_t Open(const char* path) {
    uint32_t error = 0;
    return World::instance().open(path, &error);
  }
  uint32_t Write(uintptr_t h, std::vector<uint8_t> bytes) {
    uint32_t done = 0;
    return World::instance().write(h, bytes.data(), static_cast<uint32_t>(bytes.size()), &done);
  }
  // The result and the bytes a read of `length` delivers.
  std::pair<uint32_t, std::vector<uint8_t>> Read(uintptr_t h, uint32_t length) {
    std::vector<uint8_t> data(length);
    uint32_t done = 0;
    const uint32_t error = World::instance().read(h, data.data(), length, &done);
    data.resize(done);
    return {error, data};
  }
  cvworld::TransportFaults& Echo() { return World::instance().faults("echo"); }
  std::shared_ptr<EchoDevice> other;
};

TEST_F(TransportFaultTest, NumberedPerPathFromWhenPlanted) {
  const uintptr_t a = Open("echo"), b = Open("other");
  Write(b, {9});  // another path's writes do not count
  Echo().failWrite(2, cvworld::err::accessDenied);
  EXPECT_EQ(Write(a, {1}), 0u);
  EXPECT_EQ(Write(b, {9}), 0u);
  EXPECT_EQ(Write(a, {2}), cvworld::err::accessDenied);
  EXPECT_EQ(device->writes, 1) << "a failed write never reaches the device";
  EXPECT_EQ(Write(a, {3}), 0u) << "taken once";
  EXPECT_EQ(device->kept, (std::vector<uint8_t>{1, 3}));

  Echo().failRead(1);
  const auto lost = Read(a, 1);
  EXPECT_EQ(lost.first, cvworld::err::genFailure);
  EXPECT_TRUE(lost.second.empty());
  EXPECT_EQ(device->kept, (std::vector<uint8_t>{3})) << "the failed transfer took its byte";

  Write(a, {4, 5, 6});
  Echo().shortenRead(1, 2);
  EXPECT_EQ(Read(a, 4).second, (std::vector<uint8_t>{3, 4}));
  EXPECT_EQ(Read(a, 4).second, (std::vector<uint8_t>{5, 6}));
}

TEST_F(TransportFaultTest, StandingFaultsAndClear) {
  const uintptr_t a = Open("echo");
  Echo().failWritesWhere([](const uint8_t* d, uint32_t n) { return n > 0 && d[0] == 7; });
  EXPECT_EQ(Write(a, {1}), 0u);
  EXPECT_EQ(Write(a, {7}), cvworld::err::genFailure);
  Echo().failAllReads(true, cvworld::err::semTimeout);
  EXPECT_EQ(Read(a, 1).first, cvworld::err::semTimeout);
  EXPECT_EQ(Read(a, 1).first, cvworld::err::semTimeout);
  Echo().failAllReads(false);
  Write(a, {1, 2, 3});
  Echo().shortenAllReads(true, 1);
  EXPECT_EQ(Read(a, 4).second.size(), 1u);
  EXPECT_EQ(Read(a, 4).second.size(), 1u);

  Echo().refuseOpen(cvworld::err::accessDenied);
  Echo().clear();
  EXPECT_EQ(Write(a, {7}), 0u);
  EXPECT_EQ(Read(a, 4).second, (std::vector<uint8_t>{3, 7}));
  uint32_t error = 0;
  EXPECT_EQ(World::instance().open("echo", &error), 0u) << "clear() keeps a refused open";
  EXPECT_EQ(error, cvworld::err::accessDenied);
  EXPECT_NE(Open("other"), 0u);
  Echo().refuseOpen(0);
  EXPECT_NE(Open("echo"), 0u);
}

// A silent device: the read waits the driver time-out on the clock and
// fails; writes still get through.
TEST_F(TransportFaultTest, SilentDeviceTimesOutOnTheClock) {
  cvworld::Clock& clock = cvworld::Clock::instance();
  clock.useVirtualTime(1000);
  const uintptr_t a = Open("echo");
  Echo().setSilent(true);
  EXPECT_EQ(Write(a, {1}), 0u);
  EXPECT_EQ(Read(a, 1).first, cvworld::err::semTimeout);
  EXPECT_EQ(clock.nowMs(), 6000u);
  Echo().setSilent(false);
  EXPECT_EQ(Read(a, 1).second, (std::vector<uint8_t>{1}));
}

// After an unplugging the old handles are dead: their transfers are counted
// but no planted fault decides them (the device answers for itself).
TEST_F(TransportFaultTest, DeadHandlesAreCountedButPassFaultsBy) {
  World& w = World::instance();
  const uintptr_t old = Open("echo");
  w.unplug("echo");
  w.replug("echo");
  Echo().failWrite(1);
  Echo().failWrite(3);
  EXPECT_EQ(Write(old, {1}), 0u);
  const uintptr_t fresh = Open("echo");
  EXPECT_EQ(Write(fresh, {2}), 0u) << "the second write";
  EXPECT_EQ(Write(fresh, {3}), cvworld::err::genFailure) << "the third";
}
