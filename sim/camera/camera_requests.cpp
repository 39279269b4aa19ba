// The camera's command table: one handler per request. Commands with a
// reply leave it for the next read on the same handle; a new command on
// that handle discards a reply that was never read.
#include <algorithm>

#include "sim_camera.h"

namespace cvsim {

const SimCamera::HandlerEntry SimCamera::kHandlers[] = {
    {1, &SimCamera::wipeOrClear},      {2, &SimCamera::queueRead},
    {3, &SimCamera::queueRead},        {4, &SimCamera::setTimer},
    {5, &SimCamera::getTimer},         {6, &SimCamera::reset},
    {8, &SimCamera::sensorParameters}, {9, &SimCamera::relays},
    {14, &SimCamera::model},           {30, &SimCamera::coolerCommand},
    {31, &SimCamera::coolerCommand},   {32, &SimCamera::shutter},
    {255, &SimCamera::firmware},
};

void SimCamera::dispatch(Command& c) {
  if (!SetupBlock::Parse(c.bytes, c.length, &c.block)) {
    // Not a setup block: the endpoint stalls.
    c.understood = false;
    c.error = cvworld::err::genFailure;
    return;
  }
  c.understood = WellFormed(c.block, c.length);

  Connection& conn = connections_[c.connection];
  conn.hasReply = false;
  conn.reply.clear();

  for (const HandlerEntry& h : kHandlers)
    if (h.request == c.block.request) {
      (this->*h.handle)(c);
      return;
    }
  c.understood = false;
}

void SimCamera::setReply(uint32_t connection, std::vector<uint8_t> bytes) {
  Connection& c = connections_[connection];
  c.hasReply = true;
  c.reply = std::move(bytes);
}

void SimCamera::wipeOrClear(Command& c) {
  if (c.block.value == 0) {  // wipe pixels: every field of the sensor starts afresh
    const uint8_t sensor = c.block.index;
    if (sensor > 1) {
      c.understood = false;
      return;
    }
    restartFields(sensor, true, true, c.now);
  } else if (c.block.value == 8) {
    // Clear registers: empties the serial register; no charge moves.
    if (c.block.indexHigh > 1) c.understood = false;
  } else {
    c.understood = false;
  }
}

void SimCamera::queueRead(Command& c) {
  ReadRequest r;
  if (!ReadRequest::Parse(c.bytes, c.length, &r)) {
    c.understood = false;
    c.error = cvworld::err::genFailure;
    return;
  }
  const bool guideOk = r.sensor == 0 || (r.sensor == 1 && (spec_.capabilities & 0x08) &&
                                         spec_.guideWidth && spec_.guideHeight);
  const uint64_t bytes = DeliveryOf(spec_, r).bytes();
  if (!guideOk || r.field < 1 || r.field > 3 || bytes > kMaxRequestBytes) {
    // A request the camera cannot serve is ignored: nothing is queued and a
    // read for it times out.
    c.understood = false;
    return;
  }
  Job job;
  job.record.index = nextReadout_++;
  job.record.connection = c.connection;
  job.record.request = r;
  job.record.requestTick = c.now;
  if (r.delayed) {
    // The field (or fields) start afresh at the request and are read when
    // the camera's timer runs out.
    bool f0, f1;
    FieldsRead(spec_, r, &f0, &f1);
    restartFields(r.sensor, f0, f1, c.now);
    job.record.readoutTick = c.now + r.delayMs;
  } else {
    job.record.readoutTick = c.now;
  }
  queue_.push_back(std::move(job));
  settle(c.now);
  // An empty area reads (and clears) the CCD but sends nothing.
  if (queue_.back().settled && queue_.back().data.empty()) queue_.pop_back();
}

// Set timer: replaces the time left of the oldest pending delayed read.
void SimCamera::setTimer(Command& c) {
  if (c.length < 12) {
    c.understood = false;
    return;
  }
  const uint32_t ms = Le32(c.bytes + 8);
  for (auto& j : queue_)
    if (!j.settled && j.record.request.delayed) {
      j.record.readoutTick = c.now + ms;
      break;
    }
  settle(c.now);
}

// Get timer: the time left of the oldest pending delayed read, else 0.
void SimCamera::getTimer(Command& c) {
  uint32_t left = 0;
  for (auto& j : queue_)
    if (!j.settled && j.record.request.delayed) {
      left = static_cast<uint32_t>(j.record.readoutTick > c.now ? j.record.readoutTick - c.now : 0);
      break;
    }
  setReply(c.connection, Le32Bytes(left));
}

// Reset: forgets what this handle asked for and has not read.
void SimCamera::reset(Command& c) { dropJobsOf(c.connection); }

void SimCamera::sensorParameters(Command& c) {
  const uint8_t which = c.block.index;
  const bool guide = which == 1;
  if (which > 1 || (guide && !(spec_.capabilities & 0x08))) {
    c.understood = false;  // no such sensor: no answer
    return;
  }
  std::vector<uint8_t> p(17, 0);
  // Bytes the plug-in does not use carry plausible values of their own:
  // record version, pixel pitch in 0.1 um, readout clock in kHz, gain.
  p[0] = 0x01;
  Put16(p, 2, guide ? spec_.guideWidth : spec_.width);
  Put16(p, 4, guide ? 98 : 64);
  Put16(p, 6, guide ? spec_.guideHeight : spec_.height);
  Put16(p, 8, 10000);
  Put16(p, 10, 0);
  Put16(p, 12, 15);
  p[14] = guide ? 8 : spec_.bitsPerPixel;
  p[15] = guide ? 1 : 0;
  p[16] = spec_.capabilities;
  setReply(c.connection, std::move(p));
}

void SimCamera::relays(Command& c) {
  const uint8_t lines = static_cast<uint8_t>(c.block.value);
  light_.setRelays(c.now, lines & 0x0F);
  if (lines & 0xF0) c.understood = false;
}

void SimCamera::model(Command& c) {
  setReply(c.connection,
           {static_cast<uint8_t>(spec_.model), static_cast<uint8_t>(spec_.model >> 8)});
}

// 30 sets the cooler (setpoint count, on flag in the index) and 31 only
// polls it; both answer with the temperature and status.
void SimCamera::coolerCommand(Command& c) {
  if (c.block.request == 30 && (spec_.capabilities & 0x10))
    cooler_.setpoint(c.block.value & 0x7FFF, c.block.index != 0, c.now);
  std::vector<uint8_t> reply(3, 0);
  cooler_.reply(reply.data(), c.now);
  setReply(c.connection, std::move(reply));
}

// Shutter: 0x4000 opens, 0x8000 closes; the reply is its state.
void SimCamera::shutter(Command& c) {
  if (c.block.value == 0x4000 || c.block.value == 0x8000)
    light_.setShutter(c.now, c.block.value == 0x4000);
  else
    c.understood = false;
  setReply(c.connection, {static_cast<uint8_t>(light_.shutterOpen() ? 1 : 0), 0});
}

void SimCamera::firmware(Command& c) { setReply(c.connection, Le32Bytes(spec_.firmware)); }

}  // namespace cvsim
