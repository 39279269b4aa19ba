// The wheel search, the report exchange and the debug log's lines.
#include "wheel_fixture.h"

namespace {

using cvsim::AttachPlainHid;

// With nothing attached, the search must still release the device information set it created:
// openSetCount counts sets still open.
TEST_F(WheelTest, SearchWithNoHidDevicesFindsNothingAndLogsNothing) {
  CaptureLog();
  EXPECT_FALSE(FindWheel());
  EXPECT_FALSE(WheelHandleOpen());
  EXPECT_EQ(LogText(), "");
  EXPECT_EQ(cvworld::World::instance().openSetCount(), 0u);
}

// Devices 0 to 3 each fail one check (another vendor, the maker's other product, no readable
// attributes, an open refused) before the wheel at 4 matches. None of them is written to, so no
// device is identified by probing it.
TEST_F(WheelTest, SearchSkipsEveryOtherHidDeviceAndClosesIt) {
  auto keyboard = AttachPlainHid(0x046D, 0xC31C, 0);
  auto sibling = AttachPlainHid(cvsim::kWheelVendor, 0x0C5F, 1);  // the maker's other product
  auto mute = AttachPlainHid(cvsim::kWheelVendor, cvsim::kWheelProduct, 2, /*attrs*/ false);
  auto locked = AttachPlainHid(0x1234, 0x5678, 3, true, ERROR_ACCESS_DENIED);
  auto wheel = Wheel();
  CaptureLog();

  ASSERT_TRUE(FindWheel());
  EXPECT_EQ(OpenHandles(), 1u);
  EXPECT_EQ(wheel->openConnections(), 1);
  EXPECT_EQ(cvworld::World::instance().handlesOpened(), 4u);  // three opened and closed, the wheel
  EXPECT_EQ(cvworld::World::instance().openSetCount(), 0u);
  EXPECT_EQ(keyboard->writes() + sibling->writes() + mute->writes(), 0);
  // The refused open logs the system's own text, which already ends in CR LF, and then the log's
  // own newline, hence the doubled line end.
  EXPECT_EQ(LogText(),
            "Found device path no: 0\n"
            "Found device path no: 1\n"
            "Found device path no: 2\n"
            "Found device path no: 3\n"
            "Error opening device file: Access is denied.\r\n\n"
            "Found device path no: 4\n"
            "Found the Cv Filter Wheel, Handle = " +
                std::to_string(HandleValue()) + "\n");
}

// The search stops at the first match: one handle is opened in all, so the second wheel is never
// even opened.
TEST_F(WheelTest, OnlyTheFirstOfTwoWheelsIsOpened) {
  auto first = cvsim::AttachWheel(cvsim::WheelConfig(), 0);
  auto second = cvsim::AttachWheel(cvsim::WheelConfig(), 1);
  ASSERT_TRUE(FindWheel());
  EXPECT_EQ(first->openConnections(), 1);
  EXPECT_EQ(second->openConnections(), 0);
  EXPECT_EQ(cvworld::World::instance().handlesOpened(), 1u);
}

// Vendor and product must both match, and each of these devices has only one of the two.
TEST_F(WheelTest, SearchWithNoMatchLeavesNoHandleOpen) {
  AttachPlainHid(cvsim::kWheelVendor, 0x0C5F, 0);
  AttachPlainHid(0x0001, cvsim::kWheelProduct, 1);
  EXPECT_FALSE(FindWheel());
  EXPECT_FALSE(WheelHandleOpen());
  EXPECT_EQ(OpenHandles(), 0u);
}

// failNextSetCreations makes the creation of the device information set fail once, so the search
// ends before any path is found.
TEST_F(WheelTest, FailedEnumerationWritesTheErrorLine) {
  Wheel();
  cvworld::World::instance().failNextSetCreations(1);
  CaptureLog();
  EXPECT_FALSE(FindWheel());
  EXPECT_EQ(LogText(),
            "Error getting device interfaces: A device attached to the system is not "
            "functioning.\r\n\n");
}

// The four reply bytes 00 03 07 00 combine lowest first: 0x03<<8 + 0x07<<16 = 0x70300. Here byte 1
// is the position (3) and byte 2 the number of positions (7).
TEST_F(WheelTest, ReplyBytesBecomeOneLittleEndianValue) {
  cvsim::WheelConfig config;
  config.positions = 7;
  config.startPosition = 3;
  auto wheel = cvsim::AttachWheel(config);
  ASSERT_TRUE(FindWheel());
  CaptureLog();
  EXPECT_EQ(RequestAction(kActionStatus), 0x70300u);  // bytes 00 03 07 00
  EXPECT_EQ(LogText(), Exchange(0, 0x70300));
  ASSERT_EQ(wheel->log().size(), 2u);
  EXPECT_EQ(wheel->log()[0].bytes, (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(wheel->log()[1].bytes, (std::vector<uint8_t>{0, 3, 7, 0}));
}

// 0x8300 is sent as 00 83 00 and 0x0001 as 00 00 01: byte 1 carries the high byte of the action
// word and byte 2 the low byte.
TEST_F(WheelTest, ActionWordTravelsHighByteFirst) {
  auto wheel = Wheel();
  ASSERT_TRUE(FindWheel());
  CaptureLog();
  RequestAction(0x8300);
  RequestAction(0x0001);
  EXPECT_EQ(Outputs(*wheel), (std::vector<std::vector<uint8_t>>{{0, 0x83, 0}, {0, 0, 1}}));
  // The log shows the high byte only: the re-initialise request reads as 0.
  EXPECT_EQ(LogText(), Exchange(0x83, 0x50100) + Exchange(0, 0x50100));
}

// Without a search the handle is invalid: the write fails, no read is made, and every reply byte
// keeps its initial 0xFF.
TEST_F(WheelTest, ExchangeWithNoDeviceMakesNoReadAndReadsAllOnes) {
  auto wheel = Wheel();
  CaptureLog();
  EXPECT_EQ(RequestAction(kActionStatus), 0xFFFFFFFFu);
  EXPECT_TRUE(wheel->log().empty());
  EXPECT_EQ(LogText(),
            "Requesting Action = 0, - Error sending command: The handle is invalid.\r\n\n"
            "Report Data = 0xffffffff \n");
}

// Transport faults on every exchange.
struct Transport {
  uint32_t writeError;
  uint32_t readError;
  int replyBytes;  // 4: the whole answer
  bool silent;
  // Each fault is switched on only when its field asks for it; a replyBytes below 4 cuts every
  // read to that many bytes.
  void Plant(cvworld::TransportFaults& f) const {
    f.failAllWrites(writeError != 0, writeError);
    f.failAllReads(readError != 0, readError);
    f.shortenAllReads(replyBytes < 4, static_cast<uint32_t>(replyBytes));
    f.setSilent(silent);
  }
};

struct FaultCase {
  const char* name;
  Transport faults;
  uint32_t reply;
  // Whether the wheel log shows a read; in every case below this is true exactly when the write
  // went through.
  bool readMade;
  const char* errorLine;  // after "Requesting Action = 0, - ", or null for "Sent 3 bytes"
};

class ExchangeFaults : public WheelTest, public ::testing::WithParamInterface<FaultCase> {};

// Bytes the transport did not deliver keep 0xFF, so the reply shows which part of the answer
// arrived.
TEST_P(ExchangeFaults, BytesNotReceivedStayAllOnes) {
  const FaultCase& c = GetParam();
  auto wheel = Wheel(7);
  ASSERT_TRUE(FindWheel());
  c.faults.Plant(WheelTransport());
  CaptureLog();
  EXPECT_EQ(RequestAction(kActionStatus), c.reply);
  size_t reads = 0;
  for (const auto& r : wheel->log()) reads += r.direction == cvsim::WheelReport::In;
  EXPECT_EQ(reads, c.readMade ? 1u : 0u);
  char data[64];
  std::snprintf(data, sizeof data, "Report Data = %#x \n", c.reply);
  std::string expected = std::string("Requesting Action = 0, - ") +
                         (c.errorLine ? c.errorLine : "Sent 3 bytes\n") + data;
  EXPECT_EQ(LogText(), expected);
}

Transport Faults(uint32_t writeError, uint32_t readError, int replyBytes, bool silent = false) {
  return Transport{writeError, readError, replyBytes, silent};
}

// A seven-position wheel at position 1 answers 00 01 07 00. With two bytes delivered the value is
// 0xFFFF0100, with three it is 0xFF070100, and with none, a failed read or an unanswered read it
// is all ones.
INSTANTIATE_TEST_SUITE_P(
    Faults, ExchangeFaults,
    ::testing::Values(
        FaultCase{"refused", Faults(ERROR_GEN_FAILURE, 0, 4), 0xFFFFFFFFu, false,
                  "Error sending command: A device attached to the system is not "
                  "functioning.\r\n\n"},
        // A code the system has no text for.
        FaultCase{"unknown", Faults(1234, 0, 4), 0xFFFFFFFFu, false,
                  "Error sending command: unknown error 1234\n"},
        FaultCase{"readFails", Faults(0, ERROR_GEN_FAILURE, 4), 0xFFFFFFFFu, true, nullptr},
        FaultCase{"silent", Faults(0, 0, 4, true), 0xFFFFFFFFu, true, nullptr},
        FaultCase{"twoBytes", Faults(0, 0, 2), 0xFFFF0100u, true, nullptr},
        FaultCase{"threeBytes", Faults(0, 0, 3), 0xFF070100u, true, nullptr},
        FaultCase{"none", Faults(0, 0, 0), 0xFFFFFFFFu, true, nullptr}),
    [](const ::testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

// On the virtual clock a silent wheel costs exactly the write time plus the driver's read
// time-out; the call waits no longer than that.
TEST_F(WheelTest, SilentWheelHoldsTheReadOnlyForTheDriverTimeOut) {
  auto wheel = Wheel();
  ASSERT_TRUE(FindWheel());
  WheelTransport().setSilent(true);
  uint64_t before = cvsim::Clock::instance().nowMs();
  EXPECT_EQ(RequestAction(kActionStatus), 0xFFFFFFFFu);
  EXPECT_EQ(cvsim::Clock::instance().nowMs() - before,
            wheel->config().writeMs + wheel->config().readTimeoutMs);
}

// The text is freed with LocalFree, so the caller owns a system-allocated buffer. A code with no
// system text gives null rather than an empty string.
TEST_F(WheelTest, SystemErrorTextComesFromTheSystemOrIsNull) {
  char* text = GetSystemErrorText(ERROR_ACCESS_DENIED);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "Access is denied.\r\n");
  LocalFree(text);
  EXPECT_EQ(GetSystemErrorText(1234), nullptr);
}

TEST_F(WheelTest, NoStreamNoLogAndAReplacedStreamGetsNothingMore) {
  auto wheel = Wheel();
  CaptureLog();
  SetWheelDebugLog(nullptr);  // closes the captured file
  EXPECT_EQ(cfwapiConnect(), 0);
  EXPECT_EQ(cfwapiMoveTo(1), 0);
  EXPECT_EQ(cfwapiDisconnect(), 0);
  EXPECT_EQ(LogText(), "");
}

// The file the environment names receives the log, appended to what it
// held; the disconnect closes it and the next message opens it again.
// Unset, nothing is written, and looking for the variable leaves the
// thread's last error alone.
TEST_F(WheelTest, TheEnvironmentNamesTheLogFile) {
  auto wheel = Wheel();
  CaptureLog();
  SetWheelDebugLog(nullptr);
  {
    // Content written beforehand shows whether the plug-in appends to the named file or truncates
    // it.
    std::ofstream earlier(LogPath());
    earlier << "earlier\n";
  }
  ASSERT_EQ(setenv(CVFW_DEBUG_LOG_VARIABLE, LogPath().c_str(), 1), 0);
  EXPECT_EQ(cfwapiConnect(), 0);
  EXPECT_EQ(cfwapiDisconnect(), 0);
  EXPECT_EQ(g_debugLog, nullptr);
  EXPECT_EQ(cfwapiSettings(), 0);  // the box closed: logs the mode in force
  ASSERT_EQ(unsetenv(CVFW_DEBUG_LOG_VARIABLE), 0);
  EXPECT_EQ(cfwapiDisconnect(), 0);
  const std::string text = LogText();
  EXPECT_EQ(text.rfind("earlier\nCorvane Filter Wheel plug-in constructed. Build: 68,", 0), 0u)
      << text;
  const size_t destroyed = text.find("Corvane Filter Wheel plug-in destroyed.\n\n");
  ASSERT_NE(destroyed, std::string::npos) << text;
  // 41 is the length of the destroyed line with its two newlines, so this is everything written
  // after the first disconnect.
  EXPECT_EQ(text.substr(destroyed + 41),
            "Direction = Bidirectional \nCorvane Filter Wheel plug-in destroyed.\n\n")
      << text;

  EXPECT_EQ(cfwapiConnect(), 0);
  // Set before the message, so that the test can see the lookup of the unset variable leaves the
  // thread's last error alone.
  SetLastError(1234);
  LogMessage("not written\n");
  EXPECT_EQ(GetLastError(), 1234u);
  EXPECT_EQ(cfwapiDisconnect(), 0);
  EXPECT_EQ(LogText(), text);
}

}  // namespace
