// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins for the window's modal seams: they answer from a script and record what they saw.
#pragma once

#include <QStringList>
#include <deque>
#include <ostream>

#include "ui/commands/dialogs.h"
#include "ui/window/live_session.h"

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace velmora4::test {

class FakeOpenDialog final : public OpenFileDialog {
 public:
  OpenDialogAnswer chooseFiles(QWidget*, const QStringList& filters, const QString& folder, bool merge) override {
    ++calls;
    lastFilters = filters;
    lastFolder = folder;
    lastMerge = merge;
    if (answers.empty()) return {};
    OpenDialogAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  // Chosen with "Merge stations" ticked as `merge` says.
  void choose(const QStringList& paths, bool merge = false) {
    answers.push_back({OpenDialogAnswer::Outcome::Chosen, selectionText(paths), merge});
  }
  void cancel() { answers.push_back({OpenDialogAnswer::Outcome::Cancelled, {}}); }
  void tooMany() { answers.push_back({OpenDialogAnswer::Outcome::TooManyFiles, {}}); }

  std::deque<OpenDialogAnswer> answers;
  QStringList lastFilters;
  QString lastFolder;  // where it was to start
  bool lastMerge = false;  // whether "Merge stations" was ticked when it opened
  int calls = 0;
};

// Answers the save dialog from a script (cancelled when it runs out) and keeps what it offered.
class FakeSaveDialog final : public SaveFileDialog {
 public:
  SaveDialogAnswer chooseFile(QWidget*, const QString& suggested, const QStringList& filters) override {
    ++calls;
    lastSuggested = suggested;
    lastFilters = filters;
    if (answers.empty()) return {};
    SaveDialogAnswer a = answers.front();
    answers.pop_front();
    return a;
  }

  std::deque<SaveDialogAnswer> answers;
  QString lastSuggested;
  QStringList lastFilters;
  int calls = 0;
};

class FakeMessageBoxes final : public MessageBoxes {
 public:
  struct Shown {
    QString title, text;
    MessageIcon icon;
  };
  void show(QWidget*, const QString& title, const QString& text, MessageIcon icon) override {
    shown.push_back({title, text, icon});
  }
  std::vector<Shown> shown;
};

// Answers the Connect dialog with a fixed connection and keeps what it was offered.
class FixedTncDialog final : public TncDialog {
 public:
  std::optional<TncConnection> ask(QWidget*, const TncConnection& defaults) override {
    offered = defaults;
    return answer;
  }
  TncConnection answer;
  TncConnection offered;
};

}  // namespace velmora4::test
