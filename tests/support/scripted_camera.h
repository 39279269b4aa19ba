// The scripted camera of the plug-in's unit tests: a device of the world that
// logs every write (with the virtual tick it arrived at and the shared-device
// flags as it found them) and every read, per connection, and answers reads
// from, in this order:
//  1. the reply to a standard request on that connection (model, parameters,
//     firmware, cooler, shutter, timer), when it was made with a ScriptedSetup;
//  2. the scripted replies queued with queue(), front first: a read takes at
//     most what is left of the front reply and never runs into the next;
//  3. the data a read request (2 or 3) on that connection is owed, when made
//     with a ScriptedSetup: as many bytes as the read asks, filled with a pattern;
//     under the virtual clock such a read takes `msPerByte` per byte;
//  4. otherwise nothing, with the empty-read result (ERROR_SEM_TIMEOUT, as
//     the driver's time-out, unless set otherwise).
// Transport faults are planted in the world (World::faults of its path). A
// read the transport fails takes nothing, except read-request data, which
// are transferred and then lost; a failed write is neither logged nor acted
// on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera_driver.h"
#include "clock.h"
#include "command_block.h"
#include "module_state.h"
#include "transport_faults.h"
#include "world.h"

namespace cvtest {

using Bytes = std::vector<uint8_t>;

// What the camera reports to the standard requests.
struct ScriptedSetup {
  int model = 16;
  uint16_t width = 640;
  uint16_t height = 480;
  uint8_t bitsPerPixel = 16;
  uint8_t capabilities = 0x31;  // guide port, cooler, shutter
  uint16_t guideWidth = 0;
  uint16_t guideHeight = 0;
  uint32_t firmware = 0x00010203;
};

class ScriptedCamera : public cvworld::Device {
 public:
  // One entry of the ordered log of writes and answered reads.
  struct Event {
    enum Kind { Write, ReplyRead, ScriptRead, DataReadStart, DataReadEnd } kind;
    uint32_t connection;
    uint64_t tick;
    Bytes bytes;        // writes only
    uint32_t length;    // reads: the length asked
    int writeLock = 0;  // the shared-device flags as the operation found them
    int readLock = 0;
  };
  struct Write {
    uint32_t connection;
    uint64_t tick;
    Bytes bytes;
  };
  // Every read made, answered or not.
  struct Read {
    uint32_t connection;
    uint64_t tick;
    uint32_t length;
    int readLock;
  };

  // Answers only from the script.
  ScriptedCamera() = default;
  // Answers the standard requests and serves the data of read requests too.
  explicit ScriptedCamera(const ScriptedSetup& spec) : spec_(spec), standard_(true) {}

  // Settings of the standard answers, made before the object under test runs.
  bool muteParameters = false;  // the CCD parameter request gets no reply
  bool muteGuideParameters = false;
  size_t parameterReplyBytes = 17;  // how much of the CCD parameter reply comes
  size_t guideParameterReplyBytes = 17;
  double msPerByte = 0.0;     // virtual time per byte of read-request data
  bool yieldInReads = false;  // real threads: widen the window of a data read

  // The script.
  void queue(const Bytes& reply) {
    std::lock_guard<std::mutex> l(m_);
    script_.push_back({reply, 0});
  }
  size_t queuedBytes() const {
    std::lock_guard<std::mutex> l(m_);
    size_t n = 0;
    for (const Scripted& s : script_) n += s.bytes.size() - s.taken;
    return n;
  }
  void clearQueue() {
    std::lock_guard<std::mutex> l(m_);
    script_.clear();
  }
  void setEmptyReadResult(uint32_t error) {
    std::lock_guard<std::mutex> l(m_);
    emptyRead_ = error;
  }
  // Called after each logged write, outside the camera's lock (may queue
  // replies or move the clock).
  void onWrite(std::function<void(const Bytes&)> hook) {
    std::lock_guard<std::mutex> l(m_);
    onWrite_ = std::move(hook);
  }

