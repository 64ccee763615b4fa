// velmora4: the desktop window. Log files named on the command line are opened at once.
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "form1.h"

namespace {

constexpr const char* kUsage =
    "Usage: velmora4 [--] [FILE...]\n"
    "\n"
    "The Velmora-4 Telemetry Decoder window. The log files (.kss) named are decoded as one run\n"
    "at start-up, as File > Open does with that selection.\n"
    "\n"
    "  -h, --help     show this help\n"
    "  --version      show the version\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before any window system is needed. After "--" every argument is a file.
  // The file names as given, bytes and all: they need not be valid text.
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    if (optionsEnded) {
      files.emplace_back(argv[i]);
    } else if (std::strcmp(argv[i], "--") == 0) {
      optionsEnded = true;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs("0.2.2\n", stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      files.emplace_back(argv[i]);
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmora4"));
  QApplication::setApplicationVersion(QStringLiteral("0.2.2"));
  QApplication::setDesktopFileName(QStringLiteral("velmora4"));
  velmora4::DecodingState state;  // the run's data, for the life of the process
  velmora4::Form1 window(state);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());  // centred
  }
  window.show();
  // Decoded inside the event loop, as if chosen in File > Open: closing the window while a slow
  // input (a FIFO) is read then ends the program.
  if (!files.empty()) QTimer::singleShot(0, &window, [&window, &files] { window.openFiles(std::move(files)); });
  return QApplication::exec();
}
