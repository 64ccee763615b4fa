// SPDX-License-Identifier: GPL-3.0-or-later
// The CSV file and the text report byte for byte, the names of exported files, and writing
// files so that failures are told and earlier files survive.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "decoder/kiss_decoder.h"
#include "decoder/value_text.h"
#include "report/csv_writer.h"
#include "report/export_naming.h"
#include "io/output_file.h"
#include "report/text_report.h"
#include "tests/test_support.h"

namespace velmora4 {
namespace {

const std::string kHeader =
    "Batt #1 Voltage  ;Batt #2 Voltage  ;Batt #1 Status   ;Batt #2 Status   ;SolarPanel 1 Curr;"
    "SolarPanel 2 Curr;SolarPanel 3 Curr;SolarPanel 4 Curr;SolarPanel 5 Curr;SolarPanel 6 Curr;"
    "Acceleration X   ;Acceleration Y   ;Acceleration Z   ;Quaternion 1     ;Quaternion 2     ;"
    "Quaternion 3     ;Quaternion 4     ;Magn Field Str X ;Magn Field Str Y ;Magn Field Str Z ;"
    "Ang Velocity X ;Ang Velocity Y ;Ang Velocity Z ;TorqCoil Curr X;TorqCoil Curr Y;TorqCoil Curr Z;"
    "TorqCoil Temp X;TorqCoil Temp Y;TorqCoil Temp Z;ReacWheel Stat X;ReacWheel Stat Y;"
    "ReacWheel Stat Z;TorqCoil Stat X;TorqCoil Stat Y;TorqCoil Stat Z;X Link;HDR 436.25MHz;"
    "LDR 1k2 125.43MHz;LDR 9k6 436.25MHz;Camera Status;SunSensor IF Stat;VN-100 Status;"
    "GPS Board Stat;\r\n";

TelemetryRecord recordWith(double first, double rest) {
  TelemetryRecord r;
  r.values.fill(rest);
  r.values[0] = first;
  return r;
}

TEST(Csv, HeaderThenOneLinePerRecord) {
  const std::vector<TelemetryRecord> records{recordWith(7.915, 1), recordWith(-0.004, 0)};
  std::ostringstream out;
  writeCsv(out, catalogueCaptions(), records, ",");
  std::string ones, zeros;
  for (int i = 1; i < kFieldCount; ++i) {
    ones += "1,00;";
    zeros += "0,00;";
  }
  EXPECT_EQ(out.str(), kHeader + "7,92;" + ones + "\r\n" + "0,00;" + zeros + "\r\n");
}

TEST(Csv, EmptyRunIsTheHeaderAlone) {
  std::ostringstream out;
  writeCsv(out, catalogueCaptions(), {}, ".");
  EXPECT_EQ(out.str(), kHeader);
}

TEST(TextReport, Layout) {
  FieldTexts values;
  for (std::size_t i = 0; i < kFieldCount; ++i) values[i] = "v" + std::to_string(i);
  values[0] = "7.92";
  values[3] = "";
  values[5] = "12345678901";  // longer than its column: shifts the rest of its line
  std::ostringstream out;
  writeTextReport(out, kReportTitle, catalogueCaptions(), values, catalogueUnits());
  const std::string text = out.str();

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size());  // every line ends in CR LF
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "Velmora-4 Telemetry Decoder (QZ9ZQ)");
  EXPECT_EQ(lines[1], std::string(56, '='));
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Batt #1 Voltage  " + std::string(15, ' ') + "7.92      V          |  " +
                          "Batt #2 Voltage  " + std::string(15, ' ') + "v1        V       ");
  EXPECT_EQ(lines[3].size(), 106u);
  EXPECT_EQ(lines[4], "Batt #1 Status   " + std::string(15, ' ') + "v2" + std::string(18, ' ') +
                          " |  Batt #2 Status   " + std::string(15, ' ') + std::string(18, ' '));
  EXPECT_EQ(lines[5].substr(87, 20), " 12345678901mA      ");
  EXPECT_EQ(lines[5].size(), 107u);
  // "m/s²" counts as four characters: the line is 106 characters, 108 bytes in UTF-8.
  EXPECT_EQ(lines[8], "Acceleration X   " + std::string(15, ' ') + "v10       m/s\u00B2       |  " +
                          "Acceleration Y   " + std::string(15, ' ') + "v11       m/s\u00B2    ");
  EXPECT_EQ(lines[23].substr(0, 17), "SunSensor IF Stat");
  EXPECT_EQ(lines[23].substr(56, 13), "VN-100 Status");
  EXPECT_EQ(text.find("GPS Board Stat"), std::string::npos);
}

