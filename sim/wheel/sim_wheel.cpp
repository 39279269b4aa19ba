/*
 * Simulates a HID wheel device that is published to the device world. A 3-byte output report can
 * start a move or a reinitialisation, and each accepted write queues a 4-byte answer for its
 * connection, which reads pop after a simulated delay. No thread steps the motion. Position is
 * worked out on demand from the origin, direction, step count and move start, measured against the
 * shared clock. One mutex guards all state, and clock waits happen after it is released. Every
 * write and read, failed or not, is appended to a log that the query methods filter.
 * PlainHidDevice is a HID device with no wheel behaviour.
 */
#include "sim_wheel.h"

#include <algorithm>
#include <cstdio>

#include "clock.h"

namespace cvsim {

namespace {
// OS error codes, as the system defines them.
constexpr uint32_t kInvalidParameter = 87;
constexpr uint32_t kSemTimeout = 121;
constexpr uint32_t kDeviceNotConnected = 1167;
// Input reports a handle buffers before the oldest is dropped, as the HID
// driver's ring buffer does.
constexpr size_t kAnswerQueue = 32;

uint64_t Now() { return Clock::instance().nowMs(); }
}  // namespace

SimWheel::SimWheel(const WheelConfig& config) : config_(config) {
  // Positions are kept within 1..127, because StartMove reads the goal from the low seven bits of
  // the target byte.
  if (config_.positions < 1) config_.positions = 1;
  if (config_.positions > 127) config_.positions = 127;
  origin_ = std::clamp(config_.startPosition, 1, config_.positions);
  hasCount_ = config_.countAtPowerUp;
}

int SimWheel::PositionAt(uint64_t now) const {
  // The wheel sits at its origin while reinitialising, when no move is pending, or before the
  // move's start.
  if (now < reinitUntil_ || steps_ == 0 || now < motionStart_) return origin_;
  // The wheel advances one position per slotMs, capped at steps_. A zero slotMs completes a move
  // at once.
  uint64_t k = config_.slotMs ? (now - motionStart_) / config_.slotMs : uint64_t(steps_);
  k = std::min<uint64_t>(k, static_cast<uint64_t>(steps_));
  int n = config_.positions;
  // Wraps 1-based positions. For example, with 5 positions, origin 2, dir -1 and k 3: ((1 - 3) % 5
  // + 5) % 5 + 1 = 4, that is 2 → 1 → 5 → 4.
  return ((origin_ - 1 + dir_ * static_cast<int>(k)) % n + n) % n + 1;
}

int SimWheel::CountAt(uint64_t now) const {
  // A planted reportedCount overrides everything and is cut to one byte.
  if (faults_.reportedCount >= 0) return faults_.reportedCount & 0xFF;
  if (!hasCount_ || now < reinitUntil_) return 0;
  // Once the count is known, it reports the number of positions. Before countAtPowerUp or a
  // reinit, and during a reinit, it reports zero.
  return config_.positions;
}

// Makes the wheel's present position its new origin, ending a finished move
// or stopping one in progress at the position it has reached.
void SimWheel::Settle(uint64_t now) {
  // During reinitialisation the origin stays at 1 and nothing moves.
  if (now < reinitUntil_) return;
  origin_ = PositionAt(now);
  steps_ = 0;
  motionStart_ = now;
}

void SimWheel::StartMove(uint8_t targetByte, uint64_t now) {
  int goal = targetByte & 0x7F;
  int n = config_.positions;
  // An out-of-range goal, a stuck wheel or a reinit in progress makes the request a no-op.
  if (goal < 1 || goal > n || faults_.stuck || now < reinitUntil_) return;
  // Settling first makes the new move start from wherever a move in progress has reached.
  Settle(now);
  int forward = (goal - origin_ + n) % n;
  // With the top bit set, the wheel runs backward when forward travel exceeds half the wheel. For
  // example, with 8 positions, origin 1 and goal 7, forward is 6 > 4, so it takes 2 steps back.
  if ((targetByte & 0x80) && forward > n / 2) {
    dir_ = -1;
    steps_ = n - forward;
  } else {
    dir_ = 1;
    steps_ = forward;
  }
  motionStart_ = now;
}

uint32_t SimWheel::open(uint32_t connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (unplugged_) return kDeviceNotConnected;
  open_.insert(connection);
  return 0;
}

void SimWheel::close(uint32_t connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_.erase(connection);
  dead_.erase(connection);
  answers_.erase(connection);
}

uint32_t SimWheel::write(uint32_t connection, const uint8_t* data, uint32_t length,
                         uint32_t* done) {
  *done = 0;
  uint64_t start = Now();
  uint32_t error = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    WheelReport entry;
    entry.direction = WheelReport::Out;
    entry.tick = start;
    entry.connection = connection;
    if (data) entry.bytes.assign(data, data + length);
    // The log entry keeps the bytes even when the write is refused.
    if (unplugged_ || dead_.count(connection)) {
      error = kDeviceNotConnected;
    } else if (length != 3 || data == nullptr) {
      // The output report is 3 bytes long; the driver refuses other sizes.
      error = kInvalidParameter;
    } else {
      // The action is bytes 1 and 2 read big-endian; byte 0 is not examined.
      uint16_t action = static_cast<uint16_t>((data[1] << 8) | data[2]);
      // The answer shows the wheel as the request found it.
      std::vector<uint8_t> answer = {0, static_cast<uint8_t>(PositionAt(start)),
                                     static_cast<uint8_t>(CountAt(start)), 0};
      // Action 0x0001 stops or ends any motion, sets the origin to 1, marks the count known and
      // keeps the wheel busy for reinitMs.
      if (action == 0x0001) {
        Settle(start);
        origin_ = 1;
        hasCount_ = true;
        reinitUntil_ = start + config_.reinitMs;
        // If start + reinitMs wraps around, the deadline is set to the maximum, so the reinit
        // cannot end early.
        if (reinitUntil_ < start) reinitUntil_ = UINT64_MAX;
      } else if (data[2] == 0 && data[1] != 0) {
        StartMove(data[1], start);
      }
      auto& queue = answers_[connection];
      queue.push_back(answer);
      while (queue.size() > kAnswerQueue) queue.pop_front();
      *done = 3;
    }
    entry.error = error;
    log_.push_back(entry);
  }
  // The write's delay is waited out after the lock is released, so other calls are not blocked
  // while the clock advances.
  if (error == 0 && config_.writeMs) Clock::instance().waitUntil(start + config_.writeMs);
  return error;
}

