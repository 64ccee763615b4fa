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
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && arg == kLimits && i + 1 < argc) {
      files.limits = argv[++i];
    } else if (!optionsEnded && arg.starts_with("--limits=")) {
      files.limits = std::string(arg.substr(kLimits.size() + 1));
    } else if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      files.logs.emplace_back(arg);
    }
  }
  return files;
}

int runDesktop(DecodingState& state, std::vector<std::string> files, const Form1Seams& seams) {
  Form1 window(state, seams);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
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
