// Replies a fuzz input plants in a simulated device's read stream: the nth
// read from the moment one is armed gets the planted bytes (cut to the
// length asked) instead of what the device would have said.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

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
