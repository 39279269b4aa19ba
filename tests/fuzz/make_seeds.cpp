// Writes the seed corpus of the fuzz targets: the scenarios of the test
// suites (a full exposure in each readout mode on each kind of sensor, an
// abandoned exposure, guiding, cooling, a camera that fails or answers
// nonsense; connecting and moving the wheel; the reorderings at the sizes
// the readout uses), encoded the way each target reads its input.
//
//   fuzz_make_seeds <dir>    creates <dir>/<target>/<name> for every seed
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_input.h"

namespace {

std::string g_root;

void Save(const std::string& target, const std::string& name, const FuzzOutput& o) {
  const std::string dir = g_root + "/" + target;
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    return;
  }
  std::fwrite(o.bytes().data(), 1, o.bytes().size(), f);
  std::fclose(f);
}

// ---- Camera: operation codes of camera_calls.cpp ----
enum CamOp : uint8_t {
  kChipSize = 0, kBinIndex = 1, kSubframe = 2, kStart = 3, kComplete = 4, kEnd = 5,
  kBeforeDownload = 6, kReadout = 7, kRelays = 8, kRegulate = 9, kQueryTemp = 10,
  kShutter = 11, kAdvance = 12, kFault = 13, kReply = 14, kLink = 15, kDisconnect = 16,
  kMode = 17, kUnplug = 18, kSpin = 19, kName = 20, kAnswerOnly = 21, kSimSetting = 22,
  kFind = 23,
};
// Indexes into cvsim::Catalogue() and into the targets' tables.
enum Camera : uint8_t { kT21 = 4, kRQ2 = 10, kRQ3 = 12, kR31 = 17, kR32 = 18, kUsb2 = 21 };
enum Seconds : uint8_t { k0s = 0, k50ms = 2, k1s = 4, k2500ms = 5, k31s = 7, k65s = 8 };

FuzzOutput Camera(uint8_t camera, uint8_t layout, uint32_t tick = 1000, uint8_t step = 0) {
  FuzzOutput o;
  o.u32(tick).u8(step).u8(camera).u8(0).u16(64 + 7).u16(40).u8(0).u8(0).u8(layout);
  return o;
}
FuzzOutput& Op(FuzzOutput& o, CamOp op) { return o.u8(0).u8(op); }

// Chip size at bin b, full subframe, exposure, polls, download, readout.
void Cycle(FuzzOutput& o, uint8_t bin, uint8_t seconds, uint8_t type = 1) {
  Op(o, kChipSize).u8(bin).u8(bin);
  Op(o, kSubframe).u8(0).u8(0).u8(0).u8(255).u8(255);
  Op(o, kStart).u8(seconds).u8(type).u8(0);
  Op(o, kComplete).u8(1);
  Op(o, kAdvance).u8(200);
  Op(o, kComplete).u8(1);
  Op(o, kEnd).u8(0).u8(0);
  Op(o, kBeforeDownload);
  Op(o, kReadout);
}

