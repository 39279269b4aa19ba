/*
 * Keeps one device's planted faults and its write and read counters under one mutex. Planting
 * records an absolute index, the current counter plus nth, so a fault planted with nth 2 hits the
 * second transfer after it. takeWrite and takeRead advance the counter on every transfer, live or
 * not, and take a matching fault only on a live handle. Standing conditions (the write predicate,
 * failing or short reads, silence) apply to every live transfer until they are switched off or
 * cleared.
 */
#include "transport_faults.h"

#include <algorithm>

namespace cvworld {

void TransportFaults::failWrite(int nth, uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An nth below 1 is raised to 1. With writes_ at 5, failWrite(0) and failWrite(1) both target
  // write 6.
  failWrites_.push_back({writes_ + static_cast<uint64_t>(std::max(1, nth)), error});
}

void TransportFaults::failRead(int nth, uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  failReads_.push_back({reads_ + static_cast<uint64_t>(std::max(1, nth)), error});
}

void TransportFaults::shortenRead(int nth, uint32_t maxBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  shortReads_.push_back({reads_ + static_cast<uint64_t>(std::max(1, nth)), maxBytes});
}

void TransportFaults::failWritesWhere(std::function<bool(const uint8_t*, uint32_t)> which,
                                      uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  failWhich_ = std::move(which);
  failWhichError_ = error;
}

void TransportFaults::failAllWrites(bool fail, uint32_t error) {
  // This is expressed as a predicate that picks every write, so it shares one slot with
  // failWritesWhere: either call replaces what the other set.
  if (fail)
    failWritesWhere([](const uint8_t*, uint32_t) { return true; }, error);
  else
    failWritesWhere(nullptr);
}

void TransportFaults::failAllReads(bool fail, uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The error code itself is the switch, with 0 meaning off.
  failAllReads_ = fail ? error : 0;
}

void TransportFaults::shortenAllReads(bool shorten, uint32_t maxBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  shortenAll_ = shorten;
  shortenAllTo_ = maxBytes;
}

void TransportFaults::setSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

// The counters are not reset, so indices planted afterwards continue from the transfers already
// seen.
void TransportFaults::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  failWrites_.clear();
  failReads_.clear();
  shortReads_.clear();
  failWhich_ = nullptr;
  failAllReads_ = 0;
  shortenAll_ = false;
  silent_ = false;
}

void TransportFaults::refuseOpen(uint32_t error) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuseOpen_ = error;
}

uint32_t TransportFaults::openRefusal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refuseOpen_;
}

// Takes at most one fault per index, the first planted for it, and erases it so it fires once.
bool TransportFaults::take(std::vector<Fault>& faults, uint64_t index, uint32_t* value) {
  for (auto it = faults.begin(); it != faults.end(); ++it)
    if (it->at == index) {
      *value = it->value;
      faults.erase(it);
      return true;
    }
  return false;
}

uint32_t TransportFaults::takeWrite(bool live, const uint8_t* data, uint32_t length) {
  std::function<bool(const uint8_t*, uint32_t)> which;
  uint32_t whichError = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the live check, so transfers on a dead handle still move the index that later
    // plants are measured from.
    const uint64_t index = ++writes_;
    if (!live) return err::ok;
    uint32_t error = err::ok;
    // An indexed fault takes precedence; the predicate is then not consulted for this write.
    if (take(failWrites_, index, &error)) return error;
    which = failWhich_;
    whichError = failWhichError_;
  }
  // Outside the lock: the test's function may plant more.
  return which && which(data, length) ? whichError : err::ok;
}

ReadFault TransportFaults::takeRead(bool live, uint32_t length, bool* faulted) {
  std::lock_guard<std::mutex> lock(mutex_);
  ReadFault f = ReadFault::None(length);
  const uint64_t index = ++reads_;
  *faulted = false;
  if (!live) return f;
  f.fail = take(failReads_, index, &f.error);
  // An indexed failure keeps its own error code. failAllReads fills in only when none matched.
  if (!f.fail && failAllReads_ != 0) {
    f.fail = true;
    f.error = failAllReads_;
  }
  uint32_t maxBytes = 0;
  bool shortened = take(shortReads_, index, &maxBytes);
  // The limit never exceeds the length asked: shortenRead(1, 100) on a 64-byte read leaves 64.
  if (shortened) f.limit = std::min(length, maxBytes);
  if (shortenAll_) {
    shortened = true;
    // This applies on top of an indexed shortening, keeping the smaller limit: 40 from shortenRead
    // and shortenAllTo_ 16 give 16.
    f.limit = std::min(f.limit, shortenAllTo_);
  }
  f.silent = silent_;
  *faulted = f.fail || shortened || f.silent;
  return f;
}

}  // namespace cvworld
