// `wheel`: drives the filter wheel plug-in through its ten exports.
//
// The library is loaded from ctx.wheelPluginPath at run time (by ordinal on
// Windows, by name elsewhere: PluginLibrary::platformExport), never linked.
// Each run of the program is one plug-in session: the library's connect
// state lives only in this process.
#include <cstdio>
#include <string>

#include "commands.h"
#include "cv_filter_wheel.h"
#include "host_call.h"
#include "platform/message_boxes.h"
#include "platform/plugin_library.h"
#include "platform/wheel_progress.h"
#include "platform/device_world.h"
#include "win32.h"

namespace {

// An export of the wheel plug-in, called with its name marked as the
// host's call (the protocol trace names it).
template <typename R, typename... A>
struct Export {
  // Null until Resolve fills it. Load fails if any export is missing, and Open then throws, so a
  // Session never calls a wheel export through a null pointer.
  R (*fn)(A...) = nullptr;
  // The export's name, taken from the stringized name in Load's macro. Resolve uses it for the
  // missing-export message and operator() uses it for the trace label.
  const char* name = "";
  // HostCallScope makes this export the thread's current host call until fn returns, then restores
  // the outer one. Any device operation the plug-in makes inside the call is traced under this
  // name.
  R operator()(A... a) const {
    HostCallScope call(name);
    return fn(a...);
  }
};

// Holds one callable per plug-in export next to the library they were resolved from. Load must
// succeed before any of them is called.
struct WheelApi {
  Export<int, char*, int> getDeviceName;
  Export<int, int*> getDeviceId;
  Export<int> getDllVersion;
  Export<int> connect;
  Export<int, int*> isConnected;
  Export<int> disconnect;
  Export<int, int*> getNumberFilters;
  Export<int, int> moveTo;
  Export<int> settings;
  Export<int, char*, int> getDescription;
  PluginLibrary library;

  template <typename R, typename... A>
  void Resolve(Export<R, A...>& e, unsigned ordinal, const char* name, std::string* missing) {
    // Per the header note, platformExport looks the export up by ordinal on Windows and by name
    // elsewhere, so both are passed.
    e.fn = reinterpret_cast<R (*)(A...)>(library.platformExport(ordinal, name));
    e.name = name;
    // Each missing name is added with a leading space, so the error reads as "<path> lacks
    // cfwapiConnect cfwapiMoveTo".
    if (!e.fn) *missing += std::string(" ") + name;
  }

  bool Load(const std::string& path, std::string* error) {
    if (!library.load(path, error)) return false;
    std::string missing;
// Pastes the name into its kCfwOrdinal_ constant and stringizes the same token. Ordinal, label and
// missing-name text therefore always agree.
#define CVFW_RESOLVE(field, name) Resolve(field, kCfwOrdinal_##name, #name, &missing)
    CVFW_RESOLVE(getDeviceName, DynDrvrGetDeviceName);
    CVFW_RESOLVE(getDeviceId, DynDrvrGetDeviceId);
    CVFW_RESOLVE(getDllVersion, cfwapiGetDLLVersion);
    CVFW_RESOLVE(connect, cfwapiConnect);
    CVFW_RESOLVE(isConnected, cfwapiIsConnected);
    CVFW_RESOLVE(disconnect, cfwapiDisconnect);
    CVFW_RESOLVE(getNumberFilters, cfwapiGetNumberFilters);
    CVFW_RESOLVE(moveTo, cfwapiMoveTo);
    CVFW_RESOLVE(settings, cfwapiSettings);
    CVFW_RESOLVE(getDescription, cfwapiGetDescription);
#undef CVFW_RESOLVE
    // All ten exports are resolved before this check, so a single message lists every missing
    // export, not just the first.
    if (!missing.empty()) {
      *error = path + " lacks" + missing;
      return false;
    }
    return true;
  }
};

const char* ResultText(int code) {
  switch (code) {
    case kCfwOk: return "ok";
    case kCfwNoWheel: return "no wheel found";
    case kCfwConnectTimeout: return "time-out waiting for the wheel's count";
    case kCfwBadCount: return "the wheel's count is neither 5 nor 7";
    case kCfwMoveTimeout: return "time-out waiting for the wheel to arrive";
    default: return "unexpected result";
  }
}

// AddWheelCommand keeps one static instance of this that every wheel subcommand shares. CLI11
// fills it before the chosen subcommand's callback reads it.
struct Options {
  std::string logPath;
  std::string answer;   // settings: yes, no, cancel; empty: ask in the terminal
  int position = 0;     // move: 0-based, as the plug-in takes it
  bool unidirectional = false;
};

// Wraps one plug-in session, which lasts one run of the program. Open must come first. Connect
// comes next, then Count, SetMotion or Move, and Disconnect ends the session.
class Session {
 public:
  Session(HostContext& ctx, const Options& options) : ctx_(ctx), options_(options) {}

