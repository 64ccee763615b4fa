// SPDX-License-Identifier: GPL-3.0-or-later
// The window at 10 000 records and at N records, each in a fresh process of its own: time from
// the start of decoding to the rendered chart of field 0, the median time from a field click to
// the rendered chart, a zoom step, the statistics line of all rows shown, both again on the
// chart's time axis, and the memory the run takes. The open of the N-record log is set against a
// memchr scan of the same page-cached log; a log beyond the 10 000-record table is also opened
// into a window of the default size. The last lines are read by other tools.
// Usage: window_timing [N] [--three-fields]   (default 10000; N sets MAX_RECORDS);
//        QT_QPA_PLATFORM=offscreen works. With --three-fields every figure is taken with three
//        fields charted in two panes: a click is then the Ctrl+click that adds the third.
//        window_timing --window LOG SETTINGS   (one window in this process; what the above runs)
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/fend_scan.h"
#include "io/aligned_memory.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/chart/field_chart.h"
#include "ui/window/form1.h"

namespace {

using Figures = std::map<std::string, double>;

double milliseconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Opens the log in a window of this process and prints its figures as "name value" lines.
int measureWindow(int argc, char** argv, const std::string& path, const std::string& settings) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  velmora4::DecodingState state;
  velmora4::Form1 form(state, {.settingsFile = QString::fromStdString(settings)});
  velmora4::test::WindowDriver window(form);
  velmora4::FieldChart& chart = window.chart();
  form.show();
  QApplication::processEvents();
  const long before = residentKilobytes();
  const auto print = [](const char* name, double value) { std::printf("%s %.6f\n", name, value); };

  // The first open of this process: nothing of the program is warm but the file's pages.
  QElapsedTimer t;
  t.start();
  form.openFiles({QString::fromStdString(path)});
  while (form.isDecoding()) QApplication::processEvents(QEventLoop::AllEvents, 5);
  chart.grab();
  print("open", milliseconds(t));
  const long afterOpen = residentKilobytes();
  print("records", state.recordCount);
  print("before_kb", static_cast<double>(before));
  print("after_open_kb", static_cast<double>(afterOpen));
  std::fflush(stdout);
  if (state.recordCount <= velmora4::kRecordCapacity && window.status().contains(QStringLiteral(" \u2014 "))) {
    std::printf("status %s\n", window.status().section(QStringLiteral(" \u2014 "), 1).toUtf8().constData());
  }
  if (std::getenv("WINDOW_TIMING_OPEN_ONLY")) return 0;

  // Three fields: two batteries' voltages share a pane, a panel current has its own.
  const bool three = std::getenv("WINDOW_TIMING_THREE_FIELDS") != nullptr;
  const auto chartThree = [&] {
    window.clickCaption(0);
    window.ctrlClickCaption(1);
    window.ctrlClickCaption(4);
  };
  const auto clicks = [&] {
    std::vector<double> times;
    for (int i = 1; i <= 20; ++i) {
      const int field = (i * 7) % velmora4::kFieldCount;
      if (three) {
        window.clickCaption(field == 4 ? 5 : field);
        window.ctrlClickCaption(field == 0 ? 2 : 0);
      }
      t.restart();
      if (three) {
        window.ctrlClickCaption(4);
      } else {
        window.clickCaption(field);
      }
      chart.grab();
      times.push_back(milliseconds(t));
    }
    return times;
  };
  // Zooming in step by step around the middle, then out again, rendering each step.
  const auto zooms = [&] {
    std::vector<double> times;
    window.setBars(true);
    window.clickCaption(0);
    if (three) chartThree();
    for (int step = 0; step < 30; ++step) {
      const auto [from, to] = chart.visibleRows();
      t.restart();
      chart.zoomBy(step < 15 ? 0.8 : 1.25, (from + to) / 2);
      chart.grab();
      times.push_back(milliseconds(t));
    }
    return times;
  };
  window.setBars(true);
  print("click_bars", median(clicks()));
  window.setBars(false);
  print("click_line", median(clicks()));
  print("zoom", median(zooms()));

