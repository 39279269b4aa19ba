#include "sim_camera.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera_driver.h"
#include "clock.h"

namespace cvsim {

// ---------------------------------------------------------------------------
// Rendering a readout

std::vector<uint8_t> SimCamera::render(const ReadRequest& request, const FieldWindows& windows,
                                       uint64_t readIndex) const {
  if (testPattern_) return PatternDelivery(spec_, request);
  return sky_.render(request, windows, readIndex, light_, noise_, cooler_);
}

std::vector<uint8_t> SimCamera::predict(const ReadRequest& request, const FieldWindows& windows,
                                        uint64_t readIndex) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return render(request, windows, readIndex);
}

// ---------------------------------------------------------------------------
// The camera

SimCamera::SimCamera(const SensorSpec& spec)
    : spec_(spec), sky_(spec), light_((spec.capabilities & 0x20) != 0) {
  const uint64_t now = Clock::instance().nowMs();
  for (auto& s : fieldStart_) s[0] = s[1] = now;
}

void SimCamera::refuseOpen(uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuseOpen_ = error;
}

std::vector<LoggedWrite> SimCamera::writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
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
  if (bytesPerSecond > 0) bytesPerSecond_ = bytesPerSecond;
}

void SimCamera::setDriverTimeout(uint32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  timeoutMs_ = ms;
}

void SimCamera::setGuideRate(double pixelsPerSecond) {
  std::lock_guard<std::mutex> lock(mutex_);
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

void SimCamera::failWrite(int nth, uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  failWrites_.push_back({writeCount_ + static_cast<uint64_t>(std::max(1, nth)), error});
}

void SimCamera::failRead(int nth, uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  failReads_.push_back({readCount_ + static_cast<uint64_t>(std::max(1, nth)), error});
}

void SimCamera::shortenRead(int nth, uint32_t maxBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  shortReads_.push_back({readCount_ + static_cast<uint64_t>(std::max(1, nth)), maxBytes});
}

void SimCamera::stopAnswering(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

void SimCamera::clearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  failWrites_.clear();
  failReads_.clear();
  shortReads_.clear();
  silent_ = false;
}

bool SimCamera::consumeFault(std::vector<Fault>& faults, uint64_t index, uint32_t* value) {
  for (auto it = faults.begin(); it != faults.end(); ++it)
    if (it->at == index) {
      *value = it->value;
      faults.erase(it);
      return true;
    }
  return false;
}

uint32_t SimCamera::open(uint32_t connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (unplugged_) return cvworld::err::fileNotFound;
  if (refuseOpen_ != 0) return refuseOpen_;
  connections_[connection] = Connection{};
  connectionOrder_.push_back(connection);
  return cvworld::err::ok;
}

// A closed handle's unread reply and the data of its requests are dropped.
void SimCamera::close(uint32_t connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(connection);
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                              [&](const Job& j) { return j.record.connection == connection; }),
               queue_.end());
}

void SimCamera::setUnplugged(bool unplugged) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (unplugged && !unplugged_) {
    for (auto& c : connections_) c.second.dead = true;
    powerLoss();
  }
  unplugged_ = unplugged;
}

void SimCamera::powerLoss() {
  const uint64_t now = Clock::instance().nowMs();
  queue_.clear();
  for (auto& c : connections_) {
    c.second.hasReply = false;
    c.second.reply.clear();
  }
  for (auto& s : fieldStart_) s[0] = s[1] = now;
  light_.powerLoss(now);
}

void SimCamera::setReply(uint32_t connection, std::vector<uint8_t> bytes) {
  Connection& c = connections_[connection];
  c.hasReply = true;
  c.reply = std::move(bytes);
}

void SimCamera::restartField(int sensor, int fieldIndex, uint64_t tick) {
  fieldStart_[sensor][fieldIndex] = tick;
}

