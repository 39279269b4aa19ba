// The camera's transport: writes go to the command table; read requests
// queue readouts, which collect their charge when due; reads return a reply
// or the pixel data at the head of the queue through the one bulk pipe.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "clock.h"
#include "sim_camera.h"

namespace cvsim {

bool SimCamera::gone(uint32_t connection) const {
  auto it = connections_.find(connection);
  return unplugged_ || (it != connections_.end() && it->second.dead);
}

void SimCamera::restartFields(int sensor, bool field0, bool field1, uint64_t tick) {
  if (field0) fieldStart_[sensor][0] = tick;
  if (field1) fieldStart_[sensor][1] = tick;
}

void SimCamera::dropJobsOf(uint32_t connection) {
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                              [&](const Job& j) { return j.record.connection == connection; }),
               queue_.end());
}

std::vector<uint8_t> SimCamera::render(const ReadRequest& request, const FieldWindows& windows,
                                       uint64_t readIndex) const {
  if (testPattern_) return PatternDelivery(spec_, request);
  return sky_.render(request, windows, readIndex, light_, noise_, cooler_);
}

// The charge of a readout is collected: each field it reads integrated from
// its last wipe or read, and starts afresh.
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
  restartFields(sensor, f0, f1, rec.readoutTick);
  job.settled = true;
  readouts_.push_back(rec);
}

// Readouts whose time has come are collected, earliest first; the light
// history is kept back to the oldest integration start.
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
  uint64_t oldest = UINT64_MAX;
  for (auto& s : fieldStart_) oldest = std::min({oldest, s[0], s[1]});
  light_.prune(oldest);
}

uint32_t SimCamera::write(uint32_t connection, const uint8_t* data, uint32_t length,
                          uint32_t* done) {
  *done = 0;
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t now = Clock::instance().nowMs();
  LoggedWrite entry{now, connection, std::vector<uint8_t>(data, data + length)};
  uint32_t error = cvworld::err::ok;
  if (gone(connection)) {
    error = cvworld::err::deviceNotConnected;
  } else {
    settle(now);
    Command c{connection, data, length, now, {}};
    dispatch(c);
    error = c.error;
    entry.understood = c.understood;
  }
  entry.error = error;
  writes_.push_back(std::move(entry));
  if (error == cvworld::err::ok) *done = length;
  return error;
}

// The transport failed the write: the camera never sees the block.
uint32_t SimCamera::failedWrite(uint32_t connection, const uint8_t* data, uint32_t length,
                                uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t now = Clock::instance().nowMs();
  LoggedWrite entry{now, connection, std::vector<uint8_t>(data, data + length)};
  entry.error = gone(connection) ? cvworld::err::deviceNotConnected : error;
  writes_.push_back(std::move(entry));
  return writes_.back().error;
}

uint32_t SimCamera::transfer(uint32_t connection, uint8_t* data, uint32_t length,
                             const cvworld::ReadFault& fault, uint32_t* done) {
  *done = 0;
  Clock& clock = Clock::instance();
  std::unique_lock<std::mutex> lock(mutex_);
  LoggedRead rec;
  rec.tick = clock.nowMs();
  rec.connection = connection;
  rec.asked = length;
  auto finish = [&](uint32_t error) {
    rec.endTick = clock.nowMs();
    rec.error = error;
    logRead(rec);
    return error;
  };
  // Waits on the clock without the lock; false when the camera went away.
  auto waitUntil = [&](uint64_t tick) {
    lock.unlock();
    clock.waitUntil(tick);
    lock.lock();
    return !gone(connection);
  };
  if (gone(connection)) return finish(cvworld::err::deviceNotConnected);
  settle(rec.tick);

  const bool fail = fault.fail;
  const uint32_t failError = fault.error;
  const uint32_t limit = std::min(length, fault.limit);

  if (fault.silent) {
    return finish(waitUntil(rec.tick + timeoutMs_) ? cvworld::err::semTimeout
                                                   : cvworld::err::deviceNotConnected);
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
      if (!waitUntil(clock.nowMs() + timeoutMs_)) return finish(cvworld::err::deviceNotConnected);
      settle(clock.nowMs());
      waitedEmpty = true;
      continue;
    }
    Job& head = queue_.front();
    if (head.settled) break;
    if (!waitUntil(head.record.readoutTick)) return finish(cvworld::err::deviceNotConnected);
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
  busUntil_ = start + ms;
  if (!waitUntil(busUntil_)) return finish(cvworld::err::deviceNotConnected);
  rec.delivered = n;
  *done = n;
  return finish(cvworld::err::ok);
}

}  // namespace cvsim
