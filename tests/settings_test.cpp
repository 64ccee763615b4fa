// SPDX-License-Identifier: GPL-3.0-or-later
// The settings reader as a table of files.
#include <gtest/gtest.h>


#include <filesystem>
#include <sstream>

#include "tests/test_support.h"
#include "ui/window/settings_file.h"

namespace velmora4 {
namespace {

// One row of the table: a name for failure messages, the file's text, and the image path and
// screenshot visibility expected once it is parsed over the defaults {home, nullopt}; a visibility
// of nullopt means no SCREENSHOT line took effect.
struct Case {
  const char* name;
  std::string text;
  std::string imagePath;
  std::optional<bool> visible;
};

// Keys match in any case and blanks around key and value are dropped, but a tab is kept, so
// "SCREENSHOT\t=NO" is an unknown key and the image path keeps its leading tab. A value without a
// closing slash gets one, and the last repeated key wins: the empty "SCREENSHOT=" after YES leaves
// false.
TEST(SettingsFile, Table) {
  const std::string home = "/opt/velmora4/";
  // Rows that set nothing expect the defaults back unchanged, so home and nullopt here show that
  // the key was ignored.
  const Case cases[] = {
      {"empty file", "", home, std::nullopt},
      {"comments only", "# IMAGE_PATH=/x/\r\n#SCREENSHOT=NO\r\n", home, std::nullopt},
      {"CR LF, any case, blanks", "image_path = /data/Shots/\r\nscreenshot = yes\r\n", "/data/Shots/", true},
      {"LF line ends", "IMAGE_PATH=/a/\nSCREENSHOT=NO\n", "/a/", false},
      {"CR line ends", "SCREENSHOT=NO\rIMAGE_PATH=/b/\r", "/b/", false},
      {"closing slash supplied", "IMAGE_PATH=/data/shots", "/data/shots/", std::nullopt},
      {"'=' in the value", "IMAGE_PATH=/data/A=B/\r\n", "/data/A=B/", std::nullopt},
      {"last of repeated keys wins", "IMAGE_PATH=/one/\r\nIMAGE_PATH=/two/\r\nSCREENSHOT=YES\r\nSCREENSHOT=\r\n", "/two/", false},
      {"line without '=' between keys", "SCREENSHOT=NO\r\nbare words\r\nIMAGE_PATH=/c/\r\n", "/c/", false},
      {"blank before '#' is no comment", " #SCREENSHOT=NO\r\n", home, std::nullopt},
      {"tab stays part of the key", "SCREENSHOT\t=NO\r\nIMAGE_PATH=\t/t/\r\n", "\t/t/", std::nullopt},
      {"unknown and empty keys", "=NO\r\nCOLOUR=RED\r\n", home, std::nullopt},
      {"no final line end", "SCREENSHOT=No", home, false},
  };
  for (const Case& c : cases) {
    // The second argument holds the defaults, image path first and visibility second, and they
    // stand wherever the text sets no key.
    const Settings s = parseSettings(c.text, {home, std::nullopt});
    EXPECT_EQ(s.imagePath, c.imagePath) << c.name;
    EXPECT_EQ(s.screenshotVisible, c.visible) << c.name;
  }
}

// A value stands only if it is a plain whole number from 1 to 10000000. Zero, a sign, an exponent,
// an empty value or an overflowing one each add one note and keep what came before, which is the
// default 10000 unless an earlier line set another.
TEST(SettingsFile, MaxRecordsTakesAWholeNumberWithinItsBounds) {
  const struct {
    const char* text;
    int maxRecords;
    bool noted;
  } cases[] = {
      {"", 10000, false},
      {"MAX_RECORDS=1000000\r\n", 1000000, false},
      {"max_records = 1", 1, false},
      {"MAX_RECORDS=10000000", 10000000, false},
      {"MAX_RECORDS=10000001", 10000, true},
      {"MAX_RECORDS=0", 10000, true},
      {"MAX_RECORDS=-5", 10000, true},
      {"MAX_RECORDS=1e6", 10000, true},
      {"MAX_RECORDS=", 10000, true},
      {"MAX_RECORDS=99999999999999999999999", 10000, true},
      {"MAX_RECORDS=500\nMAX_RECORDS=lots", 500, true},  // a bad line leaves what came before
  };
  for (const auto& c : cases) {
    const Settings s = parseSettings(c.text, {"/home/", std::nullopt});
    EXPECT_EQ(s.maxRecords, c.maxRecords) << c.text;
    // Exactly one note is expected for a bad row, and none for a good one or an empty file.
    EXPECT_EQ(s.notes.size(), c.noted ? 1u : 0u) << c.text;
  }
  test::TempDir dir;
  test::writeFile(dir.file("conf.ini"), std::string_view("MAX_RECORDS=many\n"));
  std::ostringstream notes;
  (void)ReadSettingsFile(dir.file("conf.ini"), {"/home/", std::nullopt}, notes);
  EXPECT_EQ(notes.str(), "velmora4: " + dir.file("conf.ini") +
                             ": MAX_RECORDS=many is not a whole number from 1 to 10000000; 10000 is kept\n");
}

// TIME gives true and RECORD gives false, in any case and with blanks around them. A missing key
// stays nullopt, and any other value is noted and leaves the earlier line's choice.
TEST(SettingsFile, ChartAxisIsTimeOrRecord) {
  const struct {
    const char* text;
    std::optional<bool> timeAxis;
    bool noted;
  } cases[] = {
      {"", std::nullopt, false},
      {"CHART_AXIS=TIME\r\n", true, false},
      {" chart_axis = time ", true, false},
      {"CHART_AXIS=TIME\nCHART_AXIS=Record", false, false},
      {"CHART_AXIS=hours", std::nullopt, true},
      {"CHART_AXIS=RECORD\nCHART_AXIS=", false, true},  // a bad line leaves what came before
  };
  for (const auto& c : cases) {
    const Settings s = parseSettings(c.text, {"/home/", std::nullopt});
    EXPECT_EQ(s.timeAxis, c.timeAxis) << c.text;
    EXPECT_EQ(s.notes.size(), c.noted ? 1u : 0u) << c.text;
  }
}

// The window's one edit: the key's line replaced where the reader finds it, or one appended;
// every other byte as it was, and the reader then reads the new value.
TEST(SettingsFile, WindowIsAPlaceAndPerhapsMaximised) {
  // A place is four whole numbers with an optional fifth word MAX. A short list, a zero size, any
  // other fifth word, a sixth entry, an exponent or an overflowing number is refused and noted.
  const struct {
    const char* text;
    std::optional<WindowPlace> window;
    bool noted;
  } cases[] = {
      {"WINDOW=10,20,800,700\r\n", WindowPlace{10, 20, 800, 700, false}, false},
      {"window = -1920, 0, 678, 670 , MAX", WindowPlace{-1920, 0, 678, 670, true}, false},
      {"WINDOW=10,20,800", std::nullopt, true},
      {"WINDOW=10,20,0,700", std::nullopt, true},
      {"WINDOW=10,20,800,700,min", std::nullopt, true},
      {"WINDOW=10,20,800,700,max,1", std::nullopt, true},
      {"WINDOW=1e3,20,800,700", std::nullopt, true},
      {"WINDOW=10,20,800,999999999999", std::nullopt, true},
      {"WINDOW=10,20,800,700\nWINDOW=", WindowPlace{10, 20, 800, 700, false}, true},
      // A broken line that a later one overrides is no longer told at every start.
      {"WINDOW=10,20\nMAX_RECORDS=5\nwindow=1,2,300,400", WindowPlace{1, 2, 300, 400, false}, false},
  };
  for (const auto& c : cases) {
    // These rows pass empty defaults, so an unset window compares as nullopt.
    const Settings s = parseSettings(c.text, {});
    EXPECT_EQ(s.window, c.window) << c.text;
    EXPECT_EQ(!s.notes.empty(), c.noted) << c.text;
  }
  // Text made by windowSettingText must parse back to the same place, both with and without MAX.
  for (const WindowPlace& place : {WindowPlace{-5, 7, 900, 800, true}, WindowPlace{0, 0, 678, 670, false}}) {
    EXPECT_EQ(parseSettings("WINDOW=" + windowSettingText(place), {}).window, place);
  }
}

// Entries are matched to catalogue captions in any case, with blanks trimmed, and empty entries
// are skipped. An unknown entry, a repeated one or one past the sixth each cost one note and are
// dropped, while the others keep their order, for example Quaternion 1 to 4 then two voltages
// giving {13, 14, 15, 16, 0, 1}.
TEST(SettingsFile, ChartFieldsNameUpToSixFieldsByCaption) {
  const struct {
    const char* text;
    std::vector<int> fields;
    std::size_t notes;
  } cases[] = {
      {"CHART_FIELDS=Batt #1 Voltage,SolarPanel 1 Curr\r\n", {0, 4}, 0},
      {"chart_fields = batt #2 voltage ,, QUATERNION 1", {1, 13}, 0},  // any case; empty entries skipped
      {"CHART_FIELDS=Batt #1 Voltage,nonsense", {0}, 1},
      {"CHART_FIELDS=Batt #1 Voltage,Batt #1 Voltage", {0}, 1},
      {"CHART_FIELDS=Quaternion 1,Quaternion 2,Quaternion 3,Quaternion 4,Batt #1 Voltage,Batt #2 Voltage,"
       "SolarPanel 1 Curr",
       {13, 14, 15, 16, 0, 1}, 1},
      {"CHART_FIELDS=", {}, 0},
  };
  for (const auto& c : cases) {
    const Settings s = parseSettings(c.text, {});
    EXPECT_EQ(s.chartFields, c.fields) << c.text;
    EXPECT_EQ(s.notes.size(), c.notes) << c.text;
  }
  // The reverse turns indices back into captions joined by commas with no blanks, so the output
  // can be read back by the parser.
  EXPECT_EQ(chartFieldsText({0, 4}), "Batt #1 Voltage,SolarPanel 1 Curr");
}

// An appended line takes the line end the file already uses, and CR LF when the file is empty. A
// final line with no end is given one first. An existing key line, the last one if the key
// repeats, is rewritten in upper case and keeps its own line end.
TEST(SettingsFile, SettingAKeyKeepsEveryOtherByte) {
  const struct {
    const char* name;
    std::string text;
    std::string edited;
  } cases[] = {
      {"no file yet", "", "CHART_AXIS=TIME\r\n"},
      {"appended in the file's LF ends", "IMAGE_PATH=/a/\nSCREENSHOT=NO\n", "IMAGE_PATH=/a/\nSCREENSHOT=NO\nCHART_AXIS=TIME\n"},
      {"appended in CR ends", "SCREENSHOT=NO\r", "SCREENSHOT=NO\rCHART_AXIS=TIME\r"},
      {"a last line without its end gets one", "SCREENSHOT=NO\r\n# note\r\nX=1", "SCREENSHOT=NO\r\n# note\r\nX=1\r\nCHART_AXIS=TIME\r\n"},
      {"replaced in place, any case and blanks", "A=1\r\n  chart_axis = record \r\nB=2\r\n", "A=1\r\nCHART_AXIS=TIME\r\nB=2\r\n"},
      {"the last of repeated keys, line end kept", "CHART_AXIS=RECORD\nX\rCHART_AXIS=RECORD", "CHART_AXIS=RECORD\nX\rCHART_AXIS=TIME"},
      {"a comment is not the key", "#CHART_AXIS=RECORD\r\n", "#CHART_AXIS=RECORD\r\nCHART_AXIS=TIME\r\n"},
      {"a tab makes another key", "CHART_AXIS\t=RECORD\n", "CHART_AXIS\t=RECORD\nCHART_AXIS=TIME\n"},
      {"other bytes and blank lines kept", "IMAGE_PATH=/d\xe9j\xe0/ \r\n\r\n\r\nCHART_AXIS=\r\n\r\n",
       "IMAGE_PATH=/d\xe9j\xe0/ \r\n\r\n\r\nCHART_AXIS=TIME\r\n\r\n"},
  };
  for (const auto& c : cases) {
    const std::string edited = withSetting(c.text, kChartAxisKey, "TIME");
    EXPECT_EQ(edited, c.edited) << c.name;
    // Each edited text must read back as TIME, so the edit and the reader agree on which line
    // holds the key.
    EXPECT_EQ(parseSettings(edited, {}).timeAxis, true) << c.name;
  }
}

TEST(SettingsFile, WritingAKeyMakesTheFileOrKeepsItAsItWas) {
  test::TempDir dir;
  // With no file yet, writeSetting creates one holding just the key's line ending in CR LF.
  EXPECT_TRUE(writeSetting(dir.file("conf.ini"), kChartAxisKey, "TIME").ok);
  EXPECT_EQ(test::readFile(dir.file("conf.ini")), "CHART_AXIS=TIME\r\n");
  test::writeFile(dir.file("conf.ini"), std::string_view("SCREENSHOT=NO\nCHART_AXIS=TIME\n"));
  EXPECT_TRUE(writeSetting(dir.file("conf.ini"), kChartAxisKey, "RECORD").ok);
  EXPECT_EQ(test::readFile(dir.file("conf.ini")), "SCREENSHOT=NO\nCHART_AXIS=RECORD\n");

  // A file longer than the reader reads would lose its end: it stays as it is.
  const std::string huge = std::string(kSettingsFileLimit, '#') + "\nSCREENSHOT=NO\n";
  test::writeFile(dir.file("huge.ini"), huge);
  // The refusal is decided before writing, so the file keeps every byte, including the line past
  // the limit.
  const WriteResult tooLong = writeSetting(dir.file("huge.ini"), kChartAxisKey, "TIME");
  EXPECT_FALSE(tooLong.ok);
  EXPECT_EQ(tooLong.error, dir.file("huge.ini") + ": longer than 65536 bytes");
  EXPECT_EQ(test::readFile(dir.file("huge.ini")), huge);
  // Nowhere to write, or a folder by the file's name: told, nothing made.
  EXPECT_EQ(writeSetting(dir.file("none/conf.ini"), kChartAxisKey, "TIME").ok, false);
  EXPECT_FALSE(std::filesystem::exists(dir.file("none")));
  // A folder where the file should be is refused, and the error names the path.
  std::filesystem::create_directory(dir.file("folder.ini"));
  const WriteResult folder = writeSetting(dir.file("folder.ini"), kChartAxisKey, "TIME");
  EXPECT_FALSE(folder.ok);
  EXPECT_NE(folder.error.find(dir.file("folder.ini")), std::string::npos);
}

// The window writes conf.ini when the time axis is switched: a FIFO (or a device) by that name
// must not hold it up waiting for a reader. It is refused, told, and left alone.
TEST(SettingsFile, WhatIsNoRegularFileIsRefusedNotWaitedFor) {
  if (!test::kHaveFifos) GTEST_SKIP() << "this system has no FIFOs";
  test::TempDir dir;
  const std::string fifo = dir.file("conf.ini");
  ASSERT_TRUE(test::makeFifo(fifo));
  // A link to the FIFO is refused with the same reason, so the type check is made on what the link
  // points to.
  std::filesystem::create_symlink(fifo, dir.file("link.ini"));
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {fifo, "not a regular file but a FIFO (named pipe)"},
      {dir.file("link.ini"), "not a regular file but a FIFO (named pipe)"},
      {"/dev/null", "not a regular file but a character device"},
  };
  for (const auto& c : cases) {
    WriteResult written;
    // The write must return on its own rather than wait for a reader at the FIFO's other end.
    EXPECT_FALSE(test::heldUpByFifo(fifo, [&] { written = writeSetting(c.path, kChartAxisKey, "TIME"); })) << c.path;
    EXPECT_FALSE(written.ok) << c.path;
    EXPECT_EQ(written.error, c.path + ": " + c.reason);
  }
  // The FIFO is still a FIFO afterwards, so it was not replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(SettingsFile, MissingFileKeepsTheDefaults) {
  test::TempDir dir;
  // With no file, the defaults come back as given, including a visibility of true.
  const Settings s = ReadSettingsFile(dir.file("conf.ini"), {"/home/", true});
  EXPECT_EQ(s.imagePath, "/home/");
  EXPECT_EQ(s.screenshotVisible, true);
  test::writeFile(dir.file("conf.ini"), std::string_view("SCREENSHOT=NO\n"));
  EXPECT_EQ(ReadSettingsFile(dir.file("conf.ini"), {"/home/", std::nullopt}).screenshotVisible, false);
}

// A huge file or a link to an endless device is read up to the bound, and that is told.
TEST(SettingsFile, OnlyTheFirst64KiBAreRead) {
  test::TempDir dir;
  // The SCREENSHOT line falls inside the limit and the IMAGE_PATH line after it does not, so the
  // image path stays at its default.
  std::string huge = "SCREENSHOT=NO\r\n" + std::string(kSettingsFileLimit, '#') + "\r\nIMAGE_PATH=/late/\r\n";
  test::writeFile(dir.file("huge.ini"), huge);
  // This file is 15 bytes of "SCREENSHOT=NO\r\n" plus kSettingsFileLimit-15 fill, exactly the
  // limit, so it is read whole and nothing is told.
  test::writeFile(dir.file("exact.ini"), "SCREENSHOT=NO\r\n" + std::string(kSettingsFileLimit - 15, '#'));
  // Where /dev/zero exists, a link to it stands for an endless file, which yields only NUL bytes,
  // so no key is set and visibility stays nullopt.
  const bool endlessDevice = std::filesystem::exists("/dev/zero");  // not on Windows
  if (endlessDevice) std::filesystem::create_symlink("/dev/zero", dir.file("zero.ini"));
  const struct {
    const char* name;
    std::optional<bool> visible;
    bool told;
  } cases[] = {{"huge.ini", false, true}, {"zero.ini", std::nullopt, true}, {"exact.ini", false, false}};
  for (const auto& c : cases) {
    if (!endlessDevice && std::string_view(c.name) == "zero.ini") continue;
    std::ostringstream notes;
    const Settings s = ReadSettingsFile(dir.file(c.name), {"/home/", std::nullopt}, notes);
    EXPECT_EQ(s.imagePath, "/home/") << c.name;
    EXPECT_EQ(s.screenshotVisible, c.visible) << c.name;
    // The note names the file and the 65536-byte bound, and it appears only when there is more to
    // read past the limit.
    EXPECT_EQ(notes.str(), c.told ? "velmora4: " + dir.file(c.name) + " is longer than 65536 bytes; the rest is ignored\n"
                                  : "") << c.name;
  }
}

}  // namespace
}  // namespace velmora4
