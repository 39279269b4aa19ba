// Faults planted on the camera's own transfers, counted per camera: the nth
// write or read from now fails, or a read comes short; or the camera falls
// silent. The camera counts every write and read; a fault is taken only by
// a transfer that reaches the camera (not one on a dead handle).
#pragma once

#include <cstdint>
#include <vector>

namespace cvsim {

// Not thread-safe: the camera calls it under its own lock.
class TransportFaults {
 public:
  void failWrite(int nth, uint32_t error);
  void failRead(int nth, uint32_t error);
  void shortenRead(int nth, uint32_t maxBytes);
  void setSilent(bool silent) { silent_ = silent; }
  bool silent() const { return silent_; }
  void clear();

  // Count a transfer; returns its number.
  uint64_t countWrite() { return ++writes_; }
  uint64_t countRead() { return ++reads_; }
  // The fault planted on write number `index`, if any (taking it).
  bool takeWriteFailure(uint64_t index, uint32_t* error);
  // What is planted on read number `index` (taking it): a failure, and how
  // many bytes it may deliver at most (limit when nothing shortens it).
  bool takeReadFailure(uint64_t index, uint32_t* error);
  uint32_t readLimit(uint64_t index, uint32_t limit);

 private:
  struct Fault {
    uint64_t at;
    uint32_t value;
  };
  static bool take(std::vector<Fault>& faults, uint64_t index, uint32_t* value);

  uint64_t writes_ = 0;
  uint64_t reads_ = 0;
  std::vector<Fault> failWrites_, failReads_, shortReads_;
  bool silent_ = false;
};

}  // namespace cvsim
