// Runs a libFuzzer target's inputs without libFuzzer: every file of the
// directories (and the files) named, in name order, through
// LLVMFuzzerTestOneInput. The Windows build links it to fuzz_reorder's
// target, so that the Wine tests replay its seeds and the inputs that once
// failed against the camera plug-in's objects as the DLL's compiler built
// them.
//
//   fuzz_reorder_replay.exe DIR|FILE...
//
// An input that aborts (a broken check) or crashes is reported and the next
// one runs; then one line with the count, and "N passed, M failed".
#include <algorithm>
#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef FUZZ_TARGET_NAME
#define FUZZ_TARGET_NAME "fuzz target"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::jmp_buf g_recover;
volatile std::sig_atomic_t g_signal = 0;
// Counts kept outside main's frame, which a jump back leaves unreliable.
int g_passed = 0;
int g_failed = 0;

void Recover(int sig) {
  g_signal = sig;
  std::longjmp(g_recover, 1);
}

std::vector<std::filesystem::path> Inputs(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::vector<fs::path> out;
  for (int a = 1; a < argc; ++a) {
    const fs::path p = argv[a];
    if (fs::is_directory(p)) {
      std::vector<fs::path> files;
      for (const auto& e : fs::directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
      std::sort(files.begin(), files.end());
      out.insert(out.end(), files.begin(), files.end());
    } else {
      out.push_back(p);
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* target = FUZZ_TARGET_NAME;
  int& passed = g_passed;
  int& failed = g_failed;
  for (const auto& path : Inputs(argc, argv)) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> input((std::istreambuf_iterator<char>(f)),
                                     std::istreambuf_iterator<char>());
    if (!f.good() && !f.eof()) {
      std::printf("FAIL %s: cannot read it\n", path.string().c_str());
      ++failed;
      continue;
    }
    if (setjmp(g_recover) != 0) {
      std::printf("FAIL %s %s: %s\n", target, path.string().c_str(),
                  g_signal == SIGABRT ? "a check failed" : "crashed");
      std::fflush(stdout);
      ++failed;
      continue;
    }
    std::signal(SIGABRT, Recover);
    std::signal(SIGSEGV, Recover);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++passed;
  }
  std::printf("%-18s %4d inputs replayed, %d failed\n", target, passed + failed, failed);
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
