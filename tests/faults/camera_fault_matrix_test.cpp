// The camera's fault matrix. A good run of the link and one exposure is
// recorded as the sequence of device operations it makes (opens, writes and
// reads on the world's handles, and the plug-in's allocations, in order);
// then, for every entry of that sequence, a run in which exactly that
// operation fails, and for every read one in which it comes short. After
// each run:
//   - every result code is one the operation may give;
//   - an image reported as read is the test pattern, pixel for pixel (a
//     failure is never reported as success);
//   - neither object has a read flag set and neither shared flag is held;
//   - after a relink where the link failed, the next exposure, on a moved
//     subframe so that left-over data cannot pass for it, is right and
//     leaves nothing queued on the camera;
//   - after the disconnects no handle is open.
// CV_FAULTS_FULL=1 (scripts/faults.sh) runs the whole table of cases; the
// test suite runs one case per readout path. CV_FAULT_TABLE=<file> writes
// every run as a row; CV_FAULT_STEPS=1 prints each recorded sequence and run.
#define CV_ALLOC_FAILURE_IMPLEMENTATION
#include "alloc_failure.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "camera_fault_rig.h"

namespace {

using cvfault::Case;
using cvfault::kFull;
using cvfault::Outcome;

// One entry of a good run's operation sequence.
struct Step {
  enum Kind { Open, Write, Read, Alloc } kind;
  uint64_t ordinal;  // world operation number, or allocation number, from the run's start
  uint32_t asked;    // bytes of a write or read
};

const char* KindName(Step::Kind k) {
  switch (k) {
    case Step::Open: return "open";
    case Step::Write: return "write";
    case Step::Read: return "read";
    case Step::Alloc: return "alloc";
  }
  return "?";
}

// Records the sequence while it lives.
class Recorder {
 public:
  Recorder() {
    current_ = this;
    worldBase_ = cvworld::World::instance().operationCount();
    allocBase_ = cvtest::AllocFailure().calls.load();
    cvworld::World::instance().setOperationObserver([this](const cvworld::Operation& op) {
      if (op.kind == cvworld::Operation::Close) return;
      Step::Kind k = op.kind == cvworld::Operation::Open    ? Step::Open
                     : op.kind == cvworld::Operation::Write ? Step::Write
                                                            : Step::Read;
      steps_.push_back({k, op.index - worldBase_, op.asked});
    });
    cvtest::AllocFailure().observer.store(&Recorder::OnAlloc);
  }
  ~Recorder() {
    cvworld::World::instance().setOperationObserver(nullptr);
    cvtest::AllocFailure().observer.store(nullptr);
    current_ = nullptr;
  }
  const std::vector<Step>& steps() const { return steps_; }

 private:
  static void OnAlloc() {
    Recorder* r = current_;
    if (!r) return;
    const uint64_t n = cvtest::AllocFailure().calls.load() - r->allocBase_;
    r->steps_.push_back({Step::Alloc, n, 0});
  }
  static Recorder* current_;
  uint64_t worldBase_ = 0;
  long allocBase_ = 0;
  std::vector<Step> steps_;
};
Recorder* Recorder::current_ = nullptr;

// One run of the matrix.
struct Plan {
  Step step;
  bool shorten;
};

class CameraFaultMatrix : public cvfault::FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    cvtest::AllocFailure().includeSingle.store(true);
  }
  void TearDown() override {
    cvtest::StopFailingAllocations();
    cvtest::AllocFailure().includeSingle.store(false);
    FaultTest::TearDown();
  }

  // The faulted part of a run: the link and one exposure, as a host does
  // them (no exposure when the link failed).
  static void Run(cvfault::CameraRig& rig, Outcome* o) {
    rig.Link(o);
    if (o->linked()) rig.Expose(o);
  }

  // Arms the plan relative to the counts as they are now.
  static void Arm(const Plan& p) {
    if (p.step.kind == Step::Alloc) {
      cvtest::FailNthAllocation(static_cast<long>(p.step.ordinal));
      return;
    }
    cvworld::OperationFault f;
    if (p.shorten) {
      f.kind = cvworld::OperationFault::Shorten;
      f.maxBytes = p.step.asked / 2;
    } else {
      f.kind = cvworld::OperationFault::Fail;
      f.error = cvworld::err::genFailure;
    }
    cvworld::World::instance().injectFault(p.step.ordinal, f);
  }

  static void Disarm() {
    cvtest::StopFailingAllocations();
    cvworld::World::instance().clearFaults();
  }
};

