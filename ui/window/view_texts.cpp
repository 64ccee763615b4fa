// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/view_texts.h"

#include "ui/commands/chart_caption.h"

namespace velmora4 {

QString frameCaption(const QString& caption, const QString& unit) {
  if (unit.isEmpty()) return caption;
  return caption + QStringLiteral(" (") + unit + QStringLiteral(")");
}

QString rowLabel(const QString& stamp, int recordNumber, bool withSeconds) {
  // indexOf gives -1 when there is no "UTC", and the check below sends that case to the record
  // number as well.
  const qsizetype utc = stamp.indexOf(QStringLiteral("UTC"));  // 0-based
  if (stamp.isEmpty() || utc < 13) return QString::number(recordNumber);
  // In "dd.mm.yyyy hh:mm:ss.mmm UTC" the "UTC" sits at 24, so mid(11, 5) takes "hh:mm" and mid(11,
  // 8) takes "hh:mm:ss".
  return shownText(stamp.mid(utc - 13, withSeconds ? 8 : 5));
}

QString counterText(int position, int count) {
  return QStringLiteral("#%1 / %2").arg(position).arg(count);
}

QString recordHeader(const QString& source, const QString& stamp) {
  return source + QStringLiteral(" -> ") + stamp;
}

QString liveStatusText(const QString& connectionStatus, const QString& logPath, std::uint64_t framesLogged,
                       const QString& logFailure, const std::string& problems) {
  QString text = connectionStatus + QStringLiteral(" \u2014 ");
  if (logFailure.isEmpty()) {
    text += QStringLiteral("%1 frames logged to %2").arg(framesLogged).arg(logPath);
  } else {
    // A log failure replaces the frame count and path entirely rather than being added after them.
    text += QStringLiteral("frames are no longer logged: ") + logFailure;
  }
  // Problems come last, after a comma, converted from the standard string as UTF-8.
  if (!problems.empty()) text += QStringLiteral(", ") + QString::fromStdString(problems);
  return text;
}

QString withPassCount(const QString& status, std::size_t passes) {
  // A single pass, or none, leaves the status unchanged.
  return passes > 1 ? status + QStringLiteral(" \u2014 %1 passes").arg(passes) : status;
}

QString withAlarmCount(const QString& status, int framesWithAlarms) {
  if (framesWithAlarms <= 0) return status;
  // One frame gets its own singular wording, and larger counts are filled into the plural one.
  return status + (framesWithAlarms == 1 ? QStringLiteral(" \u2014 1 frame with an alarm")
                                         : QStringLiteral(" \u2014 %1 frames with alarms").arg(framesWithAlarms));
}

}  // namespace velmora4