// Record 34 of the first sample pass, each value checked by hand against its frame's bytes:
// negative values, a small negative that rounds to 0.00, n/a, and ON and OFF side by side.
TEST(TextReport, ARecordOfTheFirstSamplePassLineByLine) {
  DecodingState state;
  ASSERT_TRUE(DecodeLogFile(state, std::string(VELMORA4_SOURCE_DIR) + "/examples/pass1.kss").ok());
  ASSERT_GE(state.recordCount, 34);
  const TelemetryRecord record = state.record(34);
  FieldTexts values;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    values[i] = valueText(FieldCatalogue[i].kind, record.values[i], ".").value_or("");
  }
  std::ostringstream out;
  writeTextReport(out, kReportTitle, catalogueCaptions(), values, catalogueUnits());
  const char* const lines[] = {
      "Velmora-4 Telemetry Decoder (QZ9ZQ)",
      "========================================================",
      "",
      "Batt #1 Voltage                 8.19      V          |  Batt #2 Voltage                 8.24      V       ",
      "Batt #1 Status                  3                    |  Batt #2 Status                  2                 ",
      "SolarPanel 1 Curr               303       mA         |  SolarPanel 2 Curr               407       mA      ",
      "SolarPanel 3 Curr               105       mA         |  SolarPanel 4 Curr               1         mA      ",
      "SolarPanel 5 Curr               0         mA         |  SolarPanel 6 Curr               3         mA      ",
      "Acceleration X                  -0.03     m/s\u00B2       |  Acceleration Y                  0.02      m/s\u00B2    ",
      "Acceleration Z                  0.01      m/s\u00B2       |  Quaternion 1                    1.00              ",
      "Quaternion 2                    -0.03                |  Quaternion 3                    -0.06             ",
      "Quaternion 4                    0.03                 |  Magn Field Str X                351.26    mG      ",
      "Magn Field Str Y                191.57    mG         |  Magn Field Str Z                -159.50   mG      ",
      "Ang Velocity X                  0.00      rad/s      |  Ang Velocity Y                  -0.03     rad/s   ",
      "Ang Velocity Z                  -0.03     rad/s      |  TorqCoil Curr X                 32.45     mA      ",
      "TorqCoil Curr Y                 -37.53    mA         |  TorqCoil Curr Z                 40.91     mA      ",
      "TorqCoil Temp X                 n/a       C          |  TorqCoil Temp Y                 n/a       C       ",
      "TorqCoil Temp Z                 n/a       C          |  ReacWheel Stat X                ON                ",
      "ReacWheel Stat Y                OFF                  |  ReacWheel Stat Z                ON                ",
      "TorqCoil Stat X                 ON                   |  TorqCoil Stat Y                 ON                ",
      "TorqCoil Stat Z                 OFF                  |  X Link                          OFF               ",
      "HDR 436.25MHz                   ON                   |  LDR 1k2 125.43MHz               OFF               ",
      "LDR 9k6 436.25MHz               ON                   |  Camera Status                   ON                ",
      "SunSensor IF Stat               ON                   |  VN-100 Status                   ON                ",
  };
  std::string want;
  for (const char* line : lines) want += std::string(line) + "\r\n";
  EXPECT_EQ(out.str(), want);
}

