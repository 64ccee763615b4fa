#include "ui/desktop_start.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

namespace velmora4 {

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