void SimCamera::collect(Job& job) {
  Readout& rec = job.record;
  const int sensor = rec.request.sensor == 1 ? 1 : 0;
  rec.windows.start[0] = fieldStart_[sensor][0];
  rec.windows.start[1] = fieldStart_[sensor][1];
  rec.windows.end = rec.readoutTick;
  rec.temperatureC = cooler_.temperature(rec.readoutTick);
  job.data = render(rec.request, rec.windows, rec.index);
  rec.bytes = job.data.size();
  bool f0, f1;
  FieldsRead(spec_, rec.request, &f0, &f1);
  if (f0) restartField(sensor, 0, rec.readoutTick);
  if (f1) restartField(sensor, 1, rec.readoutTick);
  job.settled = true;
  readouts_.push_back(rec);
}

// Delayed reads whose timer has run out are read now, earliest first.
void SimCamera::settle(uint64_t now) {
  for (;;) {
    Job* next = nullptr;
    for (auto& j : queue_)
      if (!j.settled && j.record.readoutTick <= now &&
          (next == nullptr || j.record.readoutTick < next->record.readoutTick))
        next = &j;
    if (next == nullptr) break;
    collect(*next);
  }
  prune();
}

// Guiding and shutter history is kept back to the oldest integration start.
void SimCamera::prune() {
  uint64_t oldest = UINT64_MAX;
  for (auto& s : fieldStart_) oldest = std::min({oldest, s[0], s[1]});
  light_.prune(oldest);
}