  // The logs.
  std::vector<Event> events() const {
    std::lock_guard<std::mutex> l(m_);
    return events_;
  }
  std::vector<Write> writes() const {
    std::lock_guard<std::mutex> l(m_);
    std::vector<Write> out;
    for (const Event& e : events_)
      if (e.kind == Event::Write) out.push_back({e.connection, e.tick, e.bytes});
    return out;
  }
  std::vector<Bytes> written() const {
    std::vector<Bytes> out;
    for (Write& w : writes()) out.push_back(std::move(w.bytes));
    return out;
  }
  std::vector<Read> reads() const {
    std::lock_guard<std::mutex> l(m_);
    return reads_;
  }
  std::vector<uint32_t> readLengths() const {
    std::vector<uint32_t> out;
    for (const Read& r : reads()) out.push_back(r.length);
    return out;
  }
  void clearWrites() {
    std::lock_guard<std::mutex> l(m_);
    events_.erase(std::remove_if(events_.begin(), events_.end(),
                                 [](const Event& e) { return e.kind == Event::Write; }),
                  events_.end());
  }
  void clearReads() {
    std::lock_guard<std::mutex> l(m_);
    reads_.clear();
  }
  void clearLog() {
    std::lock_guard<std::mutex> l(m_);
    events_.clear();
    reads_.clear();
  }
  int openConnections() const {
    std::lock_guard<std::mutex> l(m_);
    return open_;
  }

  // cvworld::Device
  uint32_t open(uint32_t) override {
    std::lock_guard<std::mutex> l(m_);
    ++open_;
    return cvworld::err::ok;
  }
  void close(uint32_t) override {
    std::lock_guard<std::mutex> l(m_);
    --open_;
  }
  uint32_t write(uint32_t c, const uint8_t* data, uint32_t n, uint32_t* done) override {
    std::function<void(const Bytes&)> hook;
    Bytes bytes(data, data + n);
    {
      std::lock_guard<std::mutex> l(m_);
      events_.push_back({Event::Write, c, now(), bytes, n, g_writeLock.load(), g_readLock.load()});
      if (standard_) Answer(c, data, n);
      hook = onWrite_;
    }
    *done = n;
    if (hook) hook(bytes);
    return cvworld::err::ok;
  }
  uint32_t read(uint32_t c, uint8_t* data, uint32_t n, uint32_t* done) override {
    *done = 0;
    std::unique_lock<std::mutex> l(m_);
    reads_.push_back({c, now(), n, g_readLock.load()});
    Conn& k = conns_[c];
    if (!k.reply.empty()) {
      const uint32_t m = std::min<uint32_t>(n, static_cast<uint32_t>(k.reply.size()));
      if (m) std::memcpy(data, k.reply.data(), m);
      k.reply.clear();
      events_.push_back({Event::ReplyRead, c, now(), {}, n});
      *done = m;
      return cvworld::err::ok;
    }
    if (!script_.empty()) {
      Scripted& s = script_.front();
      const size_t m = std::min<size_t>(n, s.bytes.size() - s.taken);
      if (m) std::memcpy(data, s.bytes.data() + s.taken, m);
      s.taken += m;
      if (s.taken == s.bytes.size()) script_.pop_front();
      events_.push_back({Event::ScriptRead, c, now(), {}, n});
      *done = static_cast<uint32_t>(m);
      return cvworld::err::ok;
    }
    if (k.pendingData == 0) return emptyRead_;
    --k.pendingData;
    events_.push_back({Event::DataReadStart, c, now(), {}, n});
    const double ms = msPerByte * n;
    const bool yield = yieldInReads;
    l.unlock();
    if (cvsim::Clock::instance().isVirtual() && ms >= 1.0)
      cvsim::Clock::instance().advance(static_cast<uint64_t>(ms));
    if (yield)
      for (int i = 0; i < 20; ++i) std::this_thread::yield();
    for (uint32_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + c);
    l.lock();
    events_.push_back({Event::DataReadEnd, c, now(), {}, n});
    *done = n;
    return cvworld::err::ok;
  }
  uint32_t faultedRead(uint32_t c, uint8_t* data, uint32_t n, const cvworld::ReadFault& fault,
                       uint32_t* done) override {
    if (fault.silent) return Device::faultedRead(c, data, n, fault, done);
    if (!fault.fail) return read(c, data, std::min(n, fault.limit), done);
    bool dataRead = false;
    {
      std::lock_guard<std::mutex> l(m_);
      const Conn& k = conns_[c];
      dataRead = k.reply.empty() && script_.empty() && k.pendingData > 0;
      if (!dataRead) reads_.push_back({c, now(), n, g_readLock.load()});
    }
    *done = 0;
    if (dataRead) {
      Bytes lost(n);
      uint32_t got = 0;
      read(c, lost.data(), n, &got);
    }
    return fault.error;
  }

