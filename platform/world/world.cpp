/*
 * Implements the process-wide simulated device registry under one mutex: published interfaces by
 * class and path, open handles, enumeration sets, global operation faults and per-path transport
 * faults. open finds the path, applies an injected failure or per-path refusal, then takes the
 * device's own answer. write and read find the handle through transferTarget, which counts the
 * operation and takes any global fault, then consult the path's TransportFaults before calling the
 * device. Device calls and the observer run outside the lock, so they may call back into the
 * world.
 */
#include "world.h"

#include <algorithm>
#include <cstring>

#include "tick_clock.h"
#include "transport_faults.h"

namespace cvworld {

bool Guid::operator==(const Guid& o) const {
  return data1 == o.data1 && data2 == o.data2 && data3 == o.data3 &&
         std::memcmp(data4, o.data4, sizeof data4) == 0;
}

// {4D1E55B2-F16F-11CF-88CB-001111000030}, the HID interface class.
const Guid kHidClass = {0x4D1E55B2, 0xF16F, 0x11CF,
                        {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The base answer to a planted write failure passes the error straight back, without sending
// anything to the connection.
uint32_t Device::failedWrite(uint32_t, const uint8_t*, uint32_t, uint32_t error) { return error; }

uint32_t Device::faultedRead(uint32_t connection, uint8_t* data, uint32_t length,
                             const ReadFault& fault, uint32_t* done) {
  *done = 0;
  // Silence waits 5000 ms on the device clock, which under virtual time jumps straight there, then
  // fails with a time-out and nothing read.
  if (fault.silent) {
    Clock& clock = Clock::instance();
    clock.waitUntil(clock.nowMs() + 5000);
    return err::semTimeout;
  }
  // A failed read still drains up to length bytes from the device into a discarded buffer, so what
  // the device had ready is consumed and lost to the caller.
  if (fault.fail) {
    std::vector<uint8_t> lost(length);
    uint32_t got = 0;
    read(connection, lost.data(), length, &got);
    return fault.error;
  }
  // Otherwise only the limit reaches the device: a 64-byte request with limit 8 reads at most 8.
  return read(connection, data, std::min(length, fault.limit), done);
}

World& World::instance() {
  static World world;
  return world;
}

// Handles are swapped out under the lock and their devices closed after it, so a device's close
// cannot deadlock on the world's mutex. operations_ and the handle numbering are left as they are.
void World::reset() {
  std::vector<Handle> closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    interfaces_.clear();
    unplugged_.clear();
    closing.swap(handles_);
    sets_.clear();
    failSetCreations_ = 0;
    handlesOpened_ = 0;
    faults_.clear();
    observer_ = nullptr;
    pathFaults_.clear();
  }
  for (auto& h : closing) h.device->close(h.connection);
}

void World::publish(const Guid& cls, const std::string& path, std::shared_ptr<Device> device) {
  std::lock_guard<std::mutex> lock(mutex_);
  interfaces_.push_back({cls, path, std::move(device)});
}

// Matching interfaces move to unplugged_, so replug can restore the same device object. Every
// handle on the path is then marked dead but kept, so later calls on it still reach the device,
// just without planted transport faults.
void World::unplug(const std::string& path) {
  std::vector<std::shared_ptr<Device>> told;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = interfaces_.begin(); it != interfaces_.end();) {
      if (it->path == path) {
        told.push_back(it->device);
        unplugged_.push_back(*it);
        it = interfaces_.erase(it);
      } else {
        ++it;
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& h : handles_)
      if (h.path == path) h.dead = true;
  }
  for (auto& d : told) d->setUnplugged(true);
}

// Restores the interface for enumeration and open only; handles marked dead by the unplug stay
// dead.
void World::replug(const std::string& path) {
  std::vector<std::shared_ptr<Device>> told;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = unplugged_.begin(); it != unplugged_.end();) {
      if (it->path == path) {
        told.push_back(it->device);
        interfaces_.push_back(*it);
        it = unplugged_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& d : told) d->setUnplugged(false);
}

// Returns copies, so the caller can use them after the lock is released.
std::vector<InterfaceInfo> World::present(const Guid& cls) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<InterfaceInfo> out;
  for (auto& i : interfaces_)
    if (i.cls == cls) out.push_back(i);
  return out;
}