// The transport failed the write: the wheel never sees the report.
uint32_t SimWheel::failedWrite(uint32_t connection, const uint8_t* data, uint32_t length,
                               uint32_t error) {
  // Logs the write with the transport's error without touching wheel state or the answer queue.
  std::lock_guard<std::mutex> lock(mutex_);
  WheelReport entry;
  entry.direction = WheelReport::Out;
  entry.tick = Now();
  entry.connection = connection;
  if (data) entry.bytes.assign(data, data + length);
  entry.error = error;
  log_.push_back(entry);
  return error;
}

uint32_t SimWheel::transfer(uint32_t connection, uint8_t* data, uint32_t length,
                            const cvworld::ReadFault& fault, uint32_t* done) {
  *done = 0;
  uint64_t start = Now();
  uint32_t error = 0;
  uint64_t until = start;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    WheelReport entry;
    entry.direction = WheelReport::In;
    entry.tick = start;
    entry.connection = connection;
    auto it = answers_.find(connection);
    // A silent wheel: what it would have answered never arrives.
    if (fault.silent && it != answers_.end()) it->second.clear();
    if (unplugged_ || dead_.count(connection)) {
      error = kDeviceNotConnected;
    } else if (it == answers_.end() || it->second.empty()) {
      error = kSemTimeout;
      // With nothing queued, the read fails with a timeout after readTimeoutMs.
      until = start + config_.readTimeoutMs;
    } else {
      std::vector<uint8_t> answer = it->second.front();
      it->second.pop_front();
      until = start + config_.readMs;
      if (fault.fail) {
        // A planted failure still consumes the answer and still takes readMs.
        error = fault.error;
      } else {
        // The read delivers at most 4 bytes, and no more than the caller's length or the fault's
        // limit.
        uint32_t n = std::min<uint32_t>({4, length, fault.limit});
        if (data == nullptr) n = 0;
        // With null data n is 0, so nothing is copied.
        std::copy(answer.begin(), answer.begin() + n, data);
        entry.bytes.assign(answer.begin(), answer.begin() + n);
        *done = n;
      }
    }
    entry.error = error;
    log_.push_back(entry);
  }
  if (until > start) Clock::instance().waitUntil(until);
  return error;
}