  // The statistics line of every row: zoomed in, then "show all" (the chart's double click),
  // timing only the window's writing of the line, apart from the drawing.
  std::vector<double> statistics;
  QString statisticsText;
  window.watchStatistics([&](const QString& text, qint64 nanoseconds) {
    statistics.push_back(static_cast<double>(nanoseconds) / 1e6);
    statisticsText = text;
  });
  std::vector<double> showAll;
  std::vector<double> allRows;
  for (int i = 0; i < 9; ++i) {
    const auto [from, to] = chart.visibleRows();
    chart.zoomBy(0.5, (from + to) / 2);
    statistics.clear();
    t.restart();
    chart.showAllRows();
    chart.grab();
    showAll.push_back(milliseconds(t));
    const velmora4::RowRange shown = chart.shownRows();
    if (shown.first == 1 && shown.last == state.recordCount && !statistics.empty()) {
      allRows.push_back(statistics.back());
    }
  }
  print("statistics", median(allRows));
  print("statistics_runs", static_cast<double>(allRows.size()));
  print("show_all", median(showAll));
  std::printf("statistics_text %s\n", statisticsText.toUtf8().constData());

  // The same on the time axis; the switch reads the run's stamps once.
  t.restart();
  window.switchTimeAxis();
  chart.grab();
  print("time_axis", milliseconds(t));
  print("after_time_axis_kb", static_cast<double>(residentKilobytes()));
  window.setBars(true);
  print("time_click_bars", median(clicks()));
  window.setBars(false);
  print("time_click_line", median(clicks()));
  print("time_zoom", median(zooms()));
  print("end_kb", static_cast<double>(residentKilobytes()));
  return 0;
}

// Runs this program on one window and reads back its figures; texts go into `texts`.
bool threeFields = false;

Figures runWindow(const char* self, const std::string& path, const std::string& settings,
                  std::map<std::string, std::string>& texts, bool openOnly = false) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    if (dup2(pipeEnds[1], 1) < 0) _exit(126);
    if (openOnly) setenv("WINDOW_TIMING_OPEN_ONLY", "1", 1);
    if (threeFields) setenv("WINDOW_TIMING_THREE_FIELDS", "1", 1);
    execl("/proc/self/exe", self, "--window", path.c_str(), settings.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::fprintf(stderr, "window_timing: a window run failed\n");
  Figures figures;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    start = end + 1;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string name = line.substr(0, space);
    if (name == "status" || name == "statistics_text") {
      texts[name] = line.substr(space + 1);
    } else {
      figures[name] = std::atof(line.c_str() + space + 1);
    }
  }
  return figures;
}

void report(const char* heading, Figures& f, std::map<std::string, std::string>& texts) {
  std::printf("== %s: %.0f records\n", heading, f["records"]);
  std::printf("open to rendered chart of field 0: %.1f ms\n", f["open"]);
  std::printf("field click to rendered chart, median: bars %.1f ms, line %.1f ms\n", f["click_bars"], f["click_line"]);
  std::printf("chart zoom step to rendered chart, median: %.1f ms\n", f["zoom"]);
  std::printf("statistics of the shown range (all %.0f rows), median: %.3f ms (show all to rendered chart %.1f ms)\n",
              f["records"], f["statistics"], f["show_all"]);
  std::printf("  \"%s\"\n", texts["statistics_text"].c_str());
  std::printf("time axis: switching on %.1f ms; field click, median: bars %.1f ms, line %.1f ms; zoom step %.1f ms\n",
              f["time_axis"], f["time_click_bars"], f["time_click_line"], f["time_zoom"]);
  std::printf("window memory: %.1f MB resident before the open, %.1f MB after it, %.1f MB after the time axis, "
              "%.1f MB at the end\n",
              f["before_kb"] / 1024, f["after_open_kb"] / 1024, f["after_time_axis_kb"] / 1024, f["end_kb"] / 1024);
}

