// The status line at the window's foot: the one way the window tells what happened (a path
// being read, a file written, why something failed). Everything that writes it goes through here.
#pragma once

#include <QString>

class QLineEdit;

namespace velmora4 {

class StatusLine {
 public:
  // Takes over the box: grey text that always shows its beginning.
  explicit StatusLine(QLineEdit* box);
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  void show(const QString& text);
  [[nodiscard]] QString text() const;

 private:
  QLineEdit* box_;
};

}  // namespace velmora4
