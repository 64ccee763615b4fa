// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/commands/chart_caption.h"

#include <QFile>
#include <QStringList>

#include "decoder/field_catalogue.h"
#include "decoder/stamp_time.h"
#include "run/file_names.h"

namespace velmora4 {
namespace {

// Logs beyond this count are not named one by one; the last named log carries a count of the
// others.
constexpr int kMostNamedLogs = 3;

// The stamp is read as Latin-1 bytes, trimmed, then cleaned of characters a picture cannot show.
QString stampAt(const RecordColumns& table, int row) {
  return shownText(QString::fromLatin1(table.stamp(row)).trimmed());
}

}  // namespace

QString shownText(QString text) {
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    // A proper surrogate pair is joined into one code point first, so only an unpaired half is
    // replaced below.
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    // A surrogate left here stands alone.
    if (QChar::category(c) == QChar::Other_Control || QChar::isSurrogate(c) || QChar::isNonCharacter(c)) {
      c = QChar::ReplacementCharacter;
    }
    shown += QString::fromUcs4(&c, 1);
  }
  return shown;
}

QString ChartCaption::text() const {
  QStringList parts;
  // Empty parts are left out, so no separator stands at an end or twice in a row.
  for (const QString& part : {fields, span, source}) {
    if (!part.isEmpty()) parts.push_back(part);
  }
  return parts.join(QStringLiteral("  \u00B7  "));
}

ChartCaption chartCaption(const RecordColumns& table, const std::vector<int>& fields, const ShownFrames& shown,
                          const std::vector<std::string>& inputs) {
  ChartCaption caption;
  QStringList names;
  for (const int f : fields) {
    // Field indexes outside the catalogue are skipped and not named.
    if (f < 0 || f >= kFieldCount) continue;
    const FieldDescriptor& d = FieldCatalogue[static_cast<std::size_t>(f)];
    QString name = QString::fromUtf8(d.caption).trimmed();
    if (!d.unit.empty()) name += QStringLiteral(" (") + QString::fromUtf8(d.unit) + QLatin1Char(')');
    names.push_back(name);
  }
  caption.fields = names.join(QStringLiteral(", "));
  QStringList runs;
  for (const RowRange& run : shown.runs) {
    // A one-record run shows as its number alone, a longer one as "first-last".
    runs.push_back(run.last > run.first ? QStringLiteral("%1-%2").arg(run.first).arg(run.last) : QString::number(run.first));
  }
  // The span is given only when the runs lie within the table, since the stamps are read by row
  // number.
  if (!runs.isEmpty() && shown.runs.front().first >= 1 && shown.runs.back().last <= table.size()) {
    const QString rows = QLatin1Char('#') + runs.join(QStringLiteral(", "));
    QString from = stampAt(table, shown.runs.front().first);
    QString to = stampAt(table, shown.runs.back().last);
    if (shown.timesMs) {  // where logs overlap, the last record in view need not be the latest
      from = QString::fromStdString(stampTextOf(shown.timesMs->first));
      to = QString::fromStdString(stampTextOf(shown.timesMs->second));
    }
    // When either end has no stamp text, the caption falls back to the record numbers alone.
    if (from.isEmpty() || to.isEmpty()) {
      caption.span = rows;
    } else {
      caption.span = (from == to ? from : from + QStringLiteral(" \u2013 ") + to) + QStringLiteral(" (") + rows + QLatin1Char(')');
    }
  }
  QStringList logs;
  for (const std::string& name : distinctNames(inputs)) {
    // A fourth name is reached only when there are more than three; the third name then gets the
    // number of inputs beyond three, so five distinct inputs give "c and 2 more".
    if (logs.size() == kMostNamedLogs) {
      logs.back() += QStringLiteral(" and %1 more").arg(inputs.size() - kMostNamedLogs);
      break;
    }
    logs.push_back(shownText(QFile::decodeName(name.c_str())));
  }
  caption.source = logs.join(QStringLiteral(", "));
  return caption;
}

}  // namespace velmora4
