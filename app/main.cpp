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
  QStringList files = QApplication::arguments();
  files.removeFirst();
  if (!files.isEmpty()) window.openFiles(files);  // as if chosen in File > Open
  return QApplication::exec();
}