TEST(ExportNaming, CutsAtTheFirstDotOfTheFileName) {
  const struct {
    const char* input;
    const char* csv;
  } cases[] = {
      {"/data/pass1.kss", "/data/pass1.csv"},
      {"/data/logs.old/pass1.kss", "/data/logs.old/pass1.csv"},
      {"/data/pass.2016.kss", "/data/pass.csv"},
      {"/data/pass", "/data/pass.csv"},
      {"/data/.p.kss", "/data/.p.csv"},
      {"/home/u/.cache/x.kss", "/home/u/.cache/x.csv"},
      {"pass1.KSS", "pass1.csv"},
      {"/data/.hidden", "/data/.hidden.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(exportPathFor(c.input, ".csv"), c.csv) << c.input;
  EXPECT_EQ(exportPathFor("/data/pass1.kss", ".tlm"), "/data/pass1.tlm");
  // Frames named by their times, to the second, with the dates when the days differ.
  constexpr std::int64_t kNoon = 1454587200000;  // 04.02.2016 12:00 UTC
  EXPECT_EQ(timeSpanSuffix(kNoon + 390'066, kNoon + 550'454), "_12.06.30-12.09.10");
  EXPECT_EQ(timeSpanSuffix(kNoon + 43'190'000, kNoon + 43'210'000), "_04.02.2016_23.59.50-05.02.2016_00.00.10");
}

#ifdef _WIN32
// Windows: the new file takes the old one's place and attributes, nothing else is left in the
// folder, a read-only file is refused as the system refuses it, and failures say where.
TEST(OutputFile, ReplacesKeepingAttributesAndRefusesReadOnly) {
  test::TempDir dir;
  const std::string path = dir.file("out.csv");
  test::writeFile(path, std::string_view("old"));
  const std::wstring wide = std::filesystem::path(path).wstring();
  ASSERT_NE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_ARCHIVE), 0);
  const WriteResult r = writeOutputFile(path, [](std::ostream& out) { out << "new\r\n"; });
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(test::readFile(path), "new\r\n");
  EXPECT_EQ(::GetFileAttributesW(wide.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  ASSERT_NE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  const WriteResult readOnly = writeOutputFile(path, [](std::ostream& out) { out << "newer"; });
  EXPECT_FALSE(readOnly.ok);
  EXPECT_EQ(test::readFile(path), "new\r\n");
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);

  const WriteResult missingFolder = writeOutputFile(dir.file("no\\such.csv"), [](std::ostream& o) { o << "x"; });
  EXPECT_FALSE(missingFolder.ok);
  EXPECT_EQ(missingFolder.error.rfind(dir.file("no\\such.csv") + ": ", 0), 0u) << missingFolder.error;
  const WriteResult folder = writeOutputFile(dir.path().string(), [](std::ostream& o) { o << "x"; });
  EXPECT_EQ(folder.error, dir.path().string() + ": Is a directory");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// An output abandoned without commit (the program ending on the way) leaves no file at all.
TEST(OutputFile, AnOutputNotCommittedLeavesNothing) {
  test::TempDir dir;
  {
    OutputFile file(dir.file("out.csv"));
    ASSERT_TRUE(file.isOpen());
    file.stream() << std::string(100000, 'x');
    file.stream().flush();
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}
#else
TEST(OutputFile, ReplacesAndLeavesNoTemporaryFile) {
  test::TempDir dir;
  const std::string path = dir.file("out.csv");
  test::writeFile(path, std::string_view("old"));
  ::chmod(path.c_str(), 0640);
  const WriteResult r = writeOutputFile(path, [](std::ostream& out) { out << "new\r\n"; });
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(test::readFile(path), "new\r\n");
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's rights are kept
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Runs `task` in a child process that sees no /proc, so an output file takes the short hidden
// name beside its target rather than a nameless file. What the task returned, "ended by signal
// N" when a signal ended it, or no value when /proc cannot be hidden here.
std::optional<std::string> runWithoutProc(const std::function<std::string()>& task) {
  int fds[2] = {-1, -1};
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
      ::_exit(126);
    }
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const std::string result = task();
    if (::write(fds[1], result.data(), result.size()) != static_cast<ssize_t>(result.size())) ::_exit(125);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char block[4096];
  for (ssize_t n; (n = ::read(fds[0], block, sizeof block)) > 0;) result.append(block, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) == 126) return std::nullopt;
  return result;
}

// Any signal whose default ends the process, sent or raised by the kernel (a write past the
// file-size limit), takes the short hidden file with it; the earlier file stays.
TEST(OutputFile, ASignalThatEndsTheProcessLeavesNoHiddenFile) {
  test::TempDir dir;
  const std::string path = dir.file("out.csv");
  const auto namesInFolder = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.insert(entry.path().filename().string().substr(0, 4));
    }
    std::string listed;
    for (const std::string& name : names) listed += name + " ";
    return listed;
  };
  test::writeFile(path, std::string_view("earlier"));
  const auto whileOpen = runWithoutProc([&] {
    OutputFile file(path);
    file.stream() << "new" << std::flush;
    return namesInFolder();
  });
  if (!whileOpen) GTEST_SKIP() << "no mount namespace to hide /proc in: the hidden name is not taken";
  ASSERT_EQ(*whileOpen, ".v4- out. ");

  for (const int sig : {SIGUSR1, SIGUSR2, SIGALRM, SIGQUIT, SIGPIPE, SIGVTALRM, SIGTERM, SIGRTMIN + 1, SIGXFSZ}) {
    const auto ended = runWithoutProc([&] {
      OutputFile file(path);
      file.stream() << std::string(100, 'x') << std::flush;
      if (sig == SIGXFSZ) {  // from the kernel, when the next write passes the limit
        const rlimit small{150, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &small);
        file.stream() << std::string(100, 'x') << std::flush;
      } else {
        ::raise(sig);
      }
      return std::string("not ended");
    });
    EXPECT_EQ(ended, "ended by signal " + std::to_string(sig));
    EXPECT_EQ(namesInFolder(), "out. ") << sig;
    EXPECT_EQ(test::readFile(path), "earlier") << sig;
  }
}