void CameraSeeds() {
  const char* t = "fuzz_camera_calls";
  // Every readout mode on a progressive, an interlaced, the pair-delivering
  // and the column-field sensor.
  const uint8_t cameras[] = {kT21, kRQ2, kRQ3, kR31, kR32, kUsb2};
  for (uint8_t c : cameras) {
    for (uint8_t mode = 0; mode < 4; ++mode) {
      for (uint8_t s : {k50ms, k2500ms}) {
        FuzzOutput o = Camera(c, 2);
        Op(o, kMode).u8(mode);
        Cycle(o, 0, s);
        Cycle(o, 1, s, 2);
        Save(t, "cycle-" + std::to_string(c) + "-mode" + std::to_string(mode) + "-" +
                    std::to_string(s),
             o);
      }
    }
  }
  // Odd subframe and bins 2 and 4 on the interlaced sensor.
  {
    FuzzOutput o = Camera(kRQ2, 2);
    Op(o, kChipSize).u8(2).u8(2);
    Op(o, kSubframe).u8(0).u8(30).u8(50).u8(200).u8(201);
    Op(o, kStart).u8(k1s).u8(1).u8(0);
    Op(o, kAdvance).u8(20);
    Op(o, kBeforeDownload);
    Op(o, kReadout);
    Save(t, "subframe-interlaced", o);
  }
  // An exposure thrown away in the middle, then a good one.
  {
    FuzzOutput o = Camera(kRQ2, 2);
    Op(o, kMode).u8(1);
    Op(o, kChipSize).u8(0).u8(0);
    Op(o, kSubframe).u8(0).u8(0).u8(0).u8(255).u8(255);
    Op(o, kStart).u8(k31s).u8(1).u8(0);
    Op(o, kAdvance).u8(100);
    Op(o, kComplete).u8(1);
    Op(o, kEnd).u8(1).u8(0);
    Cycle(o, 0, k50ms);
    Save(t, "abandoned", o);
  }
  // A long exposure with register clears, across the tick counter's wrap.
  {
    FuzzOutput o = Camera(kRQ2, 2, 0xFFFF0000u, 2);
    Op(o, kMode).u8(3);
    Cycle(o, 0, k65s);
    Save(t, "wrap-interlaced", o);
  }
  // The attached guider's guide head, with relay pulses between frames.
  for (uint8_t c : {kT21, kRQ3}) {
    FuzzOutput o = Camera(c, 3);
    Cycle(o, 0, k50ms);
    Op(o, kRelays).u8(5).u8(0).u8(3).u8(0).u8(1).u8(1);
    Cycle(o, 1, k1s);
    Save(t, "guider-" + std::to_string(c), o);
  }
  {
    // The attached guider's read requested and never collected: its
    // disconnect must give the shared camera's read lock back.
    FuzzOutput o = Camera(kT21, 3);
    Op(o, kChipSize).u8(0).u8(0);
    Op(o, kSubframe).u8(0).u8(0).u8(0).u8(255).u8(255);
    Op(o, kStart).u8(k50ms).u8(1).u8(0);
    Op(o, kComplete).u8(1);
    Op(o, kAdvance).u8(200);
    Op(o, kEnd).u8(0).u8(0);
    Op(o, kBeforeDownload);
    Save(t, "guider-read-left-outstanding", o);
  }
  // Guiding, cooling and the shutter on the imager.
  {
    FuzzOutput o = Camera(kT21, 2);
    Op(o, kRelays).u8(10).u8(0).u8(0).u8(20).u8(1).u8(1);
    Op(o, kRelays).u8(1).u8(1).u8(0).u8(0).u8(1).u8(1);
    Op(o, kRelays).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    Op(o, kRegulate).u8(1).u8(45);
    Op(o, kQueryTemp).u8(11);
    Op(o, kAdvance).u8(100);
    Op(o, kQueryTemp).u8(3);
    Op(o, kShutter).u8(1);
    Op(o, kShutter).u8(0);
    Op(o, kAnswerOnly).u8(3);
    Op(o, kName).u8(5);
    Op(o, kDisconnect).u8(1);
    Op(o, kLink);
    Save(t, "hardware", o);
  }
  // The camera fails, comes up short, or answers bytes of its own.
  for (uint8_t kind = 0; kind < 4; ++kind) {
    for (uint8_t nth = 1; nth <= 3; ++nth) {
      FuzzOutput o = Camera(kind % 2 ? kRQ2 : kR31, 0);
      Op(o, kFault).u8(kind).u8(nth - 1);
      if (kind == 2) o.u16(100);
      Op(o, kLink);
      Cycle(o, 0, k50ms);
      Save(t, "fault-" + std::to_string(kind) + "-" + std::to_string(nth), o);
    }
  }
  {
    // Parameters that make a huge or an empty sensor.
    FuzzOutput o = Camera(kRQ2, 0);
    Op(o, kReply).u8(0).u8(0).u8(2).raw({0x45, 0x00});
    Op(o, kReply).u8(1).u8(0).u8(17).raw({0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0,
                                          16, 0, 0x39});
    Op(o, kLink);
    Cycle(o, 0, k50ms);
    Save(t, "reply-huge-sensor", o);
  }
  {
    FuzzOutput o = Camera(kT21, 2);
    Op(o, kChipSize).u8(0).u8(0);
    Op(o, kSubframe).u8(0).u8(0).u8(0).u8(255).u8(255);
    Op(o, kStart).u8(k50ms).u8(1).u8(0);
    Op(o, kBeforeDownload);
    Op(o, kReply).u8(0).u8(0).u8(23).raw(std::vector<uint8_t>(23, 0xA5));
    Op(o, kReadout);
    Op(o, kUnplug).u8(1);
    Op(o, kLink);
    Op(o, kUnplug).u8(0);
    Op(o, kLink);
    Cycle(o, 0, k50ms);
    Save(t, "reply-short-image-unplug", o);
  }
}