double ratio(double a, double b) { return b > 0 ? a / b : 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--window") == 0) {
    return measureWindow(1, argv, argv[2], argv[3]);
  }
  threeFields = argc > 2 && std::strcmp(argv[2], "--three-fields") == 0;
  const std::size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  if (records < 1 || records > static_cast<std::size_t>(velmora4::kRecordCapacityMost)) {
    std::fprintf(stderr, "window_timing: N from 1 to %d\n", velmora4::kRecordCapacityMost);
    return 2;
  }
  const auto folder = std::filesystem::temp_directory_path();
  const auto bigLog = (folder / "velmora4_window_bench_n.kss").string();
  const auto smallLog = (folder / "velmora4_window_bench_10k.kss").string();
  const auto settings = (folder / "velmora4_window_bench.ini").string();
  const auto noSettings = (folder / "velmora4_window_bench_none.ini").string();  // never written: the defaults
  std::ofstream(settings) << "MAX_RECORDS=" << std::max<std::size_t>(records, velmora4::kRecordCapacity) << "\r\n";

  auto t0 = std::chrono::steady_clock::now();
  velmora4::sample::writeLogFile(bigLog, {.seed = 8, .telemetryFrames = records, .keepExpected = false});
  std::printf("generated %zu records (%.1f MB) in %.1f s\n", records,
              static_cast<double>(std::filesystem::file_size(bigLog)) / 1e6,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

  if (threeFields) std::printf("three fields charted in two panes: Batt #1 Voltage, Batt #2 Voltage, SolarPanel 1 Curr\n");

  // The floor: the same log, page-cached, scanned for FENDs.
  velmora4::bench::fendScan(bigLog);
  std::vector<double> scans;
  std::size_t fends = 0;
  for (int i = 0; i < 3; ++i) {
    t0 = std::chrono::steady_clock::now();
    fends = velmora4::bench::fendScan(bigLog);
    scans.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  const double scan = median(scans);

  std::map<std::string, std::string> bigTexts;
  std::map<std::string, std::string> smallTexts;
  std::map<std::string, std::string> fullTexts;
  Figures big = runWindow(argv[0], bigLog, settings, bigTexts);
  Figures full;
  if (records > static_cast<std::size_t>(velmora4::kRecordCapacity)) {
    full = runWindow(argv[0], bigLog, noSettings, fullTexts, true);
  }
  std::filesystem::remove(bigLog);
  velmora4::sample::writeLogFile(smallLog, {.seed = 8, .telemetryFrames = 10000});
  Figures small = runWindow(argv[0], smallLog, settings, smallTexts);
  std::filesystem::remove(smallLog);
  std::filesystem::remove(settings);

  report("10 000-record window", small, smallTexts);
  report("N-record window", big, bigTexts);
  std::printf("memchr scan of the N-record log: %.1f ms (%zu FENDs)\n", scan, fends);
  const double growth = std::max(big["after_open_kb"], big["after_time_axis_kb"]) - big["before_kb"];
  // What no open can go below: the first touch of as much fresh memory as the run holds. On a
  // virtual machine the host may give each page only when it is first touched.
  if (growth > 0) {
    const auto bytes = static_cast<std::size_t>(growth * 1024);
    t0 = std::chrono::steady_clock::now();
    if (auto* block = static_cast<volatile char*>(velmora4::allocateLargeBlock(bytes))) {
      for (std::size_t i = 0; i < bytes; i += 4096) block[i] = 1;
      const double touch = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      velmora4::freeLargeBlock(const_cast<char*>(block));
      std::printf("first touch of the run's %.0f MB of fresh memory: %.1f ms (%.1f x the memchr scan)\n", growth / 1024,
                  touch, touch / scan);
    }
  }
  if (!full.empty()) {
    std::printf("%zu frames into the %.0f-record table, open to rendered chart: %.1f ms (%s)\n", records,
                full["records"], full["open"], fullTexts["status"].c_str());
  }
  // Bars and line reduce the same column differently: the click ratio is the larger of the two,
  // so neither style's growth hides behind the other's.
  std::printf("ratio click N/10k = %.2f\n", std::max(ratio(big["click_bars"], small["click_bars"]),
                                                     ratio(big["click_line"], small["click_line"])));
  std::printf("ratio zoom N/10k = %.2f\n", ratio(big["zoom"], small["zoom"]));
  std::printf("ratio statistics N/10k = %.2f\n", ratio(big["statistics"], small["statistics"]));
  std::printf("ratio open/memchr = %.2f\n", ratio(big["open"], scan));
  std::printf("bytes per record = %.0f\n", growth * 1024 / std::max(big["records"], 1.0));
  return big.empty() || small.empty() ? 1 : 0;
}
