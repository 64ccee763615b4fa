// SPDX-License-Identifier: GPL-3.0-or-later
// velmora4: the desktop window. Log files named on the command line are opened at once.
#include <QApplication>
#include <QFile>
#include <cstdio>
#include <iostream>
#include <string>

#include "decoder/field_limits.h"
#include "decoder/printable.h"
#include "io/process.h"
#include "run/out_of_memory.h"
#include "ui/window/chart_export.h"
#include "ui/window/desktop_start.h"
#include "ui/window/pass_report_pdf.h"
#include "velmora4/version.h"

namespace {

int run(int argc, char** argv) {
  // Read before the application exists, so --help and --version need no display.
  velmora4::StartFiles files = velmora4::startFiles(argc, argv);
  if (!files.error.empty()) {
    std::fprintf(stderr, "velmora4: %s\nTry 'velmora4 --help'\n", files.error.c_str());
    return 2;
  }
  if (files.help) {
    std::fputs(velmora4::startHelp().c_str(), stdout);
    return 0;
  }
  if (files.version) {
    std::printf("%s\n", velmora4::kVersion);
    return 0;
  }
  velmora4::Form1Seams start;
  if (files.limits) {
    std::string error;
    start.limits = velmora4::readLimitsFile(*files.limits, std::cerr, error);
    if (!start.limits) {
      std::fprintf(stderr, "velmora4: cannot read %s: %s\n", velmora4::printable(*files.limits).c_str(), error.c_str());
      return 2;
    }
    if (start.limits->empty()) {
      std::fprintf(stderr, "velmora4: %s\n", velmora4::noLimitsText(velmora4::printable(*files.limits)).c_str());
      return 2;
    }
    start.limitsFile = QFile::decodeName(files.limits->c_str());  // never to be written over
  }

  if (files.exportChart || files.report) {
    qputenv("QT_QPA_PLATFORM", "offscreen");  // no display is needed, nor asked for
    // A picture's size is given in pixels: a desktop's scaling must not change it.
    for (const char* scaling : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI", "QT_ENABLE_HIGHDPI_SCALING",
                                "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI"}) {
      qunsetenv(scaling);
    }
    // Qt's notes about the platform it runs on are not the command's messages.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "velmora4: %s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    if (files.fields.empty()) files.fields = {0};
    if (files.report) {
      return velmora4::writePassReport(*files.report, std::move(files.logs), files.limits, files.fields, start.limits,
                                       std::cerr);
    }
    velmora4::ChartView view{files.fields, files.records, files.timeAxis, velmora4::defaultPictureSize()};
    if (files.size) view.size = QSize(files.size->first, files.size->second);
    return velmora4::exportChart(*files.exportChart, std::move(files.logs), files.limits, view,
                                 start.limits.value_or(velmora4::FieldLimits{}), std::cerr);
  }

  QCoreApplication::setApplicationName(QStringLiteral("velmora4"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(velmora4::kVersion));
  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("velmora4"));
  velmora4::DecodingState state;  // the run's data, for the life of the process
  return velmora4::runDesktop(state, std::move(files.logs), start);
}

}  // namespace

int main(int argc, char** argv) {
  velmora4::settleProcess();
  return velmora4::exitStatusTellingOutOfMemory("velmora4", std::cerr, [&] { return run(argc, argv); });
}