// ---- Reorderings ----
void ReorderSeeds() {
  const char* t = "fuzz_reorder";
  struct Size {
    uint16_t w, h, dw, dh;
  };
  const Size sizes[] = {{8, 4, 8, 8},     {7, 5, 7, 10}, {1000, 8, 1000, 16}, {5, 3, 6, 7},
                        {2, 4, 3, 1},     {17, 1, 1, 17}, {0x8001, 4, 4, 4},  {64, 0, 0, 9}};
  for (uint8_t r = 0; r < 6; ++r) {
    int k = 0;
    for (const Size& s : sizes) {
      FuzzOutput o;
      o.u8(r).u16(s.w).u16(s.h).u16(s.dw).u16(s.dh);
      for (int i = 0; i < 32; ++i) o.u8(static_cast<uint8_t>(i * 37 + r));
      Save(t, "r" + std::to_string(r) + "-" + std::to_string(k++), o);
    }
  }
}

// ---- Wheel: operation codes of wheel.cpp ----
enum WheelOp : uint8_t {
  kConnect = 0, kIsConnected = 1, kWDisconnect = 2, kCount = 3, kMove = 4, kDeviceName = 5,
  kDescription = 6, kIdentity = 7, kFaults = 8, kWReply = 9, kWAdvance = 10, kWUnplug = 11,
  kMotion = 12, kClearFaults = 13,
};

FuzzOutput Wheel(uint8_t setup, uint8_t positions, uint8_t start = 0) {
  FuzzOutput o;
  o.u32(1000).u8(setup).u8(positions - 1).u8(start);
  return o;
}

void WheelSeeds() {
  const char* t = "fuzz_wheel";
  for (uint8_t positions : {5, 7, 3}) {
    FuzzOutput o = Wheel(64, positions);
    o.u8(kConnect).u8(kCount).u8(1);
    for (uint8_t p = 0; p < positions + 1; ++p) o.u8(kMove).u8(p);
    o.u8(kMotion).u8(0).u8(kMove).u8(1).u8(kIsConnected).u8(1).u8(kWDisconnect);
    Save(t, "moves-" + std::to_string(positions), o);
  }
  {
    // Count reported only after a re-initialisation; another HID device first.
    FuzzOutput o = Wheel(1 | 16 | 64, 5);
    o.u8(kConnect).u8(kDeviceName).u8(10).u8(kDescription).u8(47).u8(kIdentity).u8(1);
    Save(t, "reinit", o);
  }
  for (uint8_t bits : {1, 2, 4, 0x40, 0x80 | 8}) {
    FuzzOutput o = Wheel(64, 5);
    o.u8(kConnect).u8(kFaults).u8(bits);
    if (bits & 0x80) o.u8(6);
    o.u8(1).u8(kMove).u8(3).u8(kClearFaults).u8(kConnect).u8(kMove).u8(2);
    Save(t, "faults-" + std::to_string(bits), o);
  }
  {
    FuzzOutput o = Wheel(0, 7);
    o.u8(kWReply).u8(0).u8(2).raw({0, 9}).u8(kConnect);
    o.u8(kWReply).u8(2).u8(8).raw({0, 3, 7, 0, 1, 2, 3, 4}).u8(kMove).u8(2);
    o.u8(kWUnplug).u8(1).u8(kMove).u8(1).u8(kWUnplug).u8(0).u8(kConnect);
    Save(t, "replies-unplug", o);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <dir>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  CameraSeeds();
  ReorderSeeds();
  WheelSeeds();
  return 0;
}