TEST(OutputFile, FailuresAreToldWithPathAndReasonAndKeepTheOldFile) {
  test::TempDir dir;
  const std::string good = dir.file("good.csv");
  test::writeFile(good, std::string_view("earlier"));

  const WriteResult missingFolder = writeOutputFile(dir.file("no/such.csv"), [](std::ostream& o) { o << "x"; });
  EXPECT_FALSE(missingFolder.ok);
  EXPECT_EQ(missingFolder.error, dir.file("no/such.csv") + ": No such file or directory");

  const WriteResult folder = writeOutputFile(dir.path().string(), [](std::ostream& o) { o << "x"; });
  EXPECT_FALSE(folder.ok);
  EXPECT_EQ(folder.error, dir.path().string() + ": Is a directory");

  const WriteResult full = writeOutputFile("/dev/full", [](std::ostream& o) { o << std::string(100000, 'x'); });
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.error, "/dev/full: No space left on device");

  // A read-only file in a folder that refuses new files, tried by a user who is not root (root
  // may write anywhere).
  ::chmod(good.c_str(), 0444);  // a writable file would be written in place
  ::chmod(dir.path().c_str(), 0555);
  const auto readOnly = test::runUnprivileged([&] {
    const WriteResult r = writeOutputFile(good, [](std::ostream& o) { o << "x"; });
    return r.ok ? std::string("written") : r.error;
  });
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(readOnly, good + ": Permission denied");
  EXPECT_EQ(test::readFile(good), "earlier");
}

#endif

}  // namespace
}  // namespace velmora4
