// The simulated device world behind our Win32 stand-in.
//
// Devices publish interfaces (a class GUID and a device path) here; the
// stand-in's device-setup calls enumerate them, its file calls open, write,
// read and close them through handles, and its HID calls ask them for their
// identifiers. Nothing in this header uses Win32 names, so the same world can
// sit behind the real DLLs in a Windows test host as well.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace cvworld {

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
  bool operator==(const Guid& o) const;
  bool operator!=(const Guid& o) const { return !(*this == o); }
};

// Interface class that the HID services report.
extern const Guid kHidClass;

// OS error codes the world reports (values as the system defines them).
namespace err {
constexpr uint32_t ok = 0;
constexpr uint32_t fileNotFound = 2;
constexpr uint32_t accessDenied = 5;
constexpr uint32_t invalidHandle = 6;
constexpr uint32_t genFailure = 31;
constexpr uint32_t sharingViolation = 32;
constexpr uint32_t semTimeout = 121;
constexpr uint32_t deviceNotConnected = 1167;
}  // namespace err

class TransportFaults;

// How a read is to fare under the transport faults planted on its device
// (World::faults). Nothing planted: no failure, limit = the length asked.
struct ReadFault {
  bool fail = false;    // the transfer is lost and the read reports `error`
  uint32_t error = 0;
  uint32_t limit = 0;   // the most bytes the read may deliver
  bool silent = false;  // the device has fallen silent

  // Nothing planted on a read of `length` bytes.
  static ReadFault None(uint32_t length) {
    ReadFault f;
    f.limit = length;
    return f;
  }
};

// A device behind one or more interfaces. Each open handle is a connection
// with a number of its own, so a device can tell two handles apart (the
// imager and an attached guider share one camera through two handles).
class Device {
 public:
  virtual ~Device() = default;
  // Return 0 to accept the open, or the OS error code to refuse it.
  virtual uint32_t open(uint32_t connection) {
    (void)connection;
    return err::ok;
  }
  virtual void close(uint32_t connection) { (void)connection; }
  // Return 0 on success or an OS error code; *done receives the byte count.
  virtual uint32_t write(uint32_t connection, const uint8_t* data, uint32_t length,
                         uint32_t* done) = 0;
  virtual uint32_t read(uint32_t connection, uint8_t* data, uint32_t length, uint32_t* done) = 0;
  // HID devices report their identifiers; others return false.
  virtual bool hidAttributes(uint16_t* vendor, uint16_t* product, uint16_t* version) {
    (void)vendor;
    (void)product;
    (void)version;
    return false;
  }
  // The device was unplugged (true) or plugged back in (false).
  virtual void setUnplugged(bool unplugged) { (void)unplugged; }

  // Transport faults planted with World::faults reach the device here, so
  // that it keeps or loses what it would have (world.cpp has the defaults).
  // A write the transport failed: by default the device never sees it.
  virtual uint32_t failedWrite(uint32_t connection, const uint8_t* data, uint32_t length,
                               uint32_t error);
  // A read under a planted fault. By default a silent device lets the read
  // wait the driver time-out (5000 ms) on the clock and fail with
  // ERROR_SEM_TIMEOUT; a failed read is made (so the data the device owed
  // are gone, as after a transfer the driver gave up on) and reports the
  // error and no bytes; a short one asks the device for at most the limit.
  virtual uint32_t faultedRead(uint32_t connection, uint8_t* data, uint32_t length,
                               const ReadFault& fault, uint32_t* done);
};
// A device that serves a read the same way whether a fault is planted on it
// or not: read() and faultedRead() both come to its transfer().
class TransferDevice : public Device {
 public:
  uint32_t read(uint32_t connection, uint8_t* data, uint32_t length, uint32_t* done) final {
    return transfer(connection, data, length, ReadFault::None(length), done);
  }
  uint32_t faultedRead(uint32_t connection, uint8_t* data, uint32_t length,
                       const ReadFault& fault, uint32_t* done) final {
    return transfer(connection, data, length, fault, done);
  }

 protected:
  virtual uint32_t transfer(uint32_t connection, uint8_t* data, uint32_t length,
                            const ReadFault& fault, uint32_t* done) = 0;
};


struct InterfaceInfo {
  Guid cls;
  std::string path;
  std::shared_ptr<Device> device;
};

// One device operation as the world saw it (see World::setOperationObserver).
struct Operation {
  enum Kind { Open, Write, Read, Close };
  Kind kind = Open;
  uint64_t index = 0;    // counted operations so far, this one included (0 for a close)
  std::string path;
  uintptr_t handle = 0;  // the handle used (what an open returned; 0 if it failed)
  uint32_t asked = 0;    // bytes to write or read
  uint32_t done = 0;     // bytes written or read
  uint32_t error = 0;    // what the operation returned (0: success)
  bool injected = false; // a fault planted with injectFault decided it
  const uint8_t* data = nullptr;  // a write's bytes, or a read's (done of them);
                                  // valid while the observer runs
};

