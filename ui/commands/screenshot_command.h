// SPDX-License-Identifier: GPL-3.0-or-later
// The "S" button: the window's client area as a bitmap in the screenshot folder, then handed
// to the converter, or, when the converter cannot be started, written as a PNG by Qt's own
// writer; the outcome goes to the status line.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "ui/commands/window_output.h"

class QCheckBox;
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
  };

  // `runInputs` names the run's log files, which a picture must never replace.
  ScreenshotCommand(const Widgets& widgets, ProgramStarter& starter, MessageBoxes& messageBoxes,
                    std::function<std::vector<std::string>()> runInputs, StatusWriter tell);
  ScreenshotCommand(const ScreenshotCommand&) = delete;
  ScreenshotCommand& operator=(const ScreenshotCommand&) = delete;

  // Saves the picture as imagePath + "velmora4_" + the input's name in ".bmp", then starts the
  // converter on it; without a converter the PNG beside the bitmap is written here, and a
  // message box says so the first time.
  void take(const QString& imagePath, const QString& inputPath);

 private:
  Widgets w_;
  ProgramStarter& starter_;
  MessageBoxes& messageBoxes_;
  std::function<std::vector<std::string>()> runInputs_;
  StatusWriter tell_;
  bool converterMissingTold_ = false;  // by a message box, this session
};

}  // namespace velmora4
