// SPDX-License-Identifier: GPL-3.0-or-later
// Seams over everything modal the main window uses, so tests can answer in its place.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace velmora4 {

// The open dialog's answer. `fileName` is one full path, or for several files a folder that
// holds them all followed by each file's path from there, all separated by NUL characters.
struct OpenDialogAnswer {
  enum class Outcome { Chosen, Cancelled, TooManyFiles };
  Outcome outcome = Outcome::Cancelled;
  QString fileName;
  bool merge = false;  // "Merge stations" ticked: the files are several stations' logs
};

inline constexpr int kMaxSelectionTextLength = 2048;

class OpenFileDialog {
 public:
  virtual ~OpenFileDialog() = default;
  // `filters` are the dialog's type choices in order, as Qt name filters; it starts in
  // `folder` (empty: where the platform's dialog starts by itself), with "Merge stations"
  // ticked as `merge` says.
  virtual OpenDialogAnswer chooseFiles(QWidget* parent, const QStringList& filters, const QString& folder,
                                       bool merge) = 0;
};

// The save dialog's answer: the chosen path and the type filter it was chosen under; an empty
// path when cancelled.
struct SaveDialogAnswer {
  QString path;
  QString filter;
};

class SaveFileDialog {
 public:
  virtual ~SaveFileDialog() = default;
  // `suggested` is the path offered first; `filters` the type choices, the first preselected.
  virtual SaveDialogAnswer chooseFile(QWidget* parent, const QString& suggested, const QStringList& filters) = 0;
};

enum class MessageIcon { None, Information };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void show(QWidget* parent, const QString& title, const QString& text, MessageIcon icon) = 0;
};

// The platform's multi-select open dialog.
class QtOpenFileDialog final : public OpenFileDialog {
 public:
  OpenDialogAnswer chooseFiles(QWidget* parent, const QStringList& filters, const QString& folder,
                               bool merge) override;
};

// The platform's save dialog. It asks before replacing a file, and gives a name without an
// extension the chosen type's.
class QtSaveFileDialog final : public SaveFileDialog {
 public:
  SaveDialogAnswer chooseFile(QWidget* parent, const QString& suggested, const QStringList& filters) override;
};

class QtMessageBoxes final : public MessageBoxes {
 public:
  void show(QWidget* parent, const QString& title, const QString& text, MessageIcon icon) override;
};

// The extension a type filter names first, without its dot: "png" for "PNG Image (*.png)".
[[nodiscard]] QString filterExtension(const QString& filter);

// The dialog's answer text for the chosen paths, wherever each is.
[[nodiscard]] QString selectionText(const QStringList& paths);
// The paths an answer text names: the text itself when it holds no NUL; otherwise the folder
// joined with each name.
[[nodiscard]] QStringList splitSelectionText(const QString& fileName);

}  // namespace velmora4
