// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/desktop_start.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <string_view>

#include "decoder/field_names.h"
#include "decoder/text_conversions.h"
#include "ui/chart/field_chart.h"
#include "ui/window/chart_export.h"

namespace velmora4 {

namespace {

// "WxH", each side from kPictureSideLeast to kPictureSideMost.
std::optional<std::pair<int, int>> parseSize(std::string_view text) {
  // The split is at the first lowercase "x", so "800X600" has none and is rejected.
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = parseWholeNumber(text.substr(0, x));
  const auto h = parseWholeNumber(text.substr(x + 1));
  const auto fits = [](std::optional<std::uint64_t> n) {
    // Both sides are compared in 64 bits before the cast to int, so a huge value cannot wrap into
    // range; e.g. 100x8000 passes and 99x600 fails.
    return n && *n >= static_cast<std::uint64_t>(kPictureSideLeast) && *n <= static_cast<std::uint64_t>(kPictureSideMost);
  };
  if (!fits(w) || !fits(h)) return std::nullopt;
  return std::pair{static_cast<int>(*w), static_cast<int>(*h)};
}

// What is wrong with the options of the work done without a window; empty when nothing is.
std::string viewProblem(const StartFiles& files, bool viewGiven, bool pictureOnly) {
  const bool headless = files.exportChart || files.report;
  // The checks run in this order and only the first problem is told; e.g. --report with --size and
  // no log reports the --size misuse, not the missing log.
  if (!headless && viewGiven) return "--fields, --records, --time-axis and --size need --export-chart or --report";
  if (files.exportChart && files.report) return "--export-chart and --report cannot be combined";
  // pictureOnly is set only by --records, --time-axis or --size, so --fields alone is accepted
  // with --report.
  if (files.report && pictureOnly) return "--records, --time-axis and --size are for --export-chart; --report charts each pass";
  if (headless && files.logs.empty()) return std::string(files.report ? "--report" : "--export-chart") + " needs a log file";
  return {};
}

}  // namespace

// Reads argv from index 1. Each option sets one StartFiles field, and combinations are judged only
// after the loop, by viewProblem.
StartFiles startFiles(int argc, const char* const* argv) {
  StartFiles files;
  bool optionsEnded = false;
  bool viewGiven = false;
  bool pictureOnly = false;
  // The loop stops at the first error, so later arguments, --help included, are not read.
  for (int i = 1; i < argc && files.error.empty(); ++i) {
    const std::string_view arg = argv[i];
    // The value of an option that takes one, as "--name VALUE" or "--name=VALUE".
    const auto value = [&](std::string_view name) -> std::optional<std::string> {
      if (arg == name) {
        // The separate form takes the next argument whatever it is, so in "--limits --help" the
        // value is "--help"; ++i makes the loop skip it.
        if (i + 1 < argc) return std::string(argv[++i]);
        // As the last argument the option has no value; the error ends the loop.
        files.error = std::string(name) + " needs a value";
        return std::nullopt;
      }
      // The "=" must follow the name directly, so "--limitsX" matches neither here nor in named
      // and is an unknown option; "--limits=" yields an empty value.
      if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
        return std::string(arg.substr(name.size() + 1));
      }
      return std::nullopt;
    };
    const auto named = [&](std::string_view name) {
      return arg == name || (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=');
    };
    // A bare "-" is shorter than 2, so it is taken as a log, as is everything after "--".
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {  // "-" is standard input
      files.logs.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "-?" || arg == "--help" || arg == "--help-all") {
      files.help = true;
    } else if (arg == "--version") {
      files.version = true;
    } else if (named("--limits")) {
      if (auto v = value("--limits")) files.limits = std::move(*v);
    } else if (named("--export-chart")) {
      if (auto v = value("--export-chart")) files.exportChart = std::move(*v);
    } else if (named("--report")) {
      if (auto v = value("--report")) files.report = std::move(*v);
    } else if (named("--fields")) {
      viewGiven = true;
      if (auto v = value("--fields")) {
        FieldNames chosen = readFieldNames(*v, kFieldCount);
        // Name problems are checked before the count limit, and fields is assigned even when an
        // error is set.
        if (chosen.problems.empty() && chosen.fields.size() > static_cast<std::size_t>(FieldChart::kMostFields)) {
          files.error = "--fields names " + std::to_string(chosen.fields.size()) + " fields; a chart shows up to six";
        } else if (!chosen.problems.empty()) {
          // Only the first problem is told, followed by the list of all captions.
          files.error = "--fields: " + chosen.problems.front() + "\nThe fields are:\n" + captionList();
        } else if (chosen.fields.empty()) {
          files.error = "--fields names no field";
        }
        files.fields = std::move(chosen.fields);
      }
    } else if (named("--records")) {
      // These three options set pictureOnly as well, since --report does not accept them.
      viewGiven = pictureOnly = true;
      if (auto v = value("--records")) {
        files.records = parseRecordRange(*v);
        if (!files.records) files.error = "--records takes A-B, A- or -B (1 is the first record), not " + quotedForMessage(*v);
      }
    } else if (arg == "--time-axis") {
      viewGiven = pictureOnly = true;
      files.timeAxis = true;
    } else if (named("--size")) {
      viewGiven = pictureOnly = true;
      if (auto v = value("--size")) {
        files.size = parseSize(*v);
        if (!files.size) {
          files.error = "--size takes WIDTHxHEIGHT in pixels, each from " + std::to_string(kPictureSideLeast) + " to " +
                        std::to_string(kPictureSideMost) + ", not " + quotedForMessage(*v);
        }
      }
    } else {
      // Worded as the command line words it.
      files.error = "unknown option " + quotedForMessage(arg.substr(0, arg.find('=')));
    }
  }
  // Help and version skip the combination checks, so "--help --report x" still shows the help.
  if (files.error.empty() && !files.help && !files.version) files.error = viewProblem(files, viewGiven, pictureOnly);
  return files;
}

std::string startHelp() {
  return "Usage: velmora4 [options] [FILE...]\n"
         "       velmora4 --export-chart OUT.png|OUT.svg [--fields CAPTIONS] [--records A-B] [--time-axis]\n"
         "                [--size WxH] [--limits FILE] FILE...\n"
         "       velmora4 --report OUT.pdf [--fields CAPTIONS] [--limits FILE] FILE...\n"
         "The Velmora-4 Telemetry Decoder window. The log files (.kss) named are decoded as one\n"
         "run at start-up, as File > Open does with that selection. With --export-chart or\n"
         "--report it opens no window and needs no display: it writes the file and ends.\n"
         "\n"
         "Options:\n"
         "  -h, --help         show this help\n"
         "  --version          show the version\n"
         "  --limits FILE      warning and alarm ranges of the fields, instead of limits.ini\n"
         "                     beside conf.ini: a value outside them is shown on yellow or red\n"
         "  --export-chart OUT.png|OUT.svg  write the chart the window shows for the view the\n"
         "                     options below choose, as a PNG picture or an SVG drawing, under\n"
         "                     its caption line, as Save Chart As writes it. Nothing is written\n"
         "                     when no frame is in view or a field is unknown\n"
         "  --report OUT.pdf   write a pass report as a PDF: the run, its passes and its values\n"
         "                     outside their limits on the first page, then a page for each of\n"
         "                     the 50 longest passes with the fields' charts on the time axis,\n"
         "                     and a table of the other passes\n"
         "  --fields CAPTIONS  the fields to chart, by caption, separated by commas (up to six),\n"
         "                     e.g. \"Batt #1 Voltage,Batt #2 Voltage\"; by default the first field\n"
         "  --records A-B      zoom the chart to records A to B (also A- and -B)\n"
         "  --time-axis        chart over UTC time instead of record numbers\n"
         "  --size WxH         the picture's size in pixels, caption line included, each side\n"
         "                     from " + std::to_string(kPictureSideLeast) + " to " + std::to_string(kPictureSideMost) +
         " (by default the window's chart at its first size)\n"
         "\n"
         "Arguments:\n"
         "  FILE               log files to open\n"
         "\n"
         "Exit status: 0 done (the window closed, or the file written), 1 an input or the output\n"
         "failed (--export-chart, --report), 2 wrong arguments (a --limits file that cannot be\n"
         "read or gives no valid range among them).\n";
}

int runDesktop(DecodingState& state, std::vector<std::string> files, const Form1Seams& seams) {
  Form1 window(state, seams);
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The saved placement is tried first; only when it is not applied and a primary screen exists is
  // the window centred.
  if (!window.placeAsSaved() && screen) {
    // The screen's centre minus the window's own centre gives the top-left that centres it; e.g.
    // an area centred at (960,520) and an 800x600 window centred at (399,299) give (561,221).
    window.move(screen->availableGeometry().center() - window.rect().center());  // centred
  }
  window.show();
  // Decoded from inside the event loop, so that a close or an Exit during it can end the loop;
  // one asked for before the loop runs would be lost.
  if (!files.empty()) {
    // The lambda owns the moved list and holds the window by reference, which stays valid because
    // the window outlives exec.
    QTimer::singleShot(0, &window, [&window, files = std::move(files)]() mutable { window.openFiles(std::move(files)); });
  }
  // The event loop's exit code becomes the function's result.
  return QApplication::exec();
}

}  // namespace velmora4