void SimCamera::dispatch(uint32_t connection, const uint8_t* d, uint32_t length, uint64_t now,
                         uint32_t* error, bool* understood) {
  *error = cvworld::err::ok;
  SetupBlock block;
  if (!SetupBlock::Parse(d, length, &block)) {
    // Not a setup block: the endpoint stalls.
    *understood = false;
    *error = cvworld::err::genFailure;
    return;
  }
  const uint8_t request = block.request;
  const uint16_t value = block.value;
  *understood = WellFormed(block, length);

  // A new command discards a reply that was never read.
  Connection& conn = connections_[connection];
  conn.hasReply = false;
  conn.reply.clear();

  switch (request) {
    case 6:  // reset: forgets what this handle asked for and has not read
      queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                  [&](const Job& j) { return j.record.connection == connection; }),
                   queue_.end());
      break;
    case 1: {
      if (value == 0) {  // wipe pixels: every field of the sensor starts afresh
        const uint8_t sensor = d[4];
        if (sensor > 1) {
          *understood = false;
          break;
        }
        restartField(sensor, 0, now);
        restartField(sensor, 1, now);
      } else if (value == 8) {
        // Clear registers: empties the serial register; no charge moves.
        if (d[5] > 1) *understood = false;
      } else {
        *understood = false;
      }
      break;
    }
    case 2:
    case 3: {
      ReadRequest r;
      if (!ReadRequest::Parse(d, length, &r)) {
        *understood = false;
        *error = cvworld::err::genFailure;
        break;
      }
      const bool guideOk = r.sensor == 0 || (r.sensor == 1 && (spec_.capabilities & 0x08) &&
                                             spec_.guideWidth && spec_.guideHeight);
      const uint64_t bytes = DeliveryOf(spec_, r).bytes();
      if (!guideOk || r.field < 1 || r.field > 3 || bytes > kMaxRequestBytes) {
        // A request the camera cannot serve is ignored: nothing is queued
        // and a read for it times out.
        *understood = false;
        break;
      }
      Job job;
      job.record.index = nextReadout_++;
      job.record.connection = connection;
      job.record.request = r;
      job.record.requestTick = now;
      if (r.delayed) {
        // The field (or fields) start afresh at the request and are read
        // when the camera's timer runs out.
        bool f0, f1;
        FieldsRead(spec_, r, &f0, &f1);
        const int sensor = r.sensor;
        if (f0) restartField(sensor, 0, now);
        if (f1) restartField(sensor, 1, now);
        job.record.readoutTick = now + r.delayMs;
      } else {
        job.record.readoutTick = now;
      }
      queue_.push_back(std::move(job));
      settle(now);
      // An empty area reads (and clears) the CCD but sends nothing.
      if (queue_.back().settled && queue_.back().data.empty()) queue_.pop_back();
      break;
    }
    case 4: {  // set timer: replaces the time left of a pending delayed read
      if (length < 12) {
        *understood = false;
        break;
      }
      const uint32_t ms = Le32(d + 8);
      for (auto& j : queue_)
        if (!j.settled && j.record.request.delayed) {
          j.record.readoutTick = now + ms;
          break;
        }
      settle(now);
      break;
    }
    case 5: {  // get timer: time left of a pending delayed read, else 0
      uint32_t left = 0;
      for (auto& j : queue_)
        if (!j.settled && j.record.request.delayed) {
          left = static_cast<uint32_t>(j.record.readoutTick > now ? j.record.readoutTick - now : 0);
          break;
        }
      setReply(connection, Le32Bytes(left));
      break;
    }
    case 8: {  // sensor parameters
      const uint8_t which = d[4];
      const bool guide = which == 1;
      if (which > 1 || (guide && !(spec_.capabilities & 0x08))) {
        *understood = false;  // no such sensor: no answer
        break;
      }
      std::vector<uint8_t> p(17, 0);
      // Bytes the plug-in does not use carry plausible values of their own:
      // record version, pixel pitch in 0.1 um, readout clock in kHz, gain.
      p[0] = 0x01;
      Put16(p, 2, guide ? spec_.guideWidth : spec_.width);
      Put16(p, 4, guide ? 98 : 64);
      Put16(p, 6, guide ? spec_.guideHeight : spec_.height);
      Put16(p, 8, 10000);
      Put16(p, 10, 0);
      Put16(p, 12, 15);
      p[14] = guide ? 8 : spec_.bitsPerPixel;
      p[15] = guide ? 1 : 0;
      p[16] = spec_.capabilities;
      setReply(connection, std::move(p));
      break;
    }
    case 9: {  // relays
      light_.setRelays(now, d[2] & 0x0F);
      if (d[2] & 0xF0) *understood = false;
      break;
    }
    case 14:
      setReply(connection, {static_cast<uint8_t>(spec_.model), static_cast<uint8_t>(spec_.model >> 8)});
      break;
    case 30:
    case 31: {
      if (request == 30 && (spec_.capabilities & 0x10))
        cooler_.setpoint(value & 0x7FFF, d[4] != 0, now);
      std::vector<uint8_t> reply(3, 0);
      cooler_.reply(reply.data(), now);
      setReply(connection, std::move(reply));
      break;
    }
    case 32: {  // shutter: 0x4000 opens, 0x8000 closes; the reply is its state
      if (value == 0x4000 || value == 0x8000)
        light_.setShutter(now, value == 0x4000);
      else
        *understood = false;
      setReply(connection, {static_cast<uint8_t>(light_.shutterOpen() ? 1 : 0), 0});
      break;
    }
    case 255:
      setReply(connection, Le32Bytes(spec_.firmware));
      break;
    default:
      *understood = false;
      break;
  }
}

uint32_t SimCamera::write(uint32_t connection, const uint8_t* data, uint32_t length,
                          uint32_t* done) {
  *done = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t now = Clock::instance().nowMs();
  LoggedWrite entry{now, connection, std::vector<uint8_t>(data, data + length)};
  const uint64_t index = ++writeCount_;
  auto it = connections_.find(connection);
  uint32_t error = cvworld::err::ok;
  if (unplugged_ || (it != connections_.end() && it->second.dead)) {
    error = cvworld::err::deviceNotConnected;
  } else if (consumeFault(failWrites_, index, &error)) {
    // injected: the camera never sees the block
  } else {
    settle(now);
    bool understood = true;
    dispatch(connection, data, length, now, &error, &understood);
    entry.understood = understood;
  }
  entry.error = error;
  writes_.push_back(std::move(entry));
  if (error == cvworld::err::ok) *done = length;
  return error;
}

