// The plug-in object: exports, construction order, copies, destruction and
// the slots that only answer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "CCamAPIDll.h"
#include "test_access.h"
#include "world_fixture.h"

namespace {

class ObjectTest : public WorldTest {};

// Named constants, so they can be passed to the reference parameters of the slots.
const enumZZCAM2 kCam = CorvaneKTCamera;
const enumWhichCCD2 kImg = ImagingCCD;

// The slot of a virtual member, from its member pointer as GCC and clang
// represent it natively (Itanium C++ ABI: 1 + the byte offset of the entry
// in the table).
template <typename Member>
int VirtualSlot(Member member) {
  // The two words of a member pointer: the function word and the this-adjustment.
  struct {
    uintptr_t pointer;
    ptrdiff_t adjustment;
  } raw;
  static_assert(sizeof member == sizeof raw, "a member pointer is two words");
  std::memcpy(&raw, &member, sizeof raw);
  // On a 64-bit build, a table entry at byte offset 16 is stored as 17. That word is odd, so it is
  // virtual, and (17 - 1) / 8 gives slot 2.
  if ((raw.pointer & 1) == 0) return -1;  // not virtual
  return static_cast<int>((raw.pointer - 1) / sizeof(void*));
}

// Every operation of the contract's slot list is the virtual member of that
// name, in that slot of the class's table.
TEST(ObjectContract, EveryOperationSitsInItsSlot) {
// The slot-list macro is handed this check, so each slot and name it passes becomes one assertion.
#define EXPECT_IN_SLOT(slot, name) \
  EXPECT_EQ(VirtualSlot(&CCamAPIDll::name), slot) << #name;
  CVKT_SLOTS(EXPECT_IN_SLOT)
#undef EXPECT_IN_SLOT
}

TEST_F(ObjectTest, DisplayNameIsCutToTheBufferAndAlwaysTerminated) {
  struct Case {
    int size;
    const char* expected;
  } cases[] = {{100, "Corvane KT Series"}, {18, "Corvane KT Series"}, {17, "Corvane KT Serie"},
               {5, "Corv"},                {1, ""}};
  for (const Case& c : cases) {
    char buffer[128];
    // The 'x' fill shows any byte written beyond the given size.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(CamAPIGetDisplayName(buffer, c.size), 0);
    EXPECT_STREQ(buffer, c.expected) << "size " << c.size;
    EXPECT_EQ(buffer[c.size], 'x') << "wrote past the buffer of size " << c.size;
  }
}

// A null buffer, a zero size and a negative size all return 0 and leave the bytes untouched.
TEST_F(ObjectTest, DisplayNameWithNoBufferWritesNothing) {
  char buffer[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(CamAPIGetDisplayName(nullptr, 100), 0);
  EXPECT_EQ(CamAPIGetDisplayName(buffer, 0), 0);
  EXPECT_EQ(CamAPIGetDisplayName(buffer, -5), 0);
  EXPECT_EQ(std::memcmp(buffer, "abcd", 4), 0);
  std::unique_ptr<CCamAPIDll> o(AllocObject());
  o->GetDisplayName(nullptr, 10);
  // Through the member form too, size 3 gives two characters plus the terminator.
  o->GetDisplayName(buffer, 3);
  EXPECT_STREQ(buffer, "Co");
}

TEST_F(ObjectTest, DeviceIdIs10000) {
  enumZZCAM2 id = static_cast<enumZZCAM2>(0);
  EXPECT_EQ(CamAPIGetDeviceId(&id), 0);
  EXPECT_EQ(id, 10000);
  // A null out-pointer still returns 0.
  EXPECT_EQ(CamAPIGetDeviceId(nullptr), 0);
}

TEST_F(ObjectTest, ConstructorDefaults) {
  std::unique_ptr<CCamAPIDll> o(AllocObject());
  ASSERT_TRUE(o);
  EXPECT_EQ(o->GetCameraId(), 10000);
  EXPECT_EQ(o->GetLinked(), 0);
  EXPECT_EQ(TA::imagingMode(*o), 0);
  EXPECT_EQ(TA::device(*o), INVALID_HANDLE_VALUE);
  EXPECT_EQ(TA::progressive(*o), 0);
  EXPECT_EQ(TA::fullReadMs(*o), 0u);
  EXPECT_EQ(TA::mainExposure(*o), nullptr);
  for (int k = 0; k < 4; ++k) {
    // At construction the product index is -1 in every slot. A disconnect later leaves 0 there.
    EXPECT_EQ(TA::slotProductIndex(*o)[k], -1);
    EXPECT_EQ(TA::slotState(*o)[k], 0);
    EXPECT_EQ(TA::slotModelCode(*o)[k], 0);
    EXPECT_STREQ(TA::slotPath(*o, k), "");
  }
  EXPECT_EQ(TA::whichCcd(*o), 0);
  EXPECT_EQ(TA::selectedSlot(*o), 0);
  EXPECT_DOUBLE_EQ(TA::ccdTemperature(*o), 21.0);
  EXPECT_DOUBLE_EQ(TA::setpoint(*o), 5.0);
  EXPECT_EQ(TA::coolerStatus(*o), 0);
  EXPECT_EQ(TA::attachedGuider(*o), 1);
  EXPECT_EQ(TA::connected(*o), 0);
  EXPECT_EQ(TA::hasGuideHead(*o) | TA::hasGuidePort(*o) | TA::hasCooler(*o) | TA::hasShutter(*o), 0);
  EXPECT_EQ(TA::readInProgress(*o), 0);
  EXPECT_EQ(TA::delayedReadPending(*o), 0);
  EXPECT_EQ(TA::coolerOn(*o), 0);
  EXPECT_EQ(TA::spinnerPhase(*o), 0u);
  EXPECT_DOUBLE_EQ(TA::msPerByte(*o), 0.0);
  EXPECT_EQ(TA::useAO(*o), 0);
  const CVCCDParams zero{};
  // Only the first 17 bytes of each parameter block are compared with zero.
  EXPECT_EQ(std::memcmp(&TA::imagerParams(*o), &zero, 17), 0);
  EXPECT_EQ(std::memcmp(&TA::guiderParams(*o), &zero, 17), 0);
}

TEST_F(ObjectTest, InstanceIndexCountsObjectsAndCopiesKeepTheirSourcesIndex) {
  CCamAPIDll* first = AllocObject();
  CCamAPIDll* second = AllocObject();
  EXPECT_EQ(TA::instanceIndex(*first), 0);
  EXPECT_EQ(TA::instanceIndex(*second), 1);
  EXPECT_EQ(g_instanceCount, 2);

  // A copy takes its source's index and is not counted.
  CCamAPIDll copy(*second);
  EXPECT_EQ(TA::instanceIndex(copy), 1);
  EXPECT_EQ(g_instanceCount, 2);

  // Objects after the second read index 0, as later also shows.
  CCamAPIDll assigned;  // the third object built: no index of its own
  EXPECT_EQ(g_instanceCount, 3);
  EXPECT_EQ(TA::instanceIndex(assigned), 0);
  // Assignment returns the object itself and copies the source's index.
  EXPECT_EQ(&(assigned = *second), &assigned);
  EXPECT_EQ(TA::instanceIndex(assigned), 1);

  // Flag 1 destroys and frees the object. The count stays at 3 afterwards.
  first->ScalarDeletingDestructor(1);
  second->ScalarDeletingDestructor(1);
  EXPECT_EQ(g_instanceCount, 3);  // destroying never lowers the count
  std::unique_ptr<CCamAPIDll> later(AllocObject());
  EXPECT_EQ(g_instanceCount, 4);
  EXPECT_EQ(TA::instanceIndex(*later), 0);
}

TEST_F(ObjectTest, CopySharesHandleAndRecord) {
  std::unique_ptr<CCamAPIDll> o(AllocObject());
  CCamAPIDll::Exposure record;
  o->SetMainExposure(&record);
  TA::device(*o) = reinterpret_cast<HANDLE>(0x1234);
  TA::selectedSlot(*o) = 2;
  TA::setpoint(*o) = -12.5;
  std::strcpy(TA::slotPathMutable(*o, 1), "path-one");
  // The copy shares the handle and the record pointer, and it gets its own copies of the other
  // values.
  CCamAPIDll copy(*o);
  EXPECT_EQ(copy.GetMainExposure(), &record);
  EXPECT_EQ(TA::device(copy), reinterpret_cast<HANDLE>(0x1234));
  EXPECT_EQ(TA::selectedSlot(copy), 2);
  EXPECT_DOUBLE_EQ(TA::setpoint(copy), -12.5);
  EXPECT_STREQ(TA::slotPath(copy, 1), "path-one");
  // The copy's table is the class's own.
  EXPECT_EQ(*reinterpret_cast<void**>(&copy), *reinterpret_cast<void**>(o.get()));
  // Cleared in both objects before they are destroyed, so neither meets the made-up handle or a
  // pointer to the stack record.
  TA::device(*o) = INVALID_HANDLE_VALUE;
  TA::device(copy) = INVALID_HANDLE_VALUE;
  o->SetMainExposure(nullptr);
}

TEST_F(ObjectTest, SlotZeroWithoutTheFreeFlagOnlyDestroys) {
  alignas(CCamAPIDll) unsigned char storage[sizeof(CCamAPIDll)];
  // Placement new, because flag 0 must not free memory it did not allocate.
  CCamAPIDll* o = new (storage) CCamAPIDll();
  // Flag 0 destroys the object and returns the storage address.
  EXPECT_EQ(o->ScalarDeletingDestructor(0), static_cast<void*>(storage));
}

TEST_F(ObjectTest, IdentityAndLinkFlagAreStored) {
  std::unique_ptr<CCamAPIDll> o(AllocObject());
  o->SetCameraId(static_cast<enumZZCAM2>(42));
  EXPECT_EQ(o->GetCameraId(), 42);
  o->SetLinked(7);
  EXPECT_EQ(o->GetLinked(), 7);
}

TEST_F(ObjectTest, TrivialSlotsAnswerAndChangeNothing) {
  std::unique_ptr<CCamAPIDll> o(AllocObject());
  EXPECT_EQ(o->GetVersion(), 5);
  EXPECT_EQ(o->GetLineReadout(), 0);
  int bins = 0;
  EXPECT_EQ(o->CCGetNumBins(kCam, kImg, bins), 0);
  EXPECT_EQ(bins, 3);
  unsigned long range = 0;
  EXPECT_EQ(o->GetFullDynamicRange(kCam, kImg, range), 0);
  EXPECT_EQ(range, 65535ul);
  EXPECT_EQ(o->CCUpdateClock(), static_cast<int>(0x80004001u));

  // A snapshot to compare against once the no-op slots have run.
  CCamAPIDll before(*o);
  const int i = 3;
  const unsigned u = 9;
  unsigned char line[16] = {};
  EXPECT_EQ(o->CCReadoutLine(kCam, kImg, i, i, i, line), 0);
  EXPECT_EQ(o->CCDumpLines(kCam, kImg, i, u), 0);
  EXPECT_EQ(o->CCSetFan(i), 0);
  EXPECT_EQ(o->CCPulseOut(1u, 2, kCam), 0);
  EXPECT_EQ(o->CCSetImageProps(kCam, kImg, i, nullptr), 0);
  int state = 5;
  o->CCMakeExposureState(&state, kCam, 1, 2, 3, 4);
  o->AfterDownload(kCam, kImg);
  EXPECT_EQ(state, 5);
  // The readout slot left the zeroed line buffer unchanged.
  for (unsigned char b : line) EXPECT_EQ(b, 0);
  EXPECT_EQ(TA::connected(*o), TA::connected(before));
  EXPECT_EQ(TA::readInProgress(*o), 0);
  EXPECT_EQ(TA::mainExposure(*o), nullptr);
  EXPECT_EQ(TA::device(*o), INVALID_HANDLE_VALUE);
  EXPECT_EQ(TA::selectedSlot(*o), TA::selectedSlot(before));
}

}  // namespace