// The caller must hold mutex_. The path's fault set is created on first use, so faults can be
// planted on a path before it is published; they last until reset.
std::shared_ptr<TransportFaults> World::faultsOf(const std::string& path) {
  auto& f = pathFaults_[path];
  if (!f) f = std::make_shared<TransportFaults>();
  return f;
}

// The returned reference stays usable after the lock is released, because pathFaults_ keeps the
// shared_ptr until reset.
TransportFaults& World::faults(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return *faultsOf(path);
}

// The caller must hold mutex_. Every counted operation takes the next index, and a global fault
// planted for that index is removed on use. With 3 operations counted, injectFault(2, f) aims at
// index 5.
bool World::countOperation(uint64_t* index, OperationFault* fault) {
  *index = ++operations_;
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->first == *index) {
      *fault = it->second;
      faults_.erase(it);
      return true;
    }
  }
  return false;
}

void World::report(const Operation& op) {
  std::function<void(const Operation&)> observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer = observer_;
  }
  if (observer) observer(op);
}

uintptr_t World::open(const std::string& path, uint32_t* error) {
  std::shared_ptr<Device> device;
  uint32_t connection = 0;
  uintptr_t value = 0;
  Operation op;
  op.kind = Operation::Open;
  op.path = path;
  OperationFault fault;
  uint32_t refusal = err::ok;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    op.injected = countOperation(&op.index, &fault);
    refusal = faultsOf(path)->openRefusal();
    for (auto& i : interfaces_) {
      if (i.path == path) {
        device = i.device;
        break;
      }
    }
    // A connection and handle number are reserved only when the open may reach the device. If the
    // device or a per-path refusal then rejects it, they are spent and not reused.
    if (device && !(op.injected && fault.kind == OperationFault::Fail)) {
      connection = nextConnection_++;
      value = nextHandle_;
      nextHandle_ += 4;
    }
  }
  // A missing path wins over an injected failure, which wins over a per-path refusal. The device's
  // own open runs only when none of these applies.
  if (!device) {
    *error = op.error = err::fileNotFound;
  } else if (op.injected && fault.kind == OperationFault::Fail) {
    *error = op.error = fault.error;
  } else if (refusal != err::ok) {
    *error = op.error = refusal;
  } else {
    op.error = device->open(connection);
    *error = op.error;
  }
  // A failed open is still reported to the observer, but no handle is recorded.
  if (op.error != err::ok) {
    report(op);
    return 0;
  }
  {
    // The handle is recorded only after the device accepted, in a second locked section.
    std::lock_guard<std::mutex> lock(mutex_);
    handles_.push_back({value, connection, path, device});
    ++handlesOpened_;
  }
  op.handle = value;
  report(op);
  return value;
}

std::shared_ptr<Device> World::deviceOf(uintptr_t handle, uint32_t* error) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& h : handles_) {
    if (h.value == handle) {
      *error = err::ok;
      return h.device;
    }
  }
  *error = err::invalidHandle;
  return nullptr;
}

// Fills op.path from the handle. An unknown handle returns no device, is not counted as an
// operation and takes no global fault.
World::Target World::transferTarget(Operation& op, OperationFault* fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  Target t;
  for (auto& h : handles_)
    if (h.value == op.handle) {
      t.device = h.device;
      t.connection = h.connection;
      t.live = !h.dead;
      op.path = h.path;
    }
  // Only operations that reach a device are counted.
  if (t.device) {
    op.injected = countOperation(&op.index, fault);
    t.planted = faultsOf(op.path);
  }
  return t;
}

uint32_t World::write(uintptr_t handle, const uint8_t* data, uint32_t length, uint32_t* done) {
  *done = 0;
  Operation op;
  op.kind = Operation::Write;
  op.handle = handle;
  op.asked = length;
  op.data = data;
  OperationFault fault;
  const Target t = transferTarget(op, &fault);
  if (!t.device) return err::invalidHandle;
  // An injected global failure skips takeWrite entirely, so that write does not advance the path's
  // write counter.
  if (op.injected && fault.kind == OperationFault::Fail) {
    op.error = fault.error;
  } else {
    const uint32_t failure = t.planted->takeWrite(t.live, data, length);
    if (failure != err::ok)
      op.error = t.device->failedWrite(t.connection, data, length, failure);
    else
      op.error = t.device->write(t.connection, data, length, done);
  }
  op.done = *done;
  report(op);
  return op.error;
}

