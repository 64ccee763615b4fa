/*
 * Builds the main window's display strings from plain values; the functions keep no state.
 */
#include "view_texts.h"

namespace velmora4 {

QString frameCaption(const QString& caption, const QString& unit) {
  if (unit.isEmpty()) return caption;
  return caption + QStringLiteral(" (") + unit + QStringLiteral(")");
}

QString rowLabel(const QString& stamp, int recordNumber) {
  const qsizetype utc = stamp.indexOf(QStringLiteral("UTC"));  // 0-based
  // A "UTC" at index 24 gives mid(11, 5), the hh:mm; at index 12, or missing (-1), the record
  // number is used instead.
  if (stamp.isEmpty() || utc < 13) return QString::number(recordNumber);
  return stamp.mid(utc - 13, 5);
}

QString counterText(int position, int count) {
  return QStringLiteral("#%1 / %2").arg(position).arg(count);
}

QString recordHeader(const QString& source, const QString& stamp) {
  return source + QStringLiteral(" -> ") + stamp;
}

}  // namespace velmora4
