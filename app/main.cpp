// velmora4: the desktop window.
#include <QApplication>

#include "form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("velmora4"));
  QApplication::setApplicationVersion(QStringLiteral("0.2.2"));
  velmora4::DecodingState state;  // the run's data, for the life of the process
  velmora4::Form1 window(state);
  window.show();
  // The file names as given, bytes and all: they need not be valid text.
  std::vector<std::string> files(argv + 1, argv + argc);
  if (!files.empty()) window.openFiles(std::move(files));  // as if chosen in File > Open
  return QApplication::exec();
}
