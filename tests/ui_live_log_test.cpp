// SPDX-License-Identifier: GPL-3.0-or-later
// Both programs answer a log that cannot be written alike: the window's live session and
// velmora4-decode, fed the same frames with the same log file reaching its size limit, leave
// the same log and give the same message.
#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "decoder/kiss_decoder.h"
#include "decoder/live_framer.h"
#include "tests/kiss_server.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"
#include "ui/window/live_session.h"

namespace velmora4 {
namespace {

using test::Bytes;

bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// The log's bytes with the time of each receive stamp blanked: the two runs receive at
// different times, and everything else must be equal.
Bytes withoutReceiveTimes(Bytes log) {
  for (std::size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i] != kFend || log[i + 1] != kStampMarker) continue;
    for (i += 2; i < log.size() && log[i] != kFend; ++i) log[i] = '#';
  }
  return log;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
  for (int waited = 0; waited < timeoutMs && !done(); waited += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

Bytes fileBytes(const std::string& path) {
  const std::string text = test::readFile(path);
  return Bytes(text.begin(), text.end());
}

TEST(LiveLogFailure, TheWindowAndTheCommandLineLeaveTheSameLogAndSayTheSame) {
  const auto sample = sample::generate({.seed = 33, .telemetryFrames = 12, .stampEvery = 0});
  // Frames 1 to 4 go first and are logged whole; the size limit falls in the middle of frame 5.
  std::size_t firstPart = 0;
  for (int frames = 0; frames < 4; ++frames) {
    firstPart = static_cast<std::size_t>(
        std::find(sample.bytes.begin() + static_cast<long>(firstPart) + 1, sample.bytes.end(), kFend) - sample.bytes.begin() + 1);
  }
  const std::span<const std::uint8_t> first = std::span(sample.bytes).first(firstPart);
  const std::span<const std::uint8_t> rest = std::span(sample.bytes).subspan(firstPart);
  Bytes expectedLog;
  LiveFramer framer([] { return receiveStampText(std::chrono::system_clock::now()); });
  framer.receive(first, expectedLog);
  const std::size_t fourFrames = expectedLog.size();
  const std::uint64_t limit = fourFrames + 80;
  const std::string wantMessage = "File too large (4 frames logged)";

  test::TempDir dir;
  const std::string path = dir.file("live.kss");

  // The command line stops at the failed write.
  std::string commandLineMessage;
  Bytes commandLineLog;
  {
    test::KissServer server;
    int pid = -1;
    {
      const test::FileSizeLimit small(limit);
      pid = test::startProcess({VELMORA4_DECODE_EXE, "--kiss-tcp", "127.0.0.1:" + std::to_string(server.port()),
                                "--log", path},
                               "", dir.file("err.txt"));
    }
    ASSERT_TRUE(server.accept());
    server.send(first, 9, 1);
    EXPECT_TRUE(waitFor([&] { return std::filesystem::file_size(path) == fourFrames; }));
    server.send(rest);
    const std::string tellPrefix = "velmora4-decode: ";
    if (!waitFor([&] { return test::readFile(dir.file("err.txt")).find(tellPrefix + "cannot write") != std::string::npos; })) {
      kill(pid, SIGINT);
    }
    EXPECT_EQ(test::waitForExit(pid), 1);
    const std::string errors = test::readFile(dir.file("err.txt"));
    const std::size_t at = errors.find(tellPrefix + "cannot write");
    ASSERT_NE(at, std::string::npos) << errors;
    const std::size_t from = at + tellPrefix.size();
    commandLineMessage = errors.substr(from, errors.find('\n', from) - from);
    commandLineLog = fileBytes(path);
    std::filesystem::remove(path);
  }

  // The window's session goes on without its log.
  QString windowMessage;
  Bytes windowLog;
  {
    test::KissServer server;
    DecodingState state;
    std::atomic<bool> sendRest = false;
    std::thread tnc([&] {
      if (!server.accept()) return;
      server.send(first, 9, 1);
      while (!sendRest) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      server.send(rest);
    });
    {
      const test::FileSizeLimit small(limit);
      LiveSession session(state, {QStringLiteral("127.0.0.1"), static_cast<quint16>(server.port()), QString::fromStdString(path)},
                          {[] {}, [] {}, [](const QString&) {}});
      QString error;
      ASSERT_TRUE(session.start(error)) << error.toStdString();
      const bool fourLogged = pumpUntil([&] { return session.framesLogged() == 4; });
      sendRest = true;
      const bool allShown = pumpUntil([&] { return state.recordCount == 12; });
      windowMessage = session.logFailure();
      session.stop();
      tnc.join();
      ASSERT_TRUE(fourLogged && allShown) << session.framesLogged() << " logged, " << state.recordCount << " shown";
    }
    windowLog = fileBytes(path);
  }

  EXPECT_EQ(commandLineMessage, "cannot write " + path + ": " + wantMessage);
  EXPECT_EQ(windowMessage.toStdString(), commandLineMessage);
  EXPECT_EQ(commandLineLog.size(), fourFrames);
  EXPECT_EQ(withoutReceiveTimes(windowLog), withoutReceiveTimes(commandLineLog));
  EXPECT_EQ(withoutReceiveTimes(commandLineLog), withoutReceiveTimes(expectedLog));
}

}  // namespace
}  // namespace velmora4
