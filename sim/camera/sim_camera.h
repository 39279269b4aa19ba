// A simulated camera of the maker's, standing in for the USB camera driver
// and the camera behind it: it is published under the driver's interface
// class with a device path that carries its vendor and product identifiers,
// and it is opened, written and read through the stand-in's handles.
//
// What the camera does, in short (details beside the code):
// - Commands are 8-byte setup blocks, some with a payload in the same write.
//   Commands with a reply (model, parameters, firmware, timer, cooler,
//   shutter) leave it for the next read on the same handle; a new command on
//   that handle discards a reply that was never read.
// - Read requests (2: delayed, 3: now) queue pixel data. The data come out
//   of one bulk pipe shared by all handles, in request order, each request's
//   data as one block: a read returns at most what is left of the block at
//   the head of the queue and never runs into the next one. The transfer
//   takes bytes / rate (40 MB/s by default), rounded up to whole
//   milliseconds, on cvsim::Clock; transfers on the pipe do not overlap.
// - A read with nothing to return waits the driver time-out (5000 ms by
//   default) on the clock and fails with ERROR_SEM_TIMEOUT.
// - Charge: each field (or the whole sensor when progressive, and the guide
//   head) integrates from its last wipe or read. Light comes from a Scene,
//   through the shutter (imaging CCD of a camera with a shutter only) and
//   moved by the guide relays; the sample is Digitize(NoiseModel, ...).
//   A read now collects the charge at the request; a delayed read restarts
//   its field(s) at the request and collects them when the camera's timer
//   runs out (request + delay; a set-timer replaces the time left of the
//   oldest pending delayed read). Field selectors 1 and 2 read one field of
//   an interlaced sensor, 3 both at once (each delivered line the sum of a
//   line pair); on a progressive sensor and the guide head every selector
//   reads the whole sensor.
// - Guiding: while relay 0x08 is on the sky moves toward increasing columns
//   at the guide rate, 0x01 toward decreasing columns, 0x04 toward
//   increasing rows, 0x02 toward decreasing rows; opposite lines cancel.
// - Reset (request 6) drops the unread data of the handle that sends it,
//   not the other handle's; closing a handle does the same. Requests the
//   camera cannot serve (no guide head, a bad field selector, more than
//   256 MiB) are accepted but queue nothing, and are logged as not
//   understood; a write shorter than a setup block, or a read request
//   without its payload, fails with ERROR_GEN_FAILURE.
//
// The pieces: wire_format.h (setup blocks, read requests), delivery_layout.h
// (what each delivered sample holds, per shape), test_pattern.h, sky_render.h
// (the sky through the noise model), light_history.h (relays, shutter and
// guiding over time); the command table's handlers are
// in camera_requests.cpp, the queue and the pipe in camera_transport.cpp.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cooler_model.h"
#include "delivery_layout.h"
#include "light_history.h"
#include "scene.h"
#include "sensor_description.h"
#include "sky_render.h"
#include "test_pattern.h"
#include "wire_format.h"
#include "world.h"

namespace cvsim {

// One block written to the camera, as its log keeps it.
struct LoggedWrite {
  uint64_t tick;
  uint32_t connection;
  std::vector<uint8_t> bytes;
  uint32_t error = 0;      // what the write returned (0: accepted)
  bool understood = true;  // a command of the table with its proper layout
};

// One read of the camera.
struct LoggedRead {
  enum Source { Nothing, Reply, Pixels };
  uint64_t tick = 0;        // when the read was made
  uint64_t endTick = 0;     // when it returned
  uint32_t connection = 0;
  uint32_t asked = 0;
  uint32_t delivered = 0;
  uint32_t error = 0;
  Source source = Nothing;
  uint32_t requester = 0;   // connection that wrote the request of these pixels
  uint64_t requestIndex = 0;  // Readout::index of these pixels
};

// One readout of the CCD: a read request whose charge was collected.
struct Readout {
  uint64_t index = 0;        // 1, 2, ... in request order
  uint32_t connection = 0;   // who wrote the request
  ReadRequest request;
  uint64_t requestTick = 0;
  uint64_t readoutTick = 0;  // when the charge was collected (request + delay for request 2)
  FieldWindows windows;
  uint64_t bytes = 0;
  double temperatureC = 0;
};

class SimCamera : public cvworld::TransferDevice {
 public:
  explicit SimCamera(const SensorSpec& spec);

  const SensorSpec& spec() const { return spec_; }

  // Logs.
  std::vector<LoggedWrite> writes() const;
  std::vector<LoggedWrite> writes(uint32_t connection) const;
  std::vector<LoggedRead> reads() const;
  std::vector<Readout> readouts() const;
  void clearLog();
  // Connections (handles) ever opened on this camera, in order.
  std::vector<uint32_t> connections() const;

  // Transport and sensor settings.
  void setTransferRate(double bytesPerSecond);  // default 40e6
  void setDriverTimeout(uint32_t ms);           // default 5000
  void setGuideRate(double pixelsPerSecond);    // default 5 pixels per second per line
  void setTestPattern(bool on);                 // pattern instead of sky and noise
  void setNoise(const NoiseModel& noise);       // enabled = false: "sky without noise"
  NoiseModel noise() const;
  void setSky(const SkyParams& params);         // MakeSky for both sensors (guide head: seed + 1)
  // Replace the scenes; a null guide scene keeps the guide head's.
  void setScene(std::shared_ptr<const Scene> imaging, std::shared_ptr<const Scene> guide = nullptr);
  CoolerModel& cooler() { return cooler_; }

