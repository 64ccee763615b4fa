// SPDX-License-Identifier: GPL-3.0-or-later
// The about window: title, version line, rights notice, call sign, addresses, a picture of a
// satellite structure and the licence with its warranty disclaimer.
#pragma once

#include <QWidget>

class QFrame;
class QLabel;

namespace velmora4 {

// "Version 0.2.2    (04 February 2016)"
[[nodiscard]] QString versionLine();

class Info final : public QWidget {
 public:
  Info();

  QLabel* Label1;
  QLabel* Label2;  // the version line, set by the load step
  QLabel* Label3;  // rights notice and licence
  QLabel* Label4;  // web address
  QLabel* Label5;  // e-mail address
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;  // call sign
  QLabel* Label11; // licence, warranty and source, set by the load step
  QFrame* Frame1;
  QLabel* Image2;

 private:
  void Form_Load();
};

// A greyscale picture of a satellite structure, 300 x 237 pixels, drawn in code.
[[nodiscard]] QImage satelliteStructureImage();

}  // namespace velmora4