  void Open() {
    // Builds the device world and starts the trace before the library is loaded or called.
    // prepareWorld builds only once per process.
    ctx_.prepareWorld();
    if (!options_.logPath.empty()) {
      // The plug-in appends to the file its environment names when it
      // connects; each run starts the file afresh.
      FILE* f = std::fopen(options_.logPath.c_str(), "w");
      if (!f) throw CLI::RuntimeError("error: cannot write " + options_.logPath, 2);
      std::fclose(f);
      SetEnvironmentVariableA(CVFW_DEBUG_LOG_VARIABLE, options_.logPath.c_str());
    }
    std::string error;
    if (!api_.Load(ctx_.wheelPluginPath, &error)) throw CLI::RuntimeError("error: " + error, 2);
    if (ctx_.verbose) {
      char name[64];
      int id = 0;
      // The size is passed so the plug-in can bound its write into the 64-byte buffer. id keeps 0
      // if the call does not set it.
      api_.getDeviceName(name, sizeof name);
      api_.getDeviceId(&id);
      std::printf("%s, id %d, version %d\n", name, id, api_.getDllVersion());
    }
  }

  int Connect() {
    // Timed on the device clock. On the virtual clock the printed milliseconds are simulated time,
    // not wall time.
    uint32_t t0 = DeviceTickCount();
    int r = api_.connect();
    uint32_t ms = DeviceTickCount() - t0;
    std::printf("cfwapiConnect: %d (%s) after %u ms\n", r, ResultText(r), ms);
    int connected = 0;
    // Asked after every connect attempt, but only printed when verbose. The caller acts on
    // connect's result alone.
    api_.isConnected(&connected);
    if (ctx_.verbose) std::printf("cfwapiIsConnected: %d\n", connected);
    return r;
  }

  int Count(int* count) {
    // The count is printed even when the call fails, so callers must start it at 0.
    int r = api_.getNumberFilters(count);
    std::printf("cfwapiGetNumberFilters: %d (%s), %d filters\n", r, ResultText(r), *count);
    return r;
  }

  void SetMotion(bool unidirectional) {
    // Pre-answers the message box that the settings export shows: true means Yes (bidirectional)
    // and false means No (unidirectional). The export's own result is not checked.
    AnswerNextMessageBox(!unidirectional);
    api_.settings();
    std::printf("motion: %s\n", unidirectional ? "unidirectional" : "bidirectional");
  }

  int Settings() {
    // options_.answer is yes, no or cancel. Empty means AskInMessageBox asks in the terminal.
    int r = AskInMessageBox([this]() { return api_.settings(); }, options_.answer);
    std::printf("cfwapiSettings: %d; the mode holds for moves in this process only\n", r);
    return r;
  }

  // The plug-in call blocks until the wheel arrives or time is up; progress
  // shows meanwhile where the platform can.
  int Move(int position) {
    // Positions are 0-based, but the wheel counts from 1, so filter 2 is printed as wheel position
    // 3.
    std::printf("moving to filter %d (wheel position %d)\n", position, position + 1);
    uint32_t t0 = DeviceTickCount();
    // When the call returns with progressOnTty_ true, the next step blanks 40 columns between
    // carriage returns. The result line then does not run onto the progress text.
    int r = MoveWithProgress([this, position]() { return api_.moveTo(position); }, t0,
                             &progressOnTty_);
    uint32_t ms = DeviceTickCount() - t0;
    if (progressOnTty_) std::printf("\r%40s\r", "");
    std::printf("cfwapiMoveTo(%d): %d (%s) after %u ms\n", position, r, ResultText(r), ms);
    return r;
  }

  void Disconnect() {
    // IsConnected is queried afterwards so the printout shows the state the plug-in reports after
    // disconnecting.
    int r = api_.disconnect();
    int connected = 0;
    api_.isConnected(&connected);
    std::printf("cfwapiDisconnect: %d; cfwapiIsConnected: %d\n", r, connected);
  }

