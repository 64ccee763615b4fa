// SPDX-License-Identifier: GPL-3.0-or-later
// The time and memory of `velmora4 --export-chart` for square PNGs of growing size, from a log
// of N records with six fields charted (each in a pane of its own, as bars, the costly case),
// and the seconds per megapixel, which stay about level when drawing is linear in the area.
// Usage: chart_picture [N] [SIDE...]   (default 1000000 records; 1000 2000 4000 8000)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/sample_log.h"

namespace {

struct Taken {
  double seconds = 0;
  long peakKilobytes = 0;
  int status = -1;
};

Taken run(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {took.count(), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  std::vector<int> sides;
  for (int i = 2; i < argc; ++i) sides.push_back(std::atoi(argv[i]));
  if (sides.empty()) sides = {1000, 2000, 4000, 8000};
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("chart_picture." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string log = (dir / "run.kss").string();
  if (!velmora4::sample::writeLogFile(log, {.seed = 9, .telemetryFrames = records, .keepExpected = false})) {
    std::fprintf(stderr, "chart_picture: cannot write %s\n", log.c_str());
    return 1;
  }
  // One unit each: six panes of bars.
  const std::string fields = "SolarPanel 1 Curr,Batt #1 Voltage,TorqCoil Temp X,Quaternion 1,Magn Field Str X,Ang Velocity X";
  // Twice, the lower: the first also reads the log into the page cache.
  Taken decodeOnly;
  for (int k = 0; k < 2; ++k) {
    const Taken t = run({VELMORA4_EXE, "--export-chart", (dir / "p.png").string(), "--size", "100x100", "--fields", fields, log});
    if (k == 0 || t.seconds < decodeOnly.seconds) decodeOnly = t;
  }
  std::printf("records %zu, six fields; decoding and a 100x100 picture: %.2f s\n", records, decodeOnly.seconds);
  std::printf("%8s %10s %10s %14s\n", "side", "seconds", "peak MB", "s/megapixel");
  int failed = decodeOnly.status != 0;
  for (const int side : sides) {
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    const Taken t = run({VELMORA4_EXE, "--export-chart", (dir / "p.png").string(), "--size", size, "--fields", fields, log});
    failed += t.status != 0;
    const double megapixels = static_cast<double>(side) * side / 1e6;
    std::printf("%8s %10.2f %10ld %14.3f%s\n", size.c_str(), t.seconds, t.peakKilobytes / 1024,
                (t.seconds - decodeOnly.seconds) / megapixels, t.status == 0 ? "" : "  (failed)");
  }
  std::filesystem::remove_all(dir);
  return failed == 0 ? 0 : 1;
}
