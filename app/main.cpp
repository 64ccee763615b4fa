// velmora4: the desktop window. Log files named on the command line are opened at once.
#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/field_limits.h"
#include "ui/desktop_start.h"
#include "velmora4/version.h"

namespace {

struct FileArguments {
  std::vector<std::string> logs;
  std::optional<std::string> limits;  // the last --limits given
};

// The log files and the limits file among the arguments, as the bytes given: a name need not
// be valid text, so they are taken from argv rather than from the parser's decoded strings.
// Only called once the parser has accepted the arguments, so every other word starting with
// "-" is an option.
FileArguments fileArguments(int argc, char** argv) {
  FileArguments files;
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

  FileArguments files = fileArguments(argc, argv);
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
