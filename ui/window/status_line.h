// SPDX-License-Identifier: GPL-3.0-or-later
// The status line at the window's foot: the one way the window tells what happened (a path
// being read, a file written, why something failed). Everything that writes it goes through here.
#pragma once

#include <QString>
#include <QStringList>

class QLineEdit;

namespace velmora4 {

class StatusLine {
 public:
  // Takes over the box: grey text that always shows its beginning.
  explicit StatusLine(QLineEdit* box);
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  void show(const QString& text);
  // The text last shown, without the notes kept in front of it.
  [[nodiscard]] QString text() const { return text_; }
  // A note that stays in front of whatever is shown after it, until dropNotes(): what went wrong
  // at start-up must not vanish under the path of the logs opened next.
  void keepNote(const QString& note);
  // A passing hint about the last click: dropHint() gives back the text it covered, unless
  // another text was shown since.
  void showHint(const QString& hint);
  void dropHint();
  void dropNotes();
  [[nodiscard]] bool keepsNotes() const { return !notes_.isEmpty(); }

 private:
  void write();

  QLineEdit* box_;
  QString text_;
  QStringList notes_;
  QString covered_;  // under the hint shown now
  bool hinting_ = false;
};

}  // namespace velmora4
