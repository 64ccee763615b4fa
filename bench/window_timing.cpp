// The window at 10 000 records, or as many as asked for: time from the start of decoding to the
// rendered chart of field 0, the median time from a field click to the rendered chart, a zoom
// step, both again on the chart's time axis, the memory the run takes, and the time to open a log
// of a million frames, of which a full table keeps the first 10 000 and counts the rest.
// Usage: window_timing [RECORDS]   (default 10000; more sets MAX_RECORDS); QT_QPA_PLATFORM=offscreen works.
#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/chart/field_chart.h"
#include "ui/window/form1.h"

namespace {

double milliseconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  const std::size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  const auto path = (std::filesystem::temp_directory_path() / "velmora4_window_bench.kss").string();
  const auto settings = (std::filesystem::temp_directory_path() / "velmora4_window_bench.ini").string();
  velmora4::sample::writeLogFile(path, {.seed = 8, .telemetryFrames = records});
  std::ofstream(settings) << "MAX_RECORDS=" << std::max<std::size_t>(records, velmora4::kRecordCapacity) << "\r\n";
  velmora4::DecodingState state;
  velmora4::Form1 form(state, {.settingsFile = QString::fromStdString(settings)});
  velmora4::test::WindowDriver window(form);
  velmora4::FieldChart& chart = window.chart();
  form.show();
  QApplication::processEvents();
  const long before = residentKilobytes();

  QElapsedTimer t;
  t.start();
  form.openFiles({QString::fromStdString(path)});
  chart.grab();
  const double open = milliseconds(t);
  const long after = residentKilobytes();

  const auto clicks = [&] {
    std::vector<double> times;
    for (int i = 1; i <= 20; ++i) {
      const int field = (i * 7) % velmora4::kFieldCount;
      t.restart();
      window.clickCaption(field);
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
  const std::vector<double> bars = clicks();
  window.setBars(false);
  const std::vector<double> lines = clicks();
  const std::vector<double> zoomSteps = zooms();

  // The same on the time axis; the switch reads the run's stamps once.
  t.restart();
  window.switchTimeAxis();
  chart.grab();
  const double toTimeAxis = milliseconds(t);
  window.setBars(true);
  const std::vector<double> timeBars = clicks();
  window.setBars(false);
  const std::vector<double> timeLines = clicks();
  const std::vector<double> timeZooms = zooms();
  std::filesystem::remove(path);
  std::filesystem::remove(settings);

  // A log far beyond the table, into a window with the table's default size.
  velmora4::sample::writeLogFile(path, {.seed = 2, .telemetryFrames = 1'000'000, .stampEvery = 100, .keepExpected = false});
  velmora4::DecodingState fullState;
  velmora4::Form1 fullForm(fullState, {.settingsFile = QString::fromStdString(settings)});  // none: the defaults
  velmora4::test::WindowDriver full(fullForm);
  t.restart();
  fullForm.openFiles({QString::fromStdString(path)});
  full.chart().grab();
  const double million = milliseconds(t);
  std::filesystem::remove(path);
  std::printf("records: %d\n", state.recordCount);
  std::printf("open to rendered chart of field 0: %.1f ms\n", open);
  std::printf("field click to rendered chart, median: bars %.1f ms, line %.1f ms\n", median(bars), median(lines));
  std::printf("chart zoom step to rendered chart, median: %.1f ms\n", median(zoomSteps));
  std::printf("time axis: switching on %.1f ms; field click, median: bars %.1f ms, line %.1f ms; zoom step %.1f ms\n",
              toTimeAxis, median(timeBars), median(timeLines), median(timeZooms));
  std::printf("window memory: %.1f MB resident before the run, %.1f MB after\n", before / 1024.0, after / 1024.0);
  std::printf("memory per million records: %.0f MB\n",
              (after - before) / 1024.0 / std::max(state.recordCount, 1) * 1e6);
  std::printf("a million frames into the %d-record table, open to rendered chart: %.1f ms (%s)\n",
              fullState.recordCount, million, full.status().section(QStringLiteral(" \u2014 "), 1).toUtf8().constData());
  return 0;
}
