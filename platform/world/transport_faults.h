// Faults of one device's transport, planted through World::faults(path) and
// counted per device: the nth write or read from now fails, or a read comes
// short; every write a test picks fails; an open is refused; or the device
// falls silent. The world counts every write and read that reaches the
// device on a handle; a fault is taken only by a transfer on a live handle
// (not one the device's unplugging killed), which the device answers itself.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "world.h"

namespace cvworld {

class TransportFaults {
 public:
  void failWrite(int nth = 1, uint32_t error = err::genFailure);
  void failRead(int nth = 1, uint32_t error = err::genFailure);
  // The nth read from now delivers at most maxBytes.
  void shortenRead(int nth, uint32_t maxBytes);
  // Every write whose bytes `which` picks fails (an empty function: none).
  void failWritesWhere(std::function<bool(const uint8_t* data, uint32_t length)> which,
                       uint32_t error = err::genFailure);
  // Every write, or every read, fails (false: no longer).
  void failAllWrites(bool fail, uint32_t error = err::genFailure);
  void failAllReads(bool fail, uint32_t error = err::genFailure);
  // Every read delivers at most maxBytes (false: no longer).
  void shortenAllReads(bool shorten, uint32_t maxBytes = 0);
  // A silent device takes writes, but every read waits the driver time-out
  // and fails with ERROR_SEM_TIMEOUT.
  void setSilent(bool silent);
  // Remove what is planted and end the silence. A refused open stays.
  void clear();
  // Refuse every open with this OS error code (0 to accept again).
  void refuseOpen(uint32_t error);

  // For the world.
  uint32_t openRefusal() const;
  // Count a write; 0, or the error it fails with when `live`.
  uint32_t takeWrite(bool live, const uint8_t* data, uint32_t length);
  // Count a read; what is planted on it when `live`. *faulted: anything is.
  ReadFault takeRead(bool live, uint32_t length, bool* faulted);

 private:
  struct Fault {
    uint64_t at;
    uint32_t value;
  };
  static bool take(std::vector<Fault>& faults, uint64_t index, uint32_t* value);

  mutable std::mutex mutex_;
  uint64_t writes_ = 0;
  uint64_t reads_ = 0;
  std::vector<Fault> failWrites_, failReads_, shortReads_;
  std::function<bool(const uint8_t*, uint32_t)> failWhich_;
  uint32_t failWhichError_ = 0;
  uint32_t failAllReads_ = 0;
  bool shortenAll_ = false;
  uint32_t shortenAllTo_ = 0;
  bool silent_ = false;
  uint32_t refuseOpen_ = 0;
};

}  // namespace cvworld
