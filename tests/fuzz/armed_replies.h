// Replies a fuzz input plants in a simulated device's read stream: the nth
// read from the moment one is armed gets the planted bytes (cut to the
// length asked) instead of what the device would have said.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "world.h"

class ArmedReplies {
 public:
  void arm(int nth, std::vector<uint8_t> bytes) {
    replies_.push_back({reads_ + static_cast<uint64_t>(nth), std::move(bytes)});
  }

  // Counts a read that fails on the transport: a reply planted on it is lost.
  void skip() {
    uint32_t got = 0;
    uint8_t none = 0;
    answer(&none, 0, &got);
  }

  // Counts a read; true when a planted reply answered it.
  bool answer(uint8_t* data, uint32_t length, uint32_t* done) {
    ++reads_;
    for (auto it = replies_.begin(); it != replies_.end(); ++it) {
      if (it->at != reads_) continue;
      const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(it->bytes.size()));
      if (n) std::memcpy(data, it->bytes.data(), n);
      *done = n;
      replies_.erase(it);
      return true;
    }
    return false;
  }

 private:
  struct Reply {
    uint64_t at;
    std::vector<uint8_t> bytes;
  };
  uint64_t reads_ = 0;
  std::vector<Reply> replies_;
};

// A simulated device with the input's replies laid over it: an armed reply
// replaces what the nth read from then on would have returned (the
// device's own answer stays queued).
template <typename Sim>
class ArmedDevice : public cvworld::Device {
 public:
  explicit ArmedDevice(std::shared_ptr<Sim> sim) : sim_(std::move(sim)) {}

  uint32_t open(uint32_t c) override { return sim_->open(c); }
  void close(uint32_t c) override { sim_->close(c); }
  void setUnplugged(bool u) override { sim_->setUnplugged(u); }
  bool hidAttributes(uint16_t* v, uint16_t* p, uint16_t* r) override {
    return sim_->hidAttributes(v, p, r);
  }
  uint32_t write(uint32_t c, const uint8_t* data, uint32_t length, uint32_t* done) override {
    return sim_->write(c, data, length, done);
  }
  uint32_t read(uint32_t c, uint8_t* data, uint32_t length, uint32_t* done) override {
    if (replies_.answer(data, length, done)) return 0;
    return sim_->read(c, data, length, done);
  }
  uint32_t failedWrite(uint32_t c, const uint8_t* data, uint32_t length, uint32_t error) override {
    return sim_->failedWrite(c, data, length, error);
  }
  // A short read may still be answered by an armed reply; a failed or
  // silent one loses it.
  uint32_t faultedRead(uint32_t c, uint8_t* data, uint32_t length, const cvworld::ReadFault& fault,
                       uint32_t* done) override {
    if (!fault.fail && !fault.silent) return read(c, data, std::min(length, fault.limit), done);
    replies_.skip();
    return sim_->faultedRead(c, data, length, fault, done);
  }

  void armReply(int nth, std::vector<uint8_t> bytes) { replies_.arm(nth, std::move(bytes)); }
  Sim& sim() { return *sim_; }

 protected:
  std::shared_ptr<Sim> sim_;

 private:
  ArmedReplies replies_;
};
