// The "S" button: the window's client area as a bitmap in the screenshot folder, then handed
// to the converter; the outcome goes to the status line.
#pragma once

#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace velmora4 {

class MessageBoxes;
class ProgramStarter;

class ScreenshotCommand {
 public:
  struct Widgets {
    QWidget* client = nullptr;  // what the picture shows
    QCheckBox* barStyle = nullptr;  // hidden while the picture is taken,
    QPushButton* button = nullptr;  // as is the button itself
    QLineEdit* status = nullptr;
  };

  ScreenshotCommand(const Widgets& widgets, ProgramStarter& starter, MessageBoxes& messageBoxes);
  ScreenshotCommand(const ScreenshotCommand&) = delete;
  ScreenshotCommand& operator=(const ScreenshotCommand&) = delete;

  // Saves the picture as imagePath + "velmora4_" + the input's name in ".bmp", then starts the
  // converter on it.
  void take(const QString& imagePath, const QString& inputPath);

 private:
  Widgets w_;
  ProgramStarter& starter_;
  MessageBoxes& messageBoxes_;
};

}  // namespace velmora4
