// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/go_to.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "decoder/stamp_time.h"

namespace velmora4 {
namespace {

// Record n's stamp as Latin-1 text with surrounding blanks trimmed; dateOfRun takes its first ten
// characters as the "dd.mm.yyyy" date.
QString stampText(const RecordColumns& table, int n) { return QString::fromLatin1(table.stamp(n)).trimmed(); }

// The instant of record n's stamp; kNoTime when it names none.
std::int64_t timeOf(const RecordColumns& table, int n) { return table.stamps().times()[table.stampIndex(n)]; }

// "dd.mm.yyyy" of the shown record's stamp, else of the run's first stamp that names a time.
QString dateOfRun(const RecordColumns& table, int count, int shown) {
  // The shown record counts only when it lies in 1..count and its stamp names a time; with shown 0
  // (none) or an unreadable stamp, the scan below picks the first stamped record instead.
  if (shown >= 1 && shown <= count && timeOf(table, shown) != StampStore::kNoTime) return stampText(table, shown).left(10);
  for (int n = 1; n <= count; ++n) {
    if (timeOf(table, n) != StampStore::kNoTime) return stampText(table, n).left(10);
  }
  // Empty only when no record of the run has a time; goToTarget then refuses a time typed without
  // a date.
  return {};
}

}  // namespace

// Numbers are tried before times, so "12" is record 12 while "12:30" falls through to the time
// pattern.
GoToTarget goToTarget(const QString& entry, const RecordColumns& table, int count, int shown) {
  const QString text = entry.trimmed();
  if (text.isEmpty()) return {0, QStringLiteral("type a record number or a UTC time")};
  // Anchored at both ends: "42", "#42" and "# 42" match, but "42a" does not and is later refused
  // by the time pattern too.
  static const QRegularExpression number(QStringLiteral(R"(^#?\s*(\d+)$)"));
  if (const auto m = number.match(text); m.hasMatch()) {
    bool fits = false;
    // "fits" is false for digit strings too long for 64 bits; those get the same message as
    // numbers out of range, echoing the digits as typed.
    const qlonglong n = m.captured(1).toLongLong(&fits);
    if (!fits || n < 1 || n > count) {
      const QString none = QStringLiteral("there is no record %1: ").arg(m.captured(1));
      // With count 0 every number is refused, and the message says no log is open rather than
      // naming an empty range.
      return {0, count == 0 ? none + QStringLiteral("no log is open")
                            : none + QStringLiteral("the run has records 1 to %1").arg(count)};
    }
    return {static_cast<int>(n), {}};
  }
  // Groups 1 to 3 are an optional d.m.yyyy date, 4 and 5 hour and minute, 6 optional seconds, and
  // 7 milliseconds, allowed only after seconds; "UTC" may follow in any case.
  static const QRegularExpression time(
      QStringLiteral(R"(^(?:(\d{1,2})\.(\d{1,2})\.(\d{4})\s+)?(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?(?:\s*UTC)?$)"),
      QRegularExpression::CaseInsensitiveOption);
  const auto m = time.match(text);
  if (!m.hasMatch()) {
    return {0, QStringLiteral("\u201C%1\u201D is neither a record number nor a UTC time (dd.mm.yyyy hh:mm:ss, or hh:mm:ss)")
                   .arg(text)};
  }
  // Day and month are padded to two digits, so "3.7.2016" becomes "03.07.2016"; without a date
  // this holds only dots and is replaced below.
  QString date = QStringLiteral("%1.%2.%3").arg(m.captured(1), 2, u'0').arg(m.captured(2), 2, u'0').arg(m.captured(3));
  if (m.captured(3).isEmpty()) {
    date = dateOfRun(table, count, shown);
    if (date.isEmpty()) return {0, QStringLiteral("no frame of the run has a readable time stamp")};
  }
  // Rebuilds the entry in the stamps' own form for stampMilliseconds: "9:05" becomes "<date>
  // 09:05:00.000 UTC", and a fraction is padded on the right, so ".5" means 500 ms.
  const QString wanted = QStringLiteral("%1 %2:%3:%4.%5 UTC")
                             .arg(date)
                             .arg(m.captured(4), 2, u'0')
                             .arg(m.captured(5))
                             .arg(m.captured(6).isEmpty() ? QStringLiteral("00") : m.captured(6))
                             .arg(m.captured(7).leftJustified(3, u'0'));
  // The pattern lets through parts that may name no instant; when stampMilliseconds gives no
  // value, the entry is refused.
  const std::optional<std::int64_t> at = stampMilliseconds(wanted.toStdString());
  if (!at) return {0, QStringLiteral("%1 is no date and time").arg(wanted)};
  // One pass over the records' stamp instants: a million of them take a few milliseconds.
  int best = 0;
  int latest = 0;
  for (int n = 1; n <= count; ++n) {
    const std::int64_t t = timeOf(table, n);
    if (t == StampStore::kNoTime) continue;
    // Keeps the smallest instant at or after the wanted one; the strict "<" keeps the first of
    // equal stamps. For stamps 10:00, 10:05, 10:05 and a wanted 10:03, the result is record 2.
    if (t >= *at && (best == 0 || t < timeOf(table, best))) best = n;
    // The latest stamp serves only the message when nothing is at or after the wanted time.
    if (latest == 0 || t > timeOf(table, latest)) latest = n;
  }
  if (best != 0) return {best, {}};
  // No record has a time at all.
  if (latest == 0) return {0, QStringLiteral("no frame of the run has a readable time stamp")};
  return {0, QStringLiteral("no frame is stamped at or after %1; the latest stamp is %2")
                 .arg(wanted, stampText(table, latest))};
}

std::optional<int> askGoTo(QWidget* parent, int count, const std::function<GoToTarget(const QString&)>& target) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("GoTo"));
  dialog.setWindowTitle(QStringLiteral("Go To"));
  auto* prompt = new QLabel(QStringLiteral("Record number (1 to %1) or UTC time (dd.mm.yyyy hh:mm:ss, or hh:mm:ss):")
                                .arg(count));
  auto* entry = new QLineEdit;
  entry->setObjectName(QStringLiteral("GoToEntry"));
  auto* problem = new QLabel;
  problem->setObjectName(QStringLiteral("GoToProblem"));
  problem->setStyleSheet(QStringLiteral("QLabel { color: #c00000; }"));
  problem->setWordWrap(true);
  problem->hide();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("GoToOk"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(prompt);
  layout->addWidget(entry);
  layout->addWidget(problem);
  layout->addWidget(buttons);
  // Captured by reference in the accept handler; it stays 0 until target names a record.
  int record = 0;
  // A bad entry stays in the box with what is wrong, to be mended rather than typed again.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    // The dialog closes only when a record is found; a problem leaves it open with the entry kept.
    const GoToTarget found = target(entry->text());
    if (found.record == 0) {
      problem->setText(found.problem);
      problem->show();
      // A wrapped label does not make its window taller by itself: all of its lines must show.
      problem->setMinimumHeight(problem->heightForWidth(entry->width()));
      dialog.adjustSize();
      // Selecting the entry lets a new entry replace it at once while still allowing an edit.
      entry->selectAll();
      return;
    }
    record = found.record;
    dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Cancel, Escape or closing the window give no value; acceptance comes only from the handler, so
  // record is then at least 1.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return record;
}

}  // namespace velmora4