 private:
  struct Conn {
    Bytes reply;
    int pendingData = 0;
  };
  struct Scripted {
    Bytes bytes;
    size_t taken;
  };
  static uint64_t now() { return cvsim::Clock::instance().nowMs(); }

  // Under m_: the reply or the data a standard request leaves for the
  // connection's next reads.
  void Answer(uint32_t c, const uint8_t* data, uint32_t n) {
    if (n < 8) return;
    Conn& k = conns_[c];
    const uint16_t index = static_cast<uint16_t>(data[4] | (data[5] << 8));
    switch (data[1]) {
      case kReqParameters: {
        const bool guide = index == 1;
        if ((guide && muteGuideParameters) || (!guide && muteParameters)) break;
        Bytes p(17, 0);
        const uint16_t w = guide ? spec_.guideWidth : spec_.width;
        const uint16_t h = guide ? spec_.guideHeight : spec_.height;
        p[2] = w & 0xFF;
        p[3] = w >> 8;
        p[6] = h & 0xFF;
        p[7] = h >> 8;
        p[14] = guide ? 8 : spec_.bitsPerPixel;
        p[16] = spec_.capabilities;
        p.resize(std::min(p.size(), guide ? guideParameterReplyBytes : parameterReplyBytes));
        k.reply = p;
        break;
      }
      case kReqModel:
        k.reply = {static_cast<uint8_t>(spec_.model & 0xFF), static_cast<uint8_t>(spec_.model >> 8)};
        break;
      case kReqFirmware:
        k.reply = {static_cast<uint8_t>(spec_.firmware), static_cast<uint8_t>(spec_.firmware >> 8),
                   static_cast<uint8_t>(spec_.firmware >> 16),
                   static_cast<uint8_t>(spec_.firmware >> 24)};
        break;
      case kReqCoolerSetpoint:
      case kReqCoolerPoll: k.reply = {0x00, 0x0A, 0xDC}; break;
      case kReqShutter: k.reply = {0, 0}; break;
      case kReqGetTimer: k.reply = {0x10, 0x27, 0, 0}; break;
      case kReqReadNow:
      case kReqDelayedRead: ++k.pendingData; break;
      default: break;
    }
  }

  ScriptedSetup spec_;
  bool standard_ = false;
  mutable std::mutex m_;
  std::vector<Event> events_;
  std::vector<Read> reads_;
  std::map<uint32_t, Conn> conns_;
  std::deque<Scripted> script_;
  uint32_t emptyRead_ = cvworld::err::semTimeout;
  std::function<void(const Bytes&)> onWrite_;
  int open_ = 0;
};

// A path the plug-in's discovery accepts for the given product identifier.
inline std::string ScriptedPath(const std::string& pid, int instance) {
  return "\\\\?\\usb#vid_5a31&pid_" + pid + "#fake" + std::to_string(instance) +
         "#{3f1a9c27-5b04-4e8d-a2c6-7d19e0b4f3a8}";
}

// The transport faults of the camera PublishScripted publishes.
inline cvworld::TransportFaults& ScriptedTransport(const std::string& pid = "0a30",
                                                   int instance = 0) {
  return cvworld::World::instance().faults(ScriptedPath(pid, instance));
}

inline std::shared_ptr<ScriptedCamera> PublishScripted(const ScriptedSetup& spec,
                                                       const std::string& pid = "0a30",
                                                       int instance = 0) {
  auto cam = std::make_shared<ScriptedCamera>(spec);
  cvworld::World::instance().publish(cvsim::kCameraDriverClass, ScriptedPath(pid, instance), cam);
  return cam;
}

}  // namespace cvtest
