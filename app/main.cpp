// velmora4: the desktop window. Log files named on the command line are opened at once.
#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ui/desktop_start.h"
#include "velmora4/version.h"

namespace {

// The log files among the arguments, as the bytes given: a name need not be valid text, so
// they are taken from argv rather than from the parser's decoded strings. Only called once the
// parser has accepted the arguments, so every other word starting with "-" is an option.
std::vector<std::string> logFiles(int argc, char** argv) {
  std::vector<std::string> files;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    if (!optionsEnded && std::strcmp(argv[i], "--") == 0) {
      optionsEnded = true;
    } else if (optionsEnded || argv[i][0] != '-' || argv[i][1] == '\0') {
      files.emplace_back(argv[i]);
    }
  }
  return files;
}

}  // namespace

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

  QApplication app(argc, argv);
  QApplication::setDesktopFileName(QStringLiteral("velmora4"));
  velmora4::DecodingState state;  // the run's data, for the life of the process
  return velmora4::runDesktop(state, logFiles(argc, argv));
}