bool Full() {
  const char* v = std::getenv("CV_FAULTS_FULL");
  return v && *v && *v != '0';
}

// One case per readout path for the test suite; the script adds the rest.
const Case kShortCases[] = {
    {"T21 progressive", "0A30", false, 0, 1, 37, 51, 61, 43, 20, 1},
    {"T21 fast", "0A30", false, 2, 1, 37, 51, 61, 43, 20, 3},
    {"RQ2 staggered", "0A12", false, 1, 1, 30, 41, 61, 40, 30, 2},
    {"RQ2 fast", "0A12", false, 2, 1, 30, 41, 61, 40, 30, 3},
    {"RQ2 interlaced", "0A12", false, 3, 1, 30, 41, 61, 40, 30, 4},
    {"R31 line pairs", "0C52", false, 0, 1, 40, 20, 200, 100, 20, 1},
    {"R32 interlaced", "0C53", false, 3, 1, 40, 20, 200, 100, 30, 4},
    {"T21 guide head", "0A30", true, 0, 1, 17, 33, 45, 27, 20, 1},
};
const Case kMoreCases[] = {
    {"T21 bin 2 full", "0A30", false, 1, 2, kFull, kFull, kFull, kFull, 20, 1},
    {"T21 interlaced mode", "0A30", false, 3, 1, 8, 9, 40, 30, 20, 4},
    {"RQ2 automatic short", "0A12", false, 0, 1, 30, 41, 61, 40, 5, 4},
    {"RQ2 automatic long", "0A12", false, 0, 1, 30, 41, 61, 40, 400, 2},
    {"RQ2 staggered bin 2 full", "0A12", false, 1, 2, kFull, kFull, kFull, kFull, 30, 2},
    {"RQ2 fast bin 1 full", "0A12", false, 2, 1, kFull, kFull, kFull, kFull, 30, 3},
    {"RQ2 interlaced full", "0A12", false, 3, 1, kFull, kFull, kFull, kFull, 30, 4},
    {"RQ3 interlaced odd", "0A13", false, 3, 1, 100, 201, 45, 31, 30, 4},
    {"R31 odd height", "0C52", false, 1, 1, 41, 30, 99, 61, 20, 1},
    {"R32 staggered", "0C53", false, 1, 1, 40, 20, 200, 100, 30, 2},
    {"T21 guide head bin 2", "0A30", true, 2, 2, kFull, kFull, kFull, kFull, 20, 1},
    {"RQ2 guide head", "0A12", true, 3, 1, 10, 12, 100, 80, 20, 1},
};

bool IsLinkCode(int r) { return r == 0 || r == 203 || r == 205 || r == 206; }

