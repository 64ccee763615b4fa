// SPDX-License-Identifier: GPL-3.0-or-later
// velmora4-decode.exe as a Windows user meets it: drive letters and backslashes, names in any
// script, files that other programs hold open or mark read-only, the user's decimal separator,
// CR LF written once, and Ctrl+C in the middle of a decode.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "io/win32/system_text.h"
#include "tests/test_support.h"
#include "tools/sample_log.h"

namespace velmora4 {
namespace {

using CliRun = test::ProgramRun;

CliRun decode(const std::vector<std::string>& args, const test::TempDir& dir) {
  std::vector<std::string> argv{VELMORA4_DECODE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::runToEnd(argv, dir);
}

std::size_t filesIn(const test::TempDir& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
}

const test::Bytes& aLog() {
  static const test::Bytes log = sample::generate({.seed = 8, .telemetryFrames = 3}).bytes;
  return log;
}

// The CSV goes beside the log under the log's own name, written as the user wrote the path.
TEST(WindowsPaths, DriveLettersAndEitherSlashNameTheCsvBesideTheLog) {
  test::TempDir dir;
  const std::string folder = dir.file("data");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_EQ(folder.substr(1, 2), ":\\") << folder;
  test::writeFile(folder + "\\pass1.kss", aLog());

  const CliRun back = decode({folder + "\\pass1.kss"}, dir);
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.err, "velmora4-decode: " + folder + "\\pass1.csv has been written\n");
  EXPECT_EQ(back.out, "");
  const std::string csv = test::readFile(folder + "\\pass1.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4);

  std::string forward = folder;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  ASSERT_TRUE(std::filesystem::remove(folder + "\\pass1.csv"));
  const CliRun slashes = decode({forward + "/pass1.kss"}, dir);
  EXPECT_EQ(slashes.status, 0) << slashes.err;
  EXPECT_EQ(slashes.err, "velmora4-decode: " + forward + "/pass1.csv has been written\n");
  EXPECT_EQ(test::readFile(folder + "\\pass1.csv"), csv);
}

// Windows shells leave wildcards to the program: a pattern in the last part of a name stands
// for the files it matches by their long names (not by their 8.3 ones, nor folders).
TEST(WindowsPaths, WildcardsStandForTheLogsTheyMatch) {
  test::TempDir dir;
  const std::string folder = dir.file("logs");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_TRUE(std::filesystem::create_directory(folder + "\\old.kss"));
  const test::Bytes other = sample::generate({.seed = 9, .telemetryFrames = 2}).bytes;
  test::writeFile(folder + "\\pass1.kss", aLog());
  test::writeFile(folder + "\\PASS2.KSS", other);
  test::writeFile(folder + "\\pass1.kssx", other);
  test::writeFile(folder + "\\notes.txt", "notes");
  const CliRun named = decode({"-q", "-o", "-", folder + "\\pass1.kss", folder + "\\PASS2.KSS"}, dir);
  ASSERT_EQ(named.status, 0) << named.err;
  for (const std::string pattern : {"\\*.kss", "/pass?.kss", "\\P*S*.K?S"}) {
    const CliRun run = decode({"-q", "-o", "-", folder + pattern}, dir);
    EXPECT_EQ(run.status, 0) << pattern << ": " << run.err;
    EXPECT_EQ(run.out, named.out) << pattern;
  }
  const CliRun none = decode({"-q", "-o", "-", folder + "\\none*.kss"}, dir);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "velmora4-decode: cannot read " + folder + "\\none*.kss: no file matches it\n");
}

// The help tells what this build does: no upload without an HTTP client, and the separator of
// the user's regional settings.
TEST(WindowsHelp, TellsWhatThisBuildDoes) {
  test::TempDir dir;
  const CliRun help = decode({"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: velmora4-decode")) << help.out;
  EXPECT_EQ(help.out.find("influx-url"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("influx-queue"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--serve-kiss [HOST:]PORT [--speed X]"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("  --tlm N"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("The decimal separator follows the user's regional settings."), std::string::npos) << help.out;
}

// Names are UTF-8 inside the program and UTF-16 at the system: any script survives the trip
// from the command line to the file and into the messages.
TEST(WindowsPaths, NamesInAnyScriptDecodeBesideThemselves) {
  test::TempDir dir;
  for (const std::string name : {"p\xC3\xA4sse \xC3\xBC", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1",
                                 "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x9B\xB0 pass"}) {
    test::writeFile(dir.file(name + ".kss"), aLog());
    const CliRun run = decode({dir.file(name + ".kss")}, dir);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(run.err, "velmora4-decode: " + dir.file(name + ".csv") + " has been written\n");
    EXPECT_EQ(std::count_if(std::filesystem::directory_iterator(dir.path()), {},
                            [&](const auto& entry) { return entry.path().filename() == test::utf8Path(name + ".csv"); }),
              1)
        << name;
    const CliRun missing = decode({dir.file(name + "-none.kss")}, dir);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "velmora4-decode: cannot read " + dir.file(name + "-none.kss") + ": " +
                               test::missingFileText() + "\n");
  }
}

// An input is known by its file, not by how its name is spelt: another case, or the short
// 8.3 name the system keeps for a long one.
TEST(WindowsOutputs, AnInputIsNotOverwrittenUnderAnotherSpellingOfItsName) {
  test::TempDir dir;
  const std::string log = dir.file("a long log name.kss");
  test::writeFile(log, aLog());
  std::vector<std::string> spellings{dir.file("A LONG LOG NAME.KSS")};
  wchar_t shortName[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(win32::widePath(log).c_str(), shortName, MAX_PATH);
  if (length > 0 && length < MAX_PATH && win32::utf8Of(shortName) != log) spellings.push_back(win32::utf8Of(shortName));
  for (const std::string& other : spellings) {
    const CliRun run = decode({"-o", other, log}, dir);
    EXPECT_EQ(run.status, 1) << other;
    EXPECT_EQ(run.err, "velmora4-decode: would overwrite the input " + log + "\n") << other;
    EXPECT_EQ(test::readFile(log), std::string(aLog().begin(), aLog().end()));
  }
  EXPECT_EQ(filesIn(dir), 1u);
}

// A file another program holds without sharing, as an editor or a spreadsheet may: the run
// fails and says so, and the file keeps what it held. So does a read-only file.
TEST(WindowsOutputs, HeldAndReadOnlyFilesAreToldAndKept) {
  test::TempDir dir;
  test::writeFile(dir.file("pass.kss"), aLog());
  test::writeFile(dir.file("out.csv"), std::string_view("earlier"));
  {
    const HANDLE held = ::CreateFileW(win32::widePath(dir.file("out.csv")).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const CliRun output = decode({"-o", dir.file("out.csv"), dir.file("pass.kss")}, dir);
    const HANDLE heldLog = ::CreateFileW(win32::widePath(dir.file("pass.kss")).c_str(), GENERIC_READ, 0, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(heldLog, INVALID_HANDLE_VALUE);
    const CliRun input = decode({"-o", dir.file("new.csv"), dir.file("pass.kss")}, dir);
    ::CloseHandle(heldLog);
    ::CloseHandle(held);
    EXPECT_EQ(output.status, 1);
    EXPECT_EQ(output.err.rfind("velmora4-decode: cannot write " + dir.file("out.csv") + ": ", 0), 0u) << output.err;
    EXPECT_EQ(input.status, 1);
    EXPECT_EQ(input.err, "velmora4-decode: cannot read " + dir.file("pass.kss") + ": " +
                             win32::systemMessage(ERROR_SHARING_VIOLATION) + "\n");
  }
  EXPECT_EQ(test::readFile(dir.file("out.csv")), "earlier");

  ASSERT_NE(::SetFileAttributesW(win32::widePath(dir.file("out.csv")).c_str(), FILE_ATTRIBUTE_READONLY), 0);
  const CliRun readOnly = decode({"-o", dir.file("out.csv"), dir.file("pass.kss")}, dir);
  ::SetFileAttributesW(win32::widePath(dir.file("out.csv")).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readOnly.status, 1);
  EXPECT_NE(readOnly.err.find("cannot write " + dir.file("out.csv")), std::string::npos) << readOnly.err;
  EXPECT_EQ(test::readFile(dir.file("out.csv")), "earlier");
  EXPECT_EQ(filesIn(dir), 2u);  // the log and the earlier file, nothing half written
}

// The separator of the user's locale (ctest runs this once more under a German locale), and
// every line ended by one CR LF, in a file and on a pipe.
TEST(WindowsText, TheUsersDecimalSeparatorAndOneCrLfALine) {
  wchar_t separator[8] = {};
  ASSERT_GT(::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8), 0);
  const std::string users = win32::utf8Of(separator);
  if (const char* all = std::getenv("LC_ALL"); all != nullptr && std::string_view(all).starts_with("de_DE")) {
    EXPECT_EQ(users, ",");
  }
  test::TempDir dir;
  test::writeFile(dir.file("pass.kss"), aLog());
  const CliRun piped = decode({"-o", "-", dir.file("pass.kss")}, dir);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("\r\n7" + users), std::string::npos) << users << "\n" << piped.out.substr(0, 800);
  const CliRun written = decode({"-o", dir.file("pass.csv"), dir.file("pass.kss")}, dir);
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(test::readFile(dir.file("pass.csv")), piped.out);
  EXPECT_EQ(std::count(piped.out.begin(), piped.out.end(), '\n'), 4);
  EXPECT_EQ(std::count(piped.out.begin(), piped.out.end(), '\r'), 4);
  EXPECT_EQ(piped.out.find("\r\r"), std::string::npos);
}

// A separator the user chose in the regional settings, which the C runtime does not see. The
// test changes the user's settings for a moment: it runs only where ctest runs it alone, in
// Wine's prefix of the build (VELMORA4_TEST_REGIONAL_SETTINGS).
TEST(WindowsRegionalSettings, TheUsersOwnSeparatorIsUsed) {
  if (std::getenv("VELMORA4_TEST_REGIONAL_SETTINGS") == nullptr) GTEST_SKIP() << "changes the user's settings";
  const wchar_t* key = L"Control Panel\\International";
  wchar_t before[8] = {};
  DWORD size = sizeof before;
  ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, key, L"sDecimal", RRF_RT_REG_SZ, nullptr, before, &size), ERROR_SUCCESS);
  const std::wstring chosen = std::wstring(before) == L"," ? L"_" : L",";
  const auto setSeparator = [&](const std::wstring& text) {
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"sDecimal", REG_SZ, text.c_str(),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  };
  ASSERT_EQ(setSeparator(chosen), ERROR_SUCCESS);
  test::TempDir dir;
  test::writeFile(dir.file("pass.kss"), aLog());
  const CliRun run = decode({"-o", "-", dir.file("pass.kss")}, dir);
  setSeparator(before);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\r\n7" + win32::utf8Of(chosen)), std::string::npos) << run.out.substr(0, 800);
}

// Ctrl+C while the decoder waits for the rest of its input (a named pipe): the earlier CSV is
// as it was and no temporary file is left.
TEST(WindowsInterrupts, CtrlCDuringADecodeLeavesTheEarlierFile) {
  test::TempDir dir;
  test::writeFile(dir.file("out.csv"), std::string_view("earlier"));
  const std::string pipeName = "\\\\.\\pipe\\velmora4-test-" + std::to_string(::GetCurrentProcessId());
  const HANDLE pipe = ::CreateNamedPipeW(win32::widePath(pipeName).c_str(), PIPE_ACCESS_OUTBOUND,
                                         PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  const int pid = test::startProcess({VELMORA4_DECODE_EXE, "-o", dir.file("out.csv"), pipeName}, "", dir.file("err.txt"));
  ASSERT_TRUE(::ConnectNamedPipe(pipe, nullptr) || ::GetLastError() == ERROR_PIPE_CONNECTED);
  const test::Bytes log = sample::generate({.seed = 9, .telemetryFrames = 2000}).bytes;
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(pipe, log.data(), static_cast<DWORD>(log.size() / 2), &written, nullptr));
  ::Sleep(300);  // the decoder has read it and writes its CSV
  test::interruptProcess(pid);
  const std::optional<int> status = test::exitWithin(pid, 10000);
  if (!status) test::killProcess(pid);
  ::CloseHandle(pipe);
  EXPECT_EQ(status, static_cast<int>(STATUS_CONTROL_C_EXIT));
  EXPECT_EQ(test::readFile(dir.file("out.csv")), "earlier");
  EXPECT_EQ(filesIn(dir), 2u);  // the earlier CSV and the error file
}

}  // namespace
}  // namespace velmora4
