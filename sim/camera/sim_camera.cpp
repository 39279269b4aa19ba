// The camera as the world and tests see it: settings, logs, and the
// life of its handles. The command table is in camera_requests.cpp, the
// queue and the pipe in camera_transport.cpp.
#include "sim_camera.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "camera_driver.h"
#include "clock.h"

namespace cvsim {

SimCamera::SimCamera(const SensorSpec& spec)
    : spec_(spec), sky_(spec), light_((spec.capabilities & 0x20) != 0) {
  const uint64_t now = Clock::instance().nowMs();
  // Every field of both sensors begins integrating when the camera is made.
  for (auto& s : fieldStart_) s[0] = s[1] = now;
}

std::vector<LoggedWrite> SimCamera::writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A copy is returned, so callers can use it after the lock is released.
  return writes_;
}

std::vector<LoggedWrite> SimCamera::writes(uint32_t connection) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<LoggedWrite> out;
  for (auto& w : writes_)
    if (w.connection == connection) out.push_back(w);
  return out;
}

std::vector<LoggedRead> SimCamera::reads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return reads_;
}

std::vector<Readout> SimCamera::readouts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return readouts_;
}

void SimCamera::clearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  writes_.clear();
  reads_.clear();
  readouts_.clear();
}

std::vector<uint32_t> SimCamera::connections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return connectionOrder_;
}

void SimCamera::setTransferRate(double bytesPerSecond) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A rate of zero or less is ignored and the previous rate stays.
  if (bytesPerSecond > 0) bytesPerSecond_ = bytesPerSecond;
}

void SimCamera::setDriverTimeout(uint32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  timeoutMs_ = ms;
}

void SimCamera::setGuideRate(double pixelsPerSecond) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The current time is passed so the shift built up so far is kept and only later motion uses the
  // new rate.
  light_.setGuideRate(Clock::instance().nowMs(), pixelsPerSecond);
}

void SimCamera::setTestPattern(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  testPattern_ = on;
}

void SimCamera::setNoise(const NoiseModel& noise) {
  std::lock_guard<std::mutex> lock(mutex_);
  noise_ = noise;
}

NoiseModel SimCamera::noise() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return noise_;
}

void SimCamera::setSky(const SkyParams& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  sky_.setSky(params);
}

void SimCamera::setScene(std::shared_ptr<const Scene> imaging, std::shared_ptr<const Scene> guide) {
  std::lock_guard<std::mutex> lock(mutex_);
  sky_.setScene(std::move(imaging), std::move(guide));
}

uint8_t SimCamera::relayMask() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return light_.relayMask();
}

bool SimCamera::shutterOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return light_.shutterOpen();
}

size_t SimCamera::queuedReadouts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

void SimCamera::skyShift(uint64_t ms, double* dx, double* dy) const {
  std::lock_guard<std::mutex> lock(mutex_);
  light_.shift(ms, dx, dy);
}

std::vector<uint8_t> SimCamera::predict(const ReadRequest& request, const FieldWindows& windows,
                                        uint64_t readIndex) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // render expects mutex_ held, so the lock is taken here.
  return render(request, windows, readIndex);
}

uint32_t SimCamera::open(uint32_t connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Opens are refused while unplugged.
  if (unplugged_) return cvworld::err::fileNotFound;
  // Reopening a connection number gives it a fresh state; connectionOrder_ records the number
  // again.
  connections_[connection] = Connection{};
  connectionOrder_.push_back(connection);
  return cvworld::err::ok;
}

// A closed handle's unread reply and the data of its requests are dropped.
void SimCamera::close(uint32_t connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(connection);
  // The handle's queued jobs go with it; other handles' jobs stay in the queue.
  dropJobsOf(connection);
}

void SimCamera::setUnplugged(bool unplugged) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the change from plugged to unplugged loses power; nothing clears dead on replug, so the
  // old handles stay dead.
  if (unplugged && !unplugged_) {
    for (auto& c : connections_) c.second.dead = true;
    powerLoss();
  }
  unplugged_ = unplugged;
}

void SimCamera::powerLoss() {
  const uint64_t now = Clock::instance().nowMs();
  // Queued data and unread replies go, but the logs are kept.
  queue_.clear();
  for (auto& c : connections_) {
    c.second.hasReply = false;
    c.second.reply.clear();
  }
  // Lost charge means every field starts integrating afresh at power loss.
  for (auto& s : fieldStart_) s[0] = s[1] = now;
  light_.powerLoss(now);
}

std::string CameraDevicePath(const std::string& productKey, int instance) {
  return cvcam::DriverDevicePath(productKey, instance);
}

std::shared_ptr<SimCamera> AttachCamera(const SensorSpec& spec, int instance) {
  auto camera = std::make_shared<SimCamera>(spec);
  // The camera is published under the driver's interface class, with a path built from its product
  // key and instance.
  cvworld::World::instance().publish(kCameraDriverClass,
                                     CameraDevicePath(spec.productKey, instance), camera);
  return camera;
}

std::shared_ptr<SimCamera> AttachCamera(const std::string& productKey, int instance) {
  const SensorSpec* spec = FindSensor(productKey);
  if (spec != nullptr) return AttachCamera(*spec, instance);
  // A product the catalogue does not know: a plain progressive camera.
  SensorSpec custom;
  custom.productKey = productKey;
  custom.name = "Unknown";
  custom.width = 640;
  custom.height = 480;
  return AttachCamera(custom, instance);
}

}  // namespace cvsim