uint32_t World::read(uintptr_t handle, uint8_t* data, uint32_t length, uint32_t* done) {
  *done = 0;
  Operation op;
  op.kind = Operation::Read;
  op.handle = handle;
  op.asked = length;
  op.data = data;
  OperationFault fault;
  const Target t = transferTarget(op, &fault);
  if (!t.device) return err::invalidHandle;
  // An injected Shorten only lowers the size asked: maxBytes 8 on a 64-byte read asks for 8, and
  // the per-path faults then see 8 as the length.
  const uint32_t ask =
      op.injected && fault.kind == OperationFault::Shorten && fault.maxBytes < length
          ? fault.maxBytes
          : length;
  bool faulted = false;
  // Unlike a write, the path's read counter advances here even when a global failure follows.
  const ReadFault planted = t.planted->takeRead(t.live, ask, &faulted);
  auto transfer = [&](uint8_t* into, uint32_t* got) {
    return faulted ? t.device->faultedRead(t.connection, into, ask, planted, got)
                   : t.device->read(t.connection, into, ask, got);
  };
  if (op.injected && fault.kind == OperationFault::Fail) {
    // The transfer happens and is lost: the caller gets nothing.
    std::vector<uint8_t> lost(length);
    uint32_t got = 0;
    transfer(lost.data(), &got);
    *done = 0;
    op.error = fault.error;
  } else {
    op.error = transfer(data, done);
  }
  op.done = *done;
  report(op);
  return op.error;
}

// The handle is removed under the lock and the device connection closed after it. An unknown or
// already closed handle returns false and is not reported.
bool World::close(uintptr_t handle) {
  Handle closing;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(handles_.begin(), handles_.end(),
                           [&](const Handle& h) { return h.value == handle; });
    if (it == handles_.end()) return false;
    closing = *it;
    handles_.erase(it);
  }
  closing.device->close(closing.connection);
  Operation op;
  op.kind = Operation::Close;
  op.path = closing.path;
  op.handle = handle;
  report(op);
  return true;
}

void World::setOperationObserver(std::function<void(const Operation&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

uint64_t World::operationCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return operations_;
}

// nth counts from the current operation count, so 1 is the next counted operation; 0 plants
// nothing.
void World::injectFault(uint64_t nth, const OperationFault& fault) {
  if (nth == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back({operations_ + nth, fault});
}

void World::clearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

// The routed CloseHandle, ReadFile and WriteFile choose the world by this. Only open device
// handles are checked, so an enumeration set's value returns false.
bool World::isDeviceHandle(uintptr_t handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& h : handles_)
    if (h.value == handle) return true;
  return false;
}

size_t World::openHandleCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handles_.size();
}

uint64_t World::handlesOpened() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handlesOpened_;
}

// Members are copied at creation, so a later unplug or publish does not change an enumeration in
// progress. Sets and device handles share nextHandle_, so their values differ.
uintptr_t World::createSet(const Guid& cls) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each pending failure is used up by one creation, which returns 0 and makes no set.
  if (failSetCreations_ > 0) {
    --failSetCreations_;
    return 0;
  }
  Set set;
  set.value = nextHandle_;
  nextHandle_ += 4;
  for (auto& i : interfaces_)
    if (i.cls == cls) set.members.push_back(i);
  sets_.push_back(set);
  return set.value;
}

bool World::setMember(uintptr_t set, uint32_t index, InterfaceInfo* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& s : sets_) {
    if (s.value != set) continue;
    // An index past the last member returns false, which ends the caller's enumeration.
    if (index >= s.members.size()) return false;
    *out = s.members[index];
    return true;
  }
  return false;
}

bool World::destroySet(uintptr_t set) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(sets_.begin(), sets_.end(), [&](const Set& s) { return s.value == set; });
  if (it == sets_.end()) return false;
  sets_.erase(it);
  return true;
}

size_t World::openSetCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sets_.size();
}

// Replaces the pending count rather than adding to it; 0 or less stops the failures.
void World::failNextSetCreations(int count) {
  std::lock_guard<std::mutex> lock(mutex_);
  failSetCreations_ = count;
}

}  // namespace cvworld
