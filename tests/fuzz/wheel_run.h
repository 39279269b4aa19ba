// The calls of the wheel fuzz target: the wheel's exports under arbitrary
// call sequences, against a simulated wheel whose answers the input can
// replace with reports of any length and content, and whose faults it can
// switch at any moment.
//
// Input: wheel set-up (positions, count at power-up, start position, debug
// log on), then up to kMaxOps operations: op code (u8) and arguments.
// After every input the plug-in disconnects; no handle may be left open.
//
// Two drivers run these calls: the libFuzzer target (wheel.cpp), which links
// the plug-in's objects, and the Wine replay host (tests/windows/fuzz_replay),
// which loads the real DLL afresh for every input. The Plugin argument of
// RunWheelCalls offers the ten exports under their own names, and:
//   setDirection(v)   the motion mode: 1 bidirectional; 0 and 2 (any value
//                     but 1) always forward
//   startDebugLog()   the debug log on, into a sink
//   stopDebugLog()    off again, after the last disconnect
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "armed_replies.h"
#include "clock.h"
#include "fuzz_input.h"
#include "sim_wheel.h"
#include "transport_faults.h"
#include "world.h"
#include "dialogs/message_boxes.h"

namespace fuzz_wheel {

constexpr int kMaxOps = 32;
constexpr uint64_t kReadingBudget = 4000;

inline uint64_t g_readings = 0;

// The simulated wheel, with the input's replies laid over it.
using FuzzWheel = ArmedDevice<cvsim::SimWheel>;

template <typename Plugin>
void RunWheelCalls(const uint8_t* data, size_t size, Plugin& plugin) {
  FuzzInput in(data, size);
  cvworld::World& world = cvworld::World::instance();
  cvsim::Clock& clock = cvsim::Clock::instance();
  world.reset();
  cvdlg::resetMessageBoxes();
  clock.useVirtualTime(in.u32());
  clock.setSpinStep(1);
  clock.setTickHook([](uint64_t) {
    if (++g_readings > kReadingBudget)
      cvsim::Clock::instance().advance(std::min<uint64_t>(g_readings - kReadingBudget, 4096) * 1024);
  });
  cvsim::WheelConfig config;
  const uint8_t setup = in.u8();
  config.positions = 1 + in.u8() % 9;
  config.startPosition = 1 + in.u8() % config.positions;
  config.countAtPowerUp = !(setup & 1);
  if (setup & 2) config.slotMs = 1 + in.u16();
  if (setup & 4) config.readTimeoutMs = in.u16();
  if (setup & 8) config.reinitMs = in.u16() * 10ull;
  auto sim = std::make_shared<cvsim::SimWheel>(config);
  auto device = std::make_shared<FuzzWheel>(sim);
  const std::string path = cvsim::HidDevicePath(config.vendor, config.product, 0);
  if (setup & 16) cvsim::AttachPlainHid(0x1234, 0x0001, 0, !(setup & 32));
  world.publish(cvworld::kHidClass, path, device);
  if (setup & 64) plugin.startDebugLog();

  for (int op = 0; op < kMaxOps && !in.empty(); ++op) {
    g_readings = 0;
    const int code = in.u8() % 14;
    switch (code) {
      case 0: plugin.cfwapiConnect(); break;
      case 1: {
        int c = 0;
        plugin.cfwapiIsConnected((in.u8() & 1) ? &c : nullptr);
        break;
      }
      case 2: plugin.cfwapiDisconnect(); break;
      case 3: {
        int n = 0;
        plugin.cfwapiGetNumberFilters((in.u8() & 1) ? &n : nullptr);
        break;
      }
      case 4: {
        const uint8_t c = in.u8();
        plugin.cfwapiMoveTo(c < 0xF0 ? static_cast<int>(c % 10) - 1 : in.i32());
        break;
      }
      case 5:
      case 6: {
        const int n = static_cast<int>(in.u8() % 48) - 1;
        std::unique_ptr<char[]> text(n > 0 ? new char[n] : nullptr);
        if (code == 5)
          plugin.DynDrvrGetDeviceName(text.get(), n);
        else
          plugin.cfwapiGetDescription(text.get(), n);
        break;
      }
      case 7: {
        int id = 0;
        plugin.DynDrvrGetDeviceId((in.u8() & 1) ? &id : nullptr);
        (void)plugin.cfwapiGetDLLVersion();
        break;
      }
      case 8: {
        // Faults of the transport, then of the wheel itself.
        cvworld::TransportFaults& t = world.faults(path);
        const uint8_t bits = in.u8();
        t.refuseOpen(bits & 1 ? cvworld::err::accessDenied : 0);
        t.failAllWrites(bits & 2, cvworld::err::genFailure);
        t.failAllReads(bits & 4, cvworld::err::semTimeout);
        const uint32_t replyBytes = (bits >> 3) % 5;
        t.shortenAllReads(replyBytes < 4, replyBytes);
        cvsim::WheelFaults f;
        if (bits & 0x80) f.reportedCount = in.u8();
        f.stuck = (bits & 0x40) != 0;
        t.setSilent((in.u8() % 4) == 0);
        sim->setFaults(f);
        break;
      }
      case 9: {
        const int nth = 1 + in.u8() % 6;
        device->armReply(nth, in.bytes(in.u8() % 9));
        break;
      }
      case 10: {
        const uint8_t c = in.u8();
        clock.advance(c < 0xF0 ? c * 50u : in.u32());
        break;
      }
      case 11:
        if (in.u8() & 1)
          world.unplug(path);
        else
          world.replug(path);
        break;
      case 12: plugin.setDirection(in.u8() % 3); break;
      case 13:
        world.faults(path).clear();
        world.faults(path).refuseOpen(0);
        sim->setFaults(cvsim::WheelFaults());
        break;
    }
  }

  g_readings = 0;
  plugin.cfwapiDisconnect();
  CHECK(world.openHandleCount() == 0);
  plugin.stopDebugLog();
  clock.setTickHook(nullptr);
  world.reset();
  cvdlg::resetMessageBoxes();
}

}  // namespace fuzz_wheel