  // State as the camera has it now.
  uint8_t relayMask() const;
  bool shutterOpen() const;
  size_t queuedReadouts() const;  // requests whose data have not been read whole
  // Where guiding has moved the sky on the sensor at time ms, in pixels.
  void skyShift(uint64_t ms, double* dx, double* dy) const;

  // What a request returns when its fields collected light over `windows`,
  // with the camera's present scene, noise, shutter and relay history, and
  // the cooler's temperature at windows.end; in test-pattern mode the
  // pattern. This is how the camera itself makes the data of a readout.
  std::vector<uint8_t> predict(const ReadRequest& request, const FieldWindows& windows,
                               uint64_t readIndex = 0) const;

  // cvworld::Device
  uint32_t open(uint32_t connection) override;
  void close(uint32_t connection) override;
  uint32_t write(uint32_t connection, const uint8_t* data, uint32_t length,
                 uint32_t* done) override;
  // Transport faults (planted with World::faults). A failed write is logged
  // with its error and not acted on. A failed read returns nothing, and the
  // block it was reading (reply or pixel data) is dropped, as a driver
  // flushes its pipe after a failed transfer; a short one delivers at most
  // the limit and the rest of pixel data stays queued. A silent camera lets
  // every read wait the driver time-out and fail with ERROR_SEM_TIMEOUT.
  uint32_t failedWrite(uint32_t connection, const uint8_t* data, uint32_t length,
                       uint32_t error) override;
  // Unplugged, every I/O fails with ERROR_DEVICE_NOT_CONNECTED and opens are
  // refused; the camera loses power, so queued data and replies are gone.
  // Handles that were open stay dead after a replug: only new opens work.
  void setUnplugged(bool unplugged) override;

 private:
  struct Connection {
    bool dead = false;
    bool hasReply = false;
    std::vector<uint8_t> reply;
  };
  struct Job {
    Readout record;
    bool settled = false;       // charge collected, data made
    std::vector<uint8_t> data;
    size_t offset = 0;          // bytes already delivered
  };
  // A write as the request handlers see it; they set error and understood.
  struct Command {
    uint32_t connection;
    const uint8_t* bytes;
    uint32_t length;
    uint64_t now;
    SetupBlock block;
    uint32_t error = cvworld::err::ok;
    bool understood = true;
  };
  using Handler = void (SimCamera::*)(Command&);
  struct HandlerEntry {
    uint8_t request;
    Handler handle;
  };
  static const HandlerEntry kHandlers[];

  // All private members below run with mutex_ held.

  // The command table (camera_requests.cpp).
  void dispatch(Command& c);
  void wipeOrClear(Command& c);       // 1
  void queueRead(Command& c);         // 2, 3
  void setTimer(Command& c);          // 4
  void getTimer(Command& c);          // 5
  void reset(Command& c);             // 6
  void sensorParameters(Command& c);  // 8
  void relays(Command& c);            // 9
  void model(Command& c);             // 14
  void coolerCommand(Command& c);     // 30, 31
  void shutter(Command& c);           // 32
  void firmware(Command& c);          // 255
  void setReply(uint32_t connection, std::vector<uint8_t> bytes);

  // The readout queue and the pipe (camera_transport.cpp).
  bool gone(uint32_t connection) const;
  // Every read, under a planted fault or not (cvworld::TransferDevice).
  uint32_t transfer(uint32_t connection, uint8_t* data, uint32_t length,
                    const cvworld::ReadFault& fault, uint32_t* done) override;
  void settle(uint64_t now);
  void collect(Job& job);
  void restartFields(int sensor, bool field0, bool field1, uint64_t tick);
  void dropJobsOf(uint32_t connection);
  std::vector<uint8_t> render(const ReadRequest& request, const FieldWindows& windows,
                              uint64_t readIndex) const;
  void logRead(const LoggedRead& r) { reads_.push_back(r); }

  // Unplugged: queued data, replies and charge are gone (sim_camera.cpp).
  void powerLoss();

  SensorSpec spec_;
  mutable std::mutex mutex_;
  bool unplugged_ = false;
  std::vector<LoggedWrite> writes_;
  std::vector<LoggedRead> reads_;
  std::vector<Readout> readouts_;
  std::vector<uint32_t> connectionOrder_;
  std::map<uint32_t, Connection> connections_;
  std::deque<Job> queue_;
  uint64_t nextReadout_ = 1;
  uint64_t busUntil_ = 0;

  double bytesPerSecond_ = 40e6;
  uint32_t timeoutMs_ = 5000;
  bool testPattern_ = false;
  NoiseModel noise_;
  SkyRender sky_;
  LightHistory light_;
  // Field integration starts: [sensor][field index].
  uint64_t fieldStart_[2][2] = {{0, 0}, {0, 0}};

  mutable CoolerModel cooler_;  // locks itself
};

// The device path a camera of this product gets, in the driver's lower case,
// with `instance` making it unique.
std::string CameraDevicePath(const std::string& productKey, int instance);

// Creates a camera of the given product and publishes it in the world.
std::shared_ptr<SimCamera> AttachCamera(const std::string& productKey, int instance = 0);
// The same for a given spec (a model the catalogue lists under a shared
// product identifier, or a custom geometry).
std::shared_ptr<SimCamera> AttachCamera(const SensorSpec& spec, int instance);

}  // namespace cvsim
