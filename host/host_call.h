// What the host is calling in a plug-in right now: a camera object's slot
// or a wheel export. The protocol trace names it on every line; the device
// operations a plug-in makes outside any call of the host (the host's own
// listing of the driver's interfaces) are not the plug-in's and are not
// traced. Each thread has its own: a plug-in's device operations run on the
// thread whose call made them, and two threads may call at once (an imager
// and its guider).
#pragma once

struct HostCall {
  int slot = -1;                   // the camera object's slot, or -1
  const char* exportName = nullptr;  // the export called, or null
  bool any() const { return slot >= 0 || exportName != nullptr; }
};

inline HostCall& CurrentHostCall() {
  thread_local HostCall call;
  return call;
}

// Marks a call of the host into a plug-in for as long as it lives; calls
// nest (an export that calls back into nothing of ours keeps the outer one).
class HostCallScope {
 public:
  explicit HostCallScope(int slot) : previous_(CurrentHostCall()) {
    CurrentHostCall() = HostCall{slot, nullptr};
  }
  explicit HostCallScope(const char* exportName) : previous_(CurrentHostCall()) {
    CurrentHostCall() = HostCall{-1, exportName};
  }
  ~HostCallScope() { CurrentHostCall() = previous_; }
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;

 private:
  HostCall previous_;
};
