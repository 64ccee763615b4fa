// velmora4: the desktop window. Log files named on the command line are opened at once.
#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <string>

#include "decoder/field_limits.h"
#include "ui/window/desktop_start.h"
#include "velmora4/version.h"

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("velmora4"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(velmora4::kVersion));

  // Parsed before the application exists, so --help and --version need no display.
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "The Velmora-4 Telemetry Decoder window. The log files (.kss) named are decoded as one\n"
      "run at start-up, as File > Open does with that selection."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Displays version information."));
  parser.addOption(version);
  parser.addOption(QCommandLineOption(
      QStringLiteral("limits"),
      QStringLiteral("Warning and alarm ranges of the fields, instead of limits.ini beside "
                     "conf.ini: a value outside them is shown on yellow or red."),
      QStringLiteral("FILE")));
  parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Log files to open."),
                               QStringLiteral("[FILE...]"));
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (!parser.parse(arguments)) {
    std::fprintf(stderr, "velmora4: %s\n", qPrintable(parser.errorText()));
    return 2;
  }
  if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
    // Without an application object the parser cannot know the program's name.
    QString text = parser.helpText();
    text.replace(QStringLiteral("<executable_name>"), QStringLiteral("velmora4"));
    std::fputs(qPrintable(text), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("%s\n", velmora4::kVersion);
    return 0;
  }

  velmora4::StartFiles files = velmora4::startFiles(argc, argv);
  velmora4::Form1Seams start;
  if (files.limits) {
    std::string error;
    start.limits = velmora4::readLimitsFile(*files.limits, std::cerr, error);
    if (!start.limits) {
      std::fprintf(stderr, "velmora4: cannot read %s: %s\n", files.limits->c_str(), error.c_str());
      return 2;
    }
  }

  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("velmora4"));
  velmora4::DecodingState state;  // the run's data, for the life of the process
  return velmora4::runDesktop(state, std::move(files.logs), start);
}