uint32_t SimCamera::read(uint32_t connection, uint8_t* data, uint32_t length, uint32_t* done) {
  *done = 0;
  Clock& clock = Clock::instance();
  std::unique_lock<std::mutex> lock(mutex_);
  LoggedRead rec;
  rec.tick = clock.nowMs();
  rec.connection = connection;
  rec.asked = length;
  const uint64_t index = ++readCount_;
  auto finish = [&](uint32_t error) {
    rec.endTick = clock.nowMs();
    rec.error = error;
    logRead(rec);
    return error;
  };
  auto gone = [&]() {
    auto it = connections_.find(connection);
    return unplugged_ || (it != connections_.end() && it->second.dead);
  };
  if (gone()) return finish(cvworld::err::deviceNotConnected);
  settle(rec.tick);

  uint32_t limit = length;
  uint32_t faultValue = 0;
  const bool fail = consumeFault(failReads_, index, &faultValue);
  const uint32_t failError = faultValue;
  if (consumeFault(shortReads_, index, &faultValue)) limit = std::min(limit, faultValue);

  if (silent_) {
    const uint64_t deadline = rec.tick + timeoutMs_;
    lock.unlock();
    clock.waitUntil(deadline);
    lock.lock();
    return finish(gone() ? cvworld::err::deviceNotConnected : cvworld::err::semTimeout);
  }

  Connection& conn = connections_[connection];
  if (conn.hasReply) {
    // A reply is one short transfer: what the read does not take is lost.
    rec.source = LoggedRead::Reply;
    std::vector<uint8_t> reply = std::move(conn.reply);
    conn.hasReply = false;
    conn.reply.clear();
    if (fail) return finish(failError);
    const uint32_t n = std::min<uint32_t>(limit, static_cast<uint32_t>(reply.size()));
    if (n) std::memcpy(data, reply.data(), n);
    rec.delivered = n;
    *done = n;
    return finish(cvworld::err::ok);
  }
  if (length == 0) return finish(cvworld::err::ok);

  // Pixel data: wait for the head of the queue to be read off the CCD, or
  // for the driver's time-out when nothing is queued.
  bool waitedEmpty = false;
  for (;;) {
    if (queue_.empty()) {
      if (waitedEmpty) return finish(cvworld::err::semTimeout);
      const uint64_t deadline = clock.nowMs() + timeoutMs_;
      lock.unlock();
      clock.waitUntil(deadline);
      lock.lock();
      if (gone()) return finish(cvworld::err::deviceNotConnected);
      settle(clock.nowMs());
      waitedEmpty = true;
      continue;
    }
    Job& head = queue_.front();
    if (head.settled) break;
    const uint64_t due = head.record.readoutTick;
    lock.unlock();
    clock.waitUntil(due);
    lock.lock();
    if (gone()) return finish(cvworld::err::deviceNotConnected);
    settle(clock.nowMs());
  }

  Job& job = queue_.front();
  rec.source = LoggedRead::Pixels;
  rec.requester = job.record.connection;
  rec.requestIndex = job.record.index;
  if (fail) {
    queue_.pop_front();
    return finish(failError);
  }
  const size_t left = job.data.size() - job.offset;
  const uint32_t n = static_cast<uint32_t>(std::min<size_t>(limit, left));
  if (n) std::memcpy(data, job.data.data() + job.offset, n);
  job.offset += n;
  if (job.offset >= job.data.size()) queue_.pop_front();

  // The transfer: after the data are ready, and after whatever else the pipe
  // is carrying, at the pipe's rate.
  const uint64_t start = std::max({clock.nowMs(), busUntil_});
  const uint64_t ms = static_cast<uint64_t>(std::ceil(n * 1000.0 / bytesPerSecond_));
  const uint64_t end = start + ms;
  busUntil_ = end;
  lock.unlock();
  clock.waitUntil(end);
  lock.lock();
  if (gone()) return finish(cvworld::err::deviceNotConnected);
  rec.delivered = n;
  *done = n;
  return finish(cvworld::err::ok);
}

// ---------------------------------------------------------------------------

std::string CameraDevicePath(const std::string& productKey, int instance) {
  return cvcam::DriverDevicePath(productKey, instance);
}

std::shared_ptr<SimCamera> AttachCamera(const SensorSpec& spec, int instance) {
  auto camera = std::make_shared<SimCamera>(spec);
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