// A fault for one counted operation. Fail: an open is refused, a write is
// not handed to the device, a read is handed to the device (so the data it
// was owed are gone, as after a transfer the driver gave up on) and then
// reports the error and no bytes. Shorten (reads only): the device is asked
// for at most maxBytes, and the read succeeds with what came.
struct OperationFault {
  enum Kind { Fail, Shorten };
  Kind kind = Fail;
  uint32_t error = err::genFailure;
  uint32_t maxBytes = 0;
};

class World {
 public:
  static World& instance();

  // Forget every interface, close every handle, remove every planted fault.
  // The clock is left as it is.
  void reset();

  // Publish an interface; interfaces enumerate in the order published.
  void publish(const Guid& cls, const std::string& path, std::shared_ptr<Device> device);
  // Remove the interfaces on this path from enumeration; their device is told
  // it was unplugged, and every handle on it fails from now on.
  void unplug(const std::string& path);
  // Publish again what unplug removed, at the end of the enumeration order.
  void replug(const std::string& path);
  std::vector<InterfaceInfo> present(const Guid& cls) const;

  // Handles. open returns 0 and sets *error on failure.
  uintptr_t open(const std::string& path, uint32_t* error);
  uint32_t write(uintptr_t handle, const uint8_t* data, uint32_t length, uint32_t* done);
  uint32_t read(uintptr_t handle, uint8_t* data, uint32_t length, uint32_t* done);
  bool close(uintptr_t handle);
  bool isDeviceHandle(uintptr_t handle) const;
  std::shared_ptr<Device> deviceOf(uintptr_t handle, uint32_t* error) const;
  size_t openHandleCount() const;
  uint64_t handlesOpened() const;

  // Operations on handles: opens, writes and reads are counted (closes are
  // reported but not counted, and cannot fail). The observer is called,
  // outside the world's lock, after each of them; pass an empty function
  // to remove it.
  void setOperationObserver(std::function<void(const Operation&)> observer);
  uint64_t operationCount() const;
  // Plant a fault on the nth counted operation from now (1: the next one).
  // Several may be planted; reset() and clearFaults() remove them.
  void injectFault(uint64_t nth, const OperationFault& fault);
  void clearFaults();
  // The transport faults of the device on this path, counted per device
  // (transport_faults.h). They stay with the path until reset().
  TransportFaults& faults(const std::string& path);

  // Enumeration sets (what SetupDiGetClassDevs hands out).
  uintptr_t createSet(const Guid& cls);
  bool setMember(uintptr_t set, uint32_t index, InterfaceInfo* out) const;
  bool destroySet(uintptr_t set);
  size_t openSetCount() const;
  // Make the next createSet calls fail (count of failures to inject).
  void failNextSetCreations(int count);

 private:
  World() = default;
  struct Handle {
    uintptr_t value;
    uint32_t connection;
    std::string path;
    std::shared_ptr<Device> device;
    bool dead = false;  // its device was unplugged: planted faults pass it by
  };
  struct Set {
    uintptr_t value;
    std::vector<InterfaceInfo> members;
  };
  mutable std::mutex mutex_;
  std::vector<InterfaceInfo> interfaces_;
  std::vector<InterfaceInfo> unplugged_;
  std::vector<Handle> handles_;
  std::vector<Set> sets_;
  // Handles and sets are numbered from here. A Windows test host sets a
  // base far from the system's own handle values, so that a handle the
  // plug-in's runtime passes to CloseHandle is never taken for a device's.
#ifdef CVWORLD_HANDLE_BASE
  uintptr_t nextHandle_ = CVWORLD_HANDLE_BASE;
#else
  uintptr_t nextHandle_ = 0x1000;
#endif
  uint32_t nextConnection_ = 1;
  uint64_t handlesOpened_ = 0;
  int failSetCreations_ = 0;
  uint64_t operations_ = 0;
  std::vector<std::pair<uint64_t, OperationFault>> faults_;
  std::function<void(const Operation&)> observer_;
  std::map<std::string, std::shared_ptr<TransportFaults>> pathFaults_;
  // Under mutex_: the faults of a path, made when first asked for.
  std::shared_ptr<TransportFaults> faultsOf(const std::string& path);
  // Under mutex_: counts an operation and takes the fault planted on it.
  bool countOperation(uint64_t* index, OperationFault* fault);
  // Where a write or read on op.handle goes: the device (null for a handle
  // that is not open), its connection, whether the handle outlived an
  // unplugging, and the faults planted on its path.
  struct Target {
    std::shared_ptr<Device> device;
    uint32_t connection = 0;
    bool live = false;
    std::shared_ptr<TransportFaults> planted;
  };
  // Fills in op's path, counts the operation and takes the fault planted on it.
  Target transferTarget(Operation& op, OperationFault* fault);
  void report(const Operation& op);
};

}  // namespace cvworld
