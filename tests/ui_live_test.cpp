// SPDX-License-Identifier: GPL-3.0-or-later
// A live run in the window against a KISS server on loopback: every frame decoded in order
// across a dropped connection, the view following the newest record unless scrolled back,
// and the log opening to the same records.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>

#include "tests/kiss_server.h"
#include "tests/test_support.h"
#include "tests/ui_fakes.h"
#include "tests/window_driver.h"
#include "tools/sample_log.h"
#include "ui/window/form1.h"

namespace velmora4 {
namespace {

bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(WindowLive, FollowsTheTncAcrossADropAndTheLogOpensToTheSameRecords) {
  test::TempDir dir;
  test::KissServer server;
  const auto log = sample::generate({.seed = 31, .telemetryFrames = 12, .stampEvery = 0});
  const std::size_t half = log.bytes.size() / 2;  // cuts a frame: its rest comes after the drop
  test::FixedTncDialog dialog;
  dialog.answer = {QStringLiteral("127.0.0.1"), static_cast<quint16>(server.port()),
                   QString::fromStdString(dir.file("live.kss"))};
  DecodingState state;
  test::FakeOpenDialog files;
  Form1 form(state, {&files, nullptr, nullptr, QString::fromStdString(dir.file("conf.ini")), &dialog});
  test::WindowDriver window(form);

  std::atomic<bool> sendRest = false;
  std::thread tnc([&] {
    if (!server.accept()) return;
    // Whole frames first, in small segments; then drop the connection.
    const std::size_t cut = static_cast<std::size_t>(
        std::find(log.bytes.rbegin() + static_cast<long>(log.bytes.size() - half), log.bytes.rend(), 0xC0) - log.bytes.rbegin());
    const std::size_t firstPart = log.bytes.size() - cut;
    server.send(std::span(log.bytes).first(firstPart), 9, 1);
    while (!sendRest) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.dropClient();
    if (!server.accept()) return;
    server.send(std::span(log.bytes).subspan(firstPart - 1));  // from the FEND that ends the last sent frame
  });

  window.connect();
  EXPECT_TRUE(dialog.offered.logPath.endsWith("Z.kss"));
  EXPECT_EQ(dialog.offered.port, 8001);
  EXPECT_EQ(window.commandText("MenuFileConnect"), "Disconnect");
  ASSERT_TRUE(pumpUntil([&] { return state.recordCount >= 1 && window.scrollEnabled(); }));
  window.openPasses();  // the current pass grows with the run
  const auto firstRecord = state.record(1).values;
  ASSERT_TRUE(pumpUntil([&] { form.refreshLiveView(); return window.position() == state.recordCount && state.recordCount >= 5; }));
  window.scrollTo(1);  // the user scrolls back: the view stays there
  sendRest = true;
  ASSERT_TRUE(pumpUntil([&] { return state.recordCount == 12; }, 15000)) << window.status().toStdString();
  form.refreshLiveView();
  ASSERT_EQ(window.passLines().size(), 2);
  EXPECT_EQ(window.passLines()[1].section(QLatin1Char('|'), 4, 4), "12")
      << window.passLines().join(" / ").toStdString() << "  " << window.counter().toStdString();
  EXPECT_EQ(state.record(1).values, firstRecord);  // the reconnection goes on with the same run
  EXPECT_EQ(window.position(), 1);
  EXPECT_EQ(window.counter(), "#1 / 12");
  EXPECT_TRUE(window.status().contains("frames logged to " + dialog.answer.logPath)) << window.status().toStdString();
  window.exportCsv();  // the exports work on the records so far, named after the log
  EXPECT_EQ(window.status(), QString::fromStdString(dir.file("live.csv")) + " has been written");
  const std::string csv = test::readFile(dir.file("live.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 13);
  window.connect();  // Disconnect
  tnc.join();
  window.exportCsv();
  const std::string liveCsv = test::readFile(dir.file("live.csv"));
  EXPECT_EQ(window.commandText("MenuFileConnect"), QString::fromUtf8("Connect to TNC\u2026"));
  EXPECT_EQ(form.liveSession(), nullptr);

  const std::vector<TelemetryRecord> live = test::recordsOf(state, 12);
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(live[static_cast<std::size_t>(n - 1)].values, log.expected[static_cast<std::size_t>(n - 1)].values) << n;
  form.openFiles(QStringList{dialog.answer.logPath});
  ASSERT_EQ(state.recordCount, 12);
  for (int n = 1; n <= 12; ++n) {
    EXPECT_EQ(state.record(n).values, live[static_cast<std::size_t>(n - 1)].values) << n;
    EXPECT_EQ(state.record(n).stamp, live[static_cast<std::size_t>(n - 1)].stamp) << n;
    EXPECT_NE(state.record(n).stamp.find(" UTC"), std::string::npos);
  }
  window.exportCsv();  // the log opened as a file gives the live run's CSV, byte for byte
  EXPECT_EQ(test::readFile(dir.file("live.csv")), liveCsv);
}

// A cancelled File > Open leaves a live session as it was: still connected, its run still
// growing. The next Connect offers the host and port of the last one.
TEST(WindowLive, ACancelledOpenLeavesTheSessionAndConnectOffersTheLastHostAndPort) {
  test::TempDir dir;
  test::KissServer server;
  const auto first = sample::generate({.seed = 33, .telemetryFrames = 6, .stampEvery = 0});
  const auto more = sample::generate({.seed = 34, .telemetryFrames = 4, .stampEvery = 0});
  test::FixedTncDialog dialog;
  dialog.answer = {QStringLiteral("localhost"), static_cast<quint16>(server.port()),
                   QString::fromStdString(dir.file("live.kss"))};
  DecodingState state;
  test::FakeOpenDialog files;
  Form1 form(state, {&files, nullptr, nullptr, QString::fromStdString(dir.file("conf.ini")), &dialog});
  test::WindowDriver window(form);
  std::atomic<bool> sendMore = false;
  std::thread tnc([&] {
    if (!server.accept()) return;
    server.send(first.bytes);
    while (!sendMore) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    server.send(more.bytes);
  });
  test::writeFile(dir.file("old.kss"), more.bytes);
  form.openFiles(QStringList{QString::fromStdString(dir.file("old.kss"))});  // a selection to decode again
  window.connect();
  EXPECT_EQ(dialog.offered.host, "127.0.0.1");
  EXPECT_EQ(dialog.offered.port, 8001);
  // No ASSERT while the TNC's thread runs: it must be joined.
  EXPECT_TRUE(pumpUntil([&] { return state.recordCount == 6; })) << window.status().toStdString();
  files.cancel();
  window.open();
  EXPECT_EQ(files.calls, 1);
  EXPECT_TRUE(form.liveSession() != nullptr && form.liveSession()->isConnected());
  EXPECT_EQ(window.commandText("MenuFileConnect"), "Disconnect");
  sendMore = true;
  EXPECT_TRUE(pumpUntil([&] { return state.recordCount == 10; })) << window.status().toStdString();
  window.connect();  // Disconnect
  tnc.join();
  window.connect();
  EXPECT_EQ(dialog.offered.host, "localhost");
  EXPECT_EQ(dialog.offered.port, server.port());
  window.connect();  // Disconnect
}

// A log that can take no more: the status line gives the reason and the number of frames the
// log really holds, and says that frames are no longer logged; the view goes on, and the
// failure stays on the status line when the TNC goes away and after Disconnect.
TEST(WindowLive, ALogThatCannotBeWrittenSaysWhyAndHowManyFramesItHolds) {
  struct Case {
    const char* name;
    bool device;  // /dev/full; else a file in a process whose files may not pass 1000 bytes
    QString reason;
  };
  for (const Case& c : {Case{"full device", true, "No space left on device"}, Case{"size limit", false, "File too large"}}) {
    test::TempDir dir;
    test::KissServer server;
    const auto log = sample::generate({.seed = 32, .telemetryFrames = 12, .stampEvery = 0});
    test::FixedTncDialog dialog;
    const QString logPath = c.device ? QStringLiteral("/dev/full") : QString::fromStdString(dir.file("live.kss"));
    dialog.answer = {QStringLiteral("127.0.0.1"), static_cast<quint16>(server.port()), logPath};
    DecodingState state;
    test::FakeOpenDialog files;
    Form1 form(state, {&files, nullptr, nullptr, QString::fromStdString(dir.file("conf.ini")), &dialog});
    test::WindowDriver window(form);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
    if (!c.device) {
      rlimit small = before;
      small.rlim_cur = 1000;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    std::thread tnc([&] {
      if (server.accept()) server.send(log.bytes, 9, 1);
    });
    window.connect();
    const bool all = pumpUntil([&] { return state.recordCount == 12; });
    tnc.join();
    form.refreshLiveView();
    const QString told = window.status();
    // The TNC goes away, then the user disconnects: the failure stays in view through both.
    server.dropClient();
    const bool lost = pumpUntil([&] { return window.status().startsWith("Connection to"); });
    const QString toldWhenLost = window.status();
    window.connect();  // Disconnect
    const QString toldWhenDisconnected = window.status();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_TRUE(all) << c.name;
    EXPECT_EQ(window.counter(), "#12 / 12") << c.name;  // the view went on

    int logged = 0;
    if (!c.device) {
      DecodingState again;
      DecodeLogFile(again, dir.file("live.kss"));
      logged = again.recordCount;
      EXPECT_GT(logged, 0) << c.name;
      EXPECT_LT(logged, 12) << c.name;
    }
    const QString failure =
        QStringLiteral("frames are no longer logged: cannot write %1: %2 (%3 frames logged)").arg(logPath, c.reason).arg(logged);
    EXPECT_TRUE(told.endsWith(failure)) << c.name << ": " << told.toStdString();
    EXPECT_TRUE(lost) << c.name << ": " << toldWhenLost.toStdString();
    EXPECT_TRUE(toldWhenLost.contains(" lost (") && toldWhenLost.endsWith(failure)) << c.name << ": " << toldWhenLost.toStdString();
    EXPECT_EQ(toldWhenDisconnected, logPath + QStringLiteral(" \u2014 disconnected \u2014 ") + failure) << c.name;
  }
}

}  // namespace
}  // namespace velmora4
