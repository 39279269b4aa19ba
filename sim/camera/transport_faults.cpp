/*
 * Holds planted faults keyed by absolute transfer number. Planting adds nth to the current count,
 * so nth 1 hits the next transfer. Taking a fault removes it, so each one fires only once.
 */
#include "transport_faults.h"

#include <algorithm>

namespace cvsim {

void TransportFaults::failWrite(int nth, uint32_t error) {
  // nth below 1 is raised to 1. For example, with writes_ at 5, failWrite(3) targets write 8.
  failWrites_.push_back({writes_ + static_cast<uint64_t>(std::max(1, nth)), error});
}

void TransportFaults::failRead(int nth, uint32_t error) {
  failReads_.push_back({reads_ + static_cast<uint64_t>(std::max(1, nth)), error});
}

void TransportFaults::shortenRead(int nth, uint32_t maxBytes) {
  shortReads_.push_back({reads_ + static_cast<uint64_t>(std::max(1, nth)), maxBytes});
}

void TransportFaults::clear() {
  failWrites_.clear();
  failReads_.clear();
  shortReads_.clear();
  silent_ = false;
}

bool TransportFaults::take(std::vector<Fault>& faults, uint64_t index, uint32_t* value) {
  // Linear search. Only the first fault matching the index is returned and erased, so a second
  // fault on the same index stays in the list.
  for (auto it = faults.begin(); it != faults.end(); ++it)
    if (it->at == index) {
      *value = it->value;
      faults.erase(it);
      return true;
    }
  return false;
}

bool TransportFaults::takeWriteFailure(uint64_t index, uint32_t* error) {
  return take(failWrites_, index, error);
}

bool TransportFaults::takeReadFailure(uint64_t index, uint32_t* error) {
  return take(failReads_, index, error);
}

uint32_t TransportFaults::readLimit(uint64_t index, uint32_t limit) {
  uint32_t maxBytes = 0;
  // A planted shortening can only lower the limit, never raise it.
  return take(shortReads_, index, &maxBytes) ? std::min(limit, maxBytes) : limit;
}

}  // namespace cvsim