 private:
  HostContext& ctx_;
  // Refers to the static Options in AddWheelCommand, which outlives every Session.
  const Options& options_;
  bool progressOnTty_ = false;
  WheelApi api_;
};

// A plug-in result as the program's exit code: 3 no wheel, 4 any other
// failure.
void ExitOnFailure(int code) {
  // CLI::RuntimeError carries the exit code out through CLI11_PARSE. Any nonzero result other than
  // no-wheel becomes 4, including unexpected codes.
  if (code != 0) throw CLI::RuntimeError(code == kCfwNoWheel ? 3 : 4);
}

void AddConnectAndCount(CLI::App* wheel, HostContext& ctx, Options& options) {
  wheel->add_subcommand("connect", "Find the wheel and read its number of filters")
      ->callback([&ctx, &options]() {
        Session s(ctx, options);
        s.Open();
        ExitOnFailure(s.Connect());
      });

  wheel->add_subcommand("count", "Connect, then report the number of filters")
      ->callback([&ctx, &options]() {
        Session s(ctx, options);
        s.Open();
        int r = s.Connect();
        // Only no-wheel stops here. After a time-out or a bad count, the count is still read and
        // reported, and its result sets the exit code.
        if (r == kCfwNoWheel) ExitOnFailure(r);
        int count = 0;
        ExitOnFailure(s.Count(&count));
      });
}

void AddMove(CLI::App* wheel, HostContext& ctx, Options& options) {
  CLI::App* move = wheel->add_subcommand(
      "move", "Connect, then turn the wheel to filter N (0-based; the wheel counts from 1)");
  move->add_option("N", options.position, "Filter position, 0-based")->required();
  move->add_flag("--unidirectional", options.unidirectional,
                 "Always turn forward (answers the settings box with No first)");
  move->callback([&ctx, &options]() {
    Session s(ctx, options);
    s.Open();
    int r = s.Connect();
    if (r == kCfwNoWheel) ExitOnFailure(r);
    // The motion mode lasts only for this process, so it is set in the same run, right before the
    // move.
    if (options.unidirectional) s.SetMotion(true);
    ExitOnFailure(s.Move(options.position));
  });
}

void AddWheelSettings(CLI::App* wheel, HostContext& ctx, Options& options) {
  CLI::App* settings = wheel->add_subcommand(
      "settings", "Ask for the motion mode (Yes: bidirectional, No: unidirectional)");
  AddMessageBoxAnswerOption(*settings, options.answer);
  settings->callback([&ctx, &options]() {
    Session s(ctx, options);
    s.Open();
    s.Settings();
  });
}

void AddDisconnect(CLI::App* wheel, HostContext& ctx, Options& options) {
  wheel->add_subcommand("disconnect",
                        "End the session: close the wheel and the debug log (a fresh run holds "
                        "no connection, so this shows the state after disconnecting)")
      ->callback([&ctx, &options]() {
        Session s(ctx, options);
        s.Open();
        s.Disconnect();
      });
}

void AddCycle(CLI::App* wheel, HostContext& ctx, Options& options) {
  CLI::App* cycle =
      wheel->add_subcommand("cycle", "Connect, move through every filter and back to the first, "
                                     "disconnect");
  cycle->add_flag("--unidirectional", options.unidirectional, "Always turn forward");
  cycle->callback([&ctx, &options]() {
    Session s(ctx, options);
    s.Open();
    int r = s.Connect();
    // Unlike count and move, cycle gives up on any connect failure, disconnecting before it exits.
    if (r != 0) {
      s.Disconnect();
      ExitOnFailure(r);
    }
    int count = 0;
    // Count's result is not checked. A count of 0 skips the loop entirely.
    s.Count(&count);
    if (options.unidirectional) s.SetMotion(true);
    int worst = 0;
    // p % count ends the tour on filter 0. With 5 filters the moves go to 1, 2, 3, 4 and then 0.
    for (int p = 1; p <= count; ++p) {
      int m = s.Move(p % count);
      // worst holds the last failing move's code, not the first, and later successes do not clear
      // it.
      if (m != 0) worst = m;
    }
    // Disconnects before reporting, so a failed move still ends the session.
    s.Disconnect();
    ExitOnFailure(worst);
  });
}

}  // namespace

void AddWheelCommand(CLI::App& app, HostContext& ctx) {
  // Static so it outlives this function. The callbacks read it later, during CLI11_PARSE in main.
  static Options options;
  CLI::App* wheel = app.add_subcommand(
      "wheel",
      "Drive the filter wheel plug-in.\n"
      "Each run of this program is one plug-in session: the library's connection does not "
      "survive between runs, so `count`, `move` and `cycle` connect first, and the motion mode "
      "chosen with `settings` lasts only for the run (moves take --unidirectional instead).");
  // Exactly one wheel subcommand must be given. Each one opens its own Session.
  wheel->require_subcommand(1);
  wheel->add_option("--log", options.logPath, "Write the plug-in's debug log to this file");
  AddConnectAndCount(wheel, ctx, options);
  AddMove(wheel, ctx, options);
  AddWheelSettings(wheel, ctx, options);
  AddDisconnect(wheel, ctx, options);
  AddCycle(wheel, ctx, options);
}