TEST_F(CameraFaultMatrix, EveryOperationOfLinkAndExposureFailsOnce) {
  std::vector<Case> cases(std::begin(kShortCases), std::end(kShortCases));
  if (Full()) cases.insert(cases.end(), std::begin(kMoreCases), std::end(kMoreCases));
  std::ostringstream table;
  table << "case\tstep\top\tbytes\tfault\tlink\tguider link\tchip size\tstart\treadout\timage\n";
  size_t runs = 0, reportedFailures = 0;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The good run, recorded.
    std::vector<Step> steps;
    {
      cvfault::CameraRig rig(c);
      rig.Attach();
      Outcome o;
      {
        Recorder rec;
        Run(rig, &o);
        steps = rec.steps();
      }
      ASSERT_TRUE(o.linked()) << "the good run must link";
      ASSERT_EQ(o.readout, 0);
      ASSERT_TRUE(o.imageRight) << o.wrongPixels << " wrong pixels in the good run";
      ASSERT_EQ(o.mode, c.resolvedMode);
      ASSERT_GT(steps.size(), 5u);
    }
    Fresh();
    if (std::getenv("CV_FAULT_STEPS")) {
      std::printf("%s:", c.name);
      for (const Step& s : steps) std::printf(" %s#%llu(%u)", KindName(s.kind),
                                              static_cast<unsigned long long>(s.ordinal), s.asked);
      std::printf("\n");
    }

    std::vector<Plan> plans;
    for (const Step& s : steps) {
      plans.push_back({s, false});
      if (s.kind == Step::Read && s.asked > 1) plans.push_back({s, true});
    }
    for (size_t i = 0; i < plans.size(); ++i) {
      const Plan& p = plans[i];
      std::ostringstream what;
      what << "run " << i << ": " << (p.shorten ? "short " : "failed ") << KindName(p.step.kind)
           << " #" << p.step.ordinal << " (" << p.step.asked << " bytes)";
      SCOPED_TRACE(what.str());
      if (std::getenv("CV_FAULT_STEPS")) std::fprintf(stderr, "%s %s\n", c.name, what.str().c_str());
      ++runs;
      cvfault::CameraRig rig(c);
      rig.Attach();
      Outcome o;
      Arm(p);
      Run(rig, &o);
      Disarm();

      // Result codes.
      EXPECT_TRUE(IsLinkCode(o.link)) << o.link;
      if (c.guide) {
        EXPECT_TRUE(IsLinkCode(o.linkGuider)) << o.linkGuider;
      }
      if (o.linked()) {
        EXPECT_TRUE(o.chip == 0 || o.chip == 205) << o.chip;
      }
      if (o.chip == 0) {
        EXPECT_EQ(o.start, 0);
        EXPECT_TRUE(o.readout == 0 || o.readout == 1) << o.readout;
      }
      // Never a failure reported as success.
      if (o.readout == 0) {
        EXPECT_TRUE(o.imageRight) << o.wrongPixels << " wrong pixels, " << o.bytesOutside
                                  << " bytes outside the rows, reported as a good image";
      }
      EXPECT_EQ(o.bytesOutside, 0u);
      if (o.readout == 1 || o.chip > 0 || !o.linked()) ++reportedFailures;
      EXPECT_TRUE(rig.Idle());

      table << c.name << '\t' << i << '\t' << KindName(p.step.kind) << " #" << p.step.ordinal
            << '\t' << p.step.asked << '\t' << (p.shorten ? "short" : "fail") << '\t' << o.link
            << '\t' << o.linkGuider << '\t' << o.chip << '\t' << o.start << '\t' << o.readout << '\t'
            << (o.readout < 0 ? "-" : o.imageRight ? "right" : "WRONG") << '\n';

      // The host carries on: a failed link is dropped and made again, then
      // the next exposure must be right.
      if (!o.linked()) {
        rig.Disconnect();
        Outcome again;
        rig.Link(&again);
        ASSERT_TRUE(again.linked()) << "relink after the fault: " << again.link << "/"
                                    << again.linkGuider;
      }
      Outcome next;
      rig.Expose(&next, 4);
      EXPECT_EQ(next.readout, 0);
      EXPECT_TRUE(next.imageRight) << next.wrongPixels << " wrong pixels in the next exposure";
      EXPECT_EQ(rig.camera->queuedReadouts(), 0u) << "data left on the camera";
      EXPECT_TRUE(rig.Idle());
      rig.Drop();
      EXPECT_EQ(cvworld::World::instance().openHandleCount(), 0u) << "handle leaked";
      Fresh();
      if (HasFatalFailure()) return;
    }
  }
  std::printf("fault matrix: %zu cases, %zu runs, %zu reported as failures\n", cases.size(), runs,
              reportedFailures);
  if (const char* path = std::getenv("CV_FAULT_TABLE")) {
    std::ofstream out(path);
    out << table.str();
  }
}

}  // namespace
