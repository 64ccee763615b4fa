// SPDX-License-Identifier: GPL-3.0-or-later
// The real dialogs, and the conversion between the dialog's answer text and paths.
#include "ui/commands/dialogs.h"

#include <QDir>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>

namespace velmora4 {

// The folder part is the deepest folder that holds every chosen file, and each name is its path
// from there: files chosen in several folders keep their own. Files with no folder in common (on
// two drives) are named in full after an empty folder part.
QString selectionText(const QStringList& paths) {
  if (paths.size() == 1) return paths.front();
  QStringList common = QFileInfo(paths.front()).absolutePath().split(u'/');
  for (const QString& path : paths) {
    const QStringList folders = QFileInfo(path).absolutePath().split(u'/');
    qsizetype shared = 0;
    while (shared < common.size() && shared < folders.size() && common[shared] == folders[shared]) ++shared;
    common = common.first(shared);
  }
  // A root alone ("/" or "C:/") leaves its one part.
  const QString folder = common.size() == 1 ? common.front() + u'/' : common.join(u'/');
  QString text = folder;
  for (const QString& path : paths) {
    text += QChar(u'\0');
    text += folder.isEmpty() ? QFileInfo(path).absoluteFilePath() : QDir(folder).relativeFilePath(QFileInfo(path).absoluteFilePath());
  }
  return text;
}

QStringList splitSelectionText(const QString& fileName) {
  if (!fileName.contains(QChar(u'\0'))) return {fileName};
  const QStringList parts = fileName.split(QChar(u'\0'));
  QStringList paths;
  QString folder = parts.front();
  if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
  for (qsizetype i = 1; i < parts.size(); ++i) paths.push_back(folder + parts[i]);
  return paths;
}

OpenDialogAnswer QtOpenFileDialog::chooseFiles(QWidget* parent, const QStringList& filters, const QString& folder,
                                               bool merge) {
  QFileDialog dialog(parent);
  // Qt's own dialog: a platform's cannot take the check box.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.front());
  auto* mergeBox = new QCheckBox(QStringLiteral("Merge stations (the files are several stations' logs of the same passes)"));
  mergeBox->setObjectName(QStringLiteral("MergeStations"));
  mergeBox->setChecked(merge);
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
    grid->addWidget(mergeBox, grid->rowCount(), 0, 1, grid->columnCount());
  } else {
    delete mergeBox;
    mergeBox = nullptr;
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString text = selectionText(dialog.selectedFiles());
  const bool merged = mergeBox != nullptr ? mergeBox->isChecked() : merge;
  if (text.size() > kMaxSelectionTextLength) return {OpenDialogAnswer::Outcome::TooManyFiles, {}, merged};
  return {OpenDialogAnswer::Outcome::Chosen, text, merged};
}

QString filterExtension(const QString& filter) {
  static const QRegularExpression pattern(QStringLiteral(R"(\*\.([^\s;)]+))"));
  return pattern.match(filter).captured(1);
}

SaveDialogAnswer QtSaveFileDialog::chooseFile(QWidget* parent, const QString& suggested, const QStringList& filters) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.front());
  dialog.setDefaultSuffix(filterExtension(filters.front()));
  if (!suggested.isEmpty()) dialog.selectFile(suggested);
  // Another type renames the file typed so far, so that the name and the type agree.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    const QString extension = filterExtension(filter);
    dialog.setDefaultSuffix(extension);
    const QStringList typed = dialog.selectedFiles();
    if (typed.size() != 1 || extension.isEmpty()) return;
    const QFileInfo file(typed.front());
    if (!file.isDir() && !file.completeBaseName().isEmpty()) dialog.selectFile(file.completeBaseName() + u'.' + extension);
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return {dialog.selectedFiles().front(), dialog.selectedNameFilter()};
}

void QtMessageBoxes::show(QWidget* parent, const QString& title, const QString& text, MessageIcon icon) {
  QMessageBox box(icon == MessageIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon, title,
                  text, QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace velmora4