bool SimWheel::hidAttributes(uint16_t* vendor, uint16_t* product, uint16_t* version) {
  *vendor = config_.vendor;
  *product = config_.product;
  *version = config_.version;
  return true;
}

void SimWheel::setUnplugged(bool unplugged) {
  std::lock_guard<std::mutex> lock(mutex_);
  unplugged_ = unplugged;
  if (unplugged) {
    // Handles of the old plug-in session never work again.
    dead_.insert(open_.begin(), open_.end());
    answers_.clear();
  }
}

void SimWheel::setFaults(const WheelFaults& faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = faults;
}

WheelFaults SimWheel::faults() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_;
}

int SimWheel::position() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return PositionAt(Now());
}

bool SimWheel::moving() const {
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t now = Now();
  // A reinit counts as motion. With a zero slotMs, a move completes at once and is never reported
  // as moving.
  if (now < reinitUntil_) return true;
  if (steps_ == 0 || config_.slotMs == 0) return false;
  return now < motionStart_ || (now - motionStart_) / config_.slotMs < uint64_t(steps_);
}

int SimWheel::reportedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return CountAt(Now());
}

int SimWheel::openConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(open_.size());
}

std::vector<WheelReport> SimWheel::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::vector<WheelReport> SimWheel::outputs() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<WheelReport> out;
  for (const auto& r : log_)
    if (r.direction == WheelReport::Out) out.push_back(r);
  return out;
}

std::vector<WheelReport> SimWheel::statusQueries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<WheelReport> out;
  for (const auto& r : log_)
    if (r.direction == WheelReport::Out && r.bytes == std::vector<uint8_t>{0, 0, 0})
      out.push_back(r);
  return out;
}

void SimWheel::clearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

std::string HidDevicePath(uint16_t vendor, uint16_t product, int instance) {
  char path[160];
  // Vendor and product are formatted as four lowercase hex digits and the instance as four decimal
  // digits.
  std::snprintf(path, sizeof path,
                "\\\\?\\hid#vid_%04x&pid_%04x#7&2b4c91e&0&%04d#"
                "{4d1e55b2-f16f-11cf-88cb-001111000030}",
                vendor, product, instance);
  return path;
}

std::shared_ptr<SimWheel> AttachWheel(const WheelConfig& config, int instance) {
  auto wheel = std::make_shared<SimWheel>(config);
  // The device is published under its path in the HID class, so it can be found by that path.
  cvworld::World::instance().publish(cvworld::kHidClass,
                                     HidDevicePath(config.vendor, config.product, instance), wheel);
  return wheel;
}

uint32_t PlainHidDevice::write(uint32_t, const uint8_t*, uint32_t length, uint32_t* done) {
  // Accepts every write in full and only counts it.
  ++writes_;
  *done = length;
  return 0;
}

uint32_t PlainHidDevice::read(uint32_t, uint8_t*, uint32_t, uint32_t* done) {
  *done = 0;
  // Never answers, so every read times out.
  return kSemTimeout;
}

bool PlainHidDevice::hidAttributes(uint16_t* vendor, uint16_t* product, uint16_t* version) {
  // With hasAttributes false, the query fails and the outputs are not written.
  if (!hasAttributes_) return false;
  *vendor = vendor_;
  *product = product_;
  *version = 0x0001;
  return true;
}

std::shared_ptr<PlainHidDevice> AttachPlainHid(uint16_t vendor, uint16_t product, int instance,
                                               bool hasAttributes, uint32_t openError) {
  auto device = std::make_shared<PlainHidDevice>(vendor, product, hasAttributes, openError);
  cvworld::World::instance().publish(cvworld::kHidClass, HidDevicePath(vendor, product, instance),
                                     device);
  return device;
}

}  // namespace cvsim
