#include "ui/window/desktop_start.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <string_view>

namespace velmora4 {

StartFiles startFiles(int argc, const char* const* argv) {
  StartFiles files;
  constexpr std::string_view kLimits = "--limits";
  bool optionsEnded = false;
  for (int i = 1; i < argc && files.error.empty(); ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {  // "-" is standard input
      files.logs.emplace_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-h" || arg == "-?" || arg == "--help" || arg == "--help-all") {
      files.help = true;
    } else if (arg == "--version") {
      files.version = true;
    } else if (arg == kLimits) {
      if (i + 1 < argc) {
        files.limits = argv[++i];
      } else {
        files.error = "--limits needs a value";
      }
    } else if (arg.starts_with("--limits=")) {
      files.limits = std::string(arg.substr(kLimits.size() + 1));
    } else {
      // Worded as the command line words it.
      files.error = "unknown option '" + std::string(arg.substr(0, arg.find('='))) + "'";
    }
  }
  return files;
}

std::string startHelp() {
  return "Usage: velmora4 [options] [FILE...]\n"
         "The Velmora-4 Telemetry Decoder window. The log files (.kss) named are decoded as one\n"
         "run at start-up, as File > Open does with that selection.\n"
         "\n"
         "Options:\n"
         "  -h, --help       Displays help on commandline options.\n"
         "  --version        Displays version information.\n"
         "  --limits <FILE>  Warning and alarm ranges of the fields, instead of\n"
         "                   limits.ini beside conf.ini: a value outside them is shown on\n"
         "                   yellow or red.\n"
         "\n"
         "Arguments:\n"
         "  FILE             Log files to open.\n";
}

int runDesktop(DecodingState& state, std::vector<std::string> files, const Form1Seams& seams) {
  Form1 window(state, seams);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!window.placeAsSaved() && screen) {
    window.move(screen->availableGeometry().center() - window.rect().center());  // centred
  }
  window.show();
  // Decoded from inside the event loop, so that a close or an Exit during it can end the loop;
  // one asked for before the loop runs would be lost.
  if (!files.empty()) {
    QTimer::singleShot(0, &window, [&window, files = std::move(files)]() mutable { window.openFiles(std::move(files)); });
  }
  return QApplication::exec();
}

}  // namespace velmora4
