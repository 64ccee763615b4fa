// SPDX-License-Identifier: GPL-3.0-or-later
// Laid out at 96 dots to the inch, so that the chart and its fonts keep the sizes they have on
// a screen; the chart is drawn as lines and text, not as a picture, and stays sharp when zoomed.
#include "ui/window/pass_report_pdf.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <array>

#include "decoder/field_catalogue.h"
#include "decoder/field_names.h"
#include "decoder/printable.h"
#include "decoder/stamp_time.h"
#include "io/input_file.h"
#include "report/pass_report.h"
#include "run/decode_summary.h"
#include "ui/chart/chart_statistics.h"
#include "ui/chart/field_chart.h"
#include "ui/commands/window_output.h"
#include "ui/window/field_chart_fill.h"
#include "ui/window/headless_run.h"
#include "ui/window/passes_view.h"
#include "ui/window/window_font.h"
#include "velmora4/version.h"

namespace velmora4 {
namespace {

constexpr int kDotsPerInch = 96;
constexpr double kChartShare = 0.45;  // of a pass page's height
constexpr std::size_t kMostPassPages = 50;     // the longest passes get a page; a table lists the rest
constexpr std::size_t kMostListed = 200;       // excursions kept for a pass's page: more than it holds
constexpr std::size_t kMostFilesListed = 12;  // of the run's logs on its first page

// Writes lines down a page, each below the one before, and tells when the page is full.
class PageWriter {
 public:
  PageWriter(QPainter& painter, QRectF area) : painter_(painter), area_(area), y_(area.top()) {}

  [[nodiscard]] bool fits(double height) const { return y_ + height <= area_.bottom(); }
  [[nodiscard]] double lineHeight(const QFont& font) const { return QFontMetricsF(font).lineSpacing(); }
  [[nodiscard]] double width() const { return area_.width(); }
  [[nodiscard]] double y() const { return y_; }
  void skip(double height) { y_ += height; }

  // One line, cut with "…" where it is too long.
  void line(const QString& text, const QFont& font, QColor colour = Qt::black) {
    cells({text}, {1.0}, font, colour);
  }
  // One line of cells, each in its share of the width; figures at the right of their cell.
  void cells(const QStringList& texts, const std::vector<double>& shares, const QFont& font,
             QColor colour = Qt::black, const std::vector<bool>& right = {}) {
    painter_.setFont(font);
    painter_.setPen(colour);
    const QFontMetricsF metrics(font);
    double x = area_.left();
    for (qsizetype i = 0; i < texts.size(); ++i) {
      const auto k = static_cast<std::size_t>(i);
      const double w = area_.width() * shares[k];
      const QRectF cell(x, y_, w - 5, metrics.lineSpacing());
      const bool atRight = k < right.size() && right[k];
      painter_.drawText(cell, (atRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                        metrics.elidedText(texts[i], Qt::ElideRight, cell.width()));
      x += w;
    }
    y_ += metrics.lineSpacing();
  }
  // A table: its header (words wrapped onto two lines where the column is narrower) and as many
  // rows as fit above `keep` pixels; columns as wide as their widest cell, narrowed together
  // (texts cut with "…") when the page is too narrow. Returns the rows written.
  std::size_t table(const QStringList& header, const std::vector<QStringList>& rows, const std::vector<bool>& right,
                    const QFont& font, const QFont& headerFont, double keep, const std::vector<QColor>& colours = {}) {
    const QFontMetricsF metrics(font);
    const QFontMetricsF headerMetrics(headerFont);
    constexpr double kGap = 10;
    // Whole header names where they all fit, else their words one below the other.
    const auto widthsOf = [&](bool wholeNames) {
      std::vector<double> widths;
      for (qsizetype c = 0; c < header.size(); ++c) {
        double w = 0;
        for (const QString& word : wholeNames ? QStringList{header[c]} : header[c].split(QLatin1Char(' '))) {
          w = std::max(w, headerMetrics.horizontalAdvance(word));
        }
        for (const QStringList& row : rows) w = std::max(w, metrics.horizontalAdvance(row[c]));
        widths.push_back(w + kGap);
      }
      return widths;
    };
    const auto sum = [](const std::vector<double>& widths) {
      double total = 0;
      for (const double w : widths) total += w;
      return total;
    };
    std::vector<double> widths = widthsOf(true);
    const bool wrapped = sum(widths) > area_.width();
    if (wrapped) widths = widthsOf(false);
    const double total = sum(widths);
    std::vector<double> shares;
    for (const double w : widths) shares.push_back(w / std::max(total, area_.width()));
    // The header, each name on as few lines as its column allows (two at most).
    painter_.setFont(headerFont);
    painter_.setPen(Qt::black);
    double x = area_.left();
    const double headerHeight = (wrapped ? 2 : 1) * headerMetrics.lineSpacing();
    for (qsizetype c = 0; c < header.size(); ++c) {
      const auto k = static_cast<std::size_t>(c);
      const QRectF cell(x, y_, area_.width() * shares[k] - kGap / 2, headerHeight);
      painter_.drawText(cell, (right[k] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom | Qt::TextWordWrap, header[c]);
      x += area_.width() * shares[k];
    }
    y_ += headerHeight;
    rule();
    std::size_t written = 0;
    for (const QStringList& row : rows) {
      if (!fits(metrics.lineSpacing() + keep)) break;
      cells(row, shares, font, written < colours.size() ? colours[written] : QColor(Qt::black), right);
      ++written;
    }
    return written;
  }

  void rule() {
    painter_.setPen(QPen(QColor(160, 160, 160), 0));
    painter_.drawLine(QPointF(area_.left(), y_ + 2), QPointF(area_.right(), y_ + 2));
    y_ += 6;
  }

 private:
  QPainter& painter_;
  QRectF area_;
  double y_;
};

QString caption(int field) { return QString::fromUtf8(std::string(trimmedCaption(FieldCatalogue[static_cast<std::size_t>(field)].caption))); }

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// A section about limits, under its heading; false when there are none to tell of.
bool limitsSection(PageWriter& page, const QString& heading, const std::optional<FieldLimits>& limits) {
  page.line(heading, windowFont(14, true));
  if (!limits) page.line(QStringLiteral("No limits were given (--limits FILE)."), windowFont(12));
  return limits.has_value();
}

const std::vector<bool> kPassTableRight = {true, false, false, true, true, true, true, true, true, true};

// The first page: what the run is, its passes, and its values outside their limits by field.
// `paged` passes have a page of their own.
void drawRunPage(PageWriter& page, const ReportRun& run, const std::optional<FieldLimits>& limits, std::size_t paged) {
  const QFont title = windowFont(20, true);
  const QFont heading = windowFont(14, true);
  const QFont body = windowFont(12);
  const QFont small = windowFont(10);
  const QFont smallBold = windowFont(10, true);
  const std::string separator = decimalSeparator();
  page.line(QStringLiteral("Velmora-4 pass report"), title);
  page.line(QStringLiteral("%1 %2").arg(QString::fromLatin1(kProgramTitle), QString::fromLatin1(kVersion)), small,
            QColor(90, 90, 90));
  page.skip(8);

  page.line(QStringLiteral("Run"), heading);
  std::size_t filesShown = 0;
  for (const auto& [path, frames] : run.files) {
    if (filesShown == kMostFilesListed) break;
    const QString name = path == kStandardInputName ? QStringLiteral("standard input") : QFile::decodeName(path.c_str());
    page.cells({name, QStringLiteral("%1 telemetry frames").arg(frames)}, {0.75, 0.25}, body, Qt::black, {false, true});
    ++filesShown;
  }
  if (filesShown < run.files.size()) {
    page.line(QStringLiteral("\u2026 and %1 more files").arg(run.files.size() - filesShown), body);
  }
  page.line(QStringLiteral("%1 records in %2 %3").arg(run.rows).arg(run.passes.size())
                .arg(run.passes.size() == 1 ? QStringLiteral("pass") : QStringLiteral("passes")),
            body);
  const std::string problems = problemSummary(run.counts, kRecordCapacityMost);
  if (!problems.empty()) page.line(fromStd(problems), body);
  page.skip(8);

  // The fields' warnings and alarms come below the passes; their room is kept first.
  std::vector<QStringList> limitRows;
  for (int f = 0; limits && f < kFieldCount; ++f) {
    const FieldLimit& limit = (*limits)[static_cast<std::size_t>(f)];
    if (!limit.warning && !limit.alarm) continue;
    std::array<std::uint64_t, 3> levels{};
    for (int r = 1; r <= run.rows; ++r) ++levels[static_cast<std::size_t>(levelOf(limit, run.table.value(r, f)))];
    const auto range = [&](const std::optional<LimitRange>& r) { return r ? fromStd(rangeText(*r, separator)) : QString(); };
    limitRows.push_back({caption(f), QString::number(levels[static_cast<std::size_t>(LimitLevel::Warning)]),
                         QString::number(levels[static_cast<std::size_t>(LimitLevel::Alarm)]), range(limit.warning),
                         range(limit.alarm)});
  }
  const double limitsRoom = page.lineHeight(heading) + page.lineHeight(smallBold) * 2 + 6 + 8 +
                            page.lineHeight(small) * static_cast<double>(std::max<std::size_t>(limitRows.size(), 1));

  page.line(QStringLiteral("Passes"), heading);
  std::vector<QStringList> passRows;
  for (const PassFigures& p : run.passes) passRows.push_back(passCells(p));
  // Lines are kept for the count of the passes left out, and for where the others are.
  const bool capped = paged < run.passes.size();
  const std::size_t shown = page.table(passColumns(), passRows, kPassTableRight, small, smallBold,
                                       limitsRoom + page.lineHeight(small) * (capped ? 2 : 1));
  if (shown < run.passes.size()) {
    page.line(QStringLiteral("\u2026 and %1 more passes%2")
                  .arg(run.passes.size() - shown)
                  .arg(capped ? QString() : QStringLiteral(", each on its page")),
              small);
  }
  if (capped) {
    page.line(QStringLiteral("The %1 longest passes have a page each, in pass order; the other %2 are listed after them.")
                  .arg(paged)
                  .arg(run.passes.size() - paged),
              small);
  }
  page.skip(8);

  if (!limitsSection(page, QStringLiteral("Warnings and alarms by field"), limits)) return;
  page.table({QStringLiteral("Field"), QStringLiteral("Warnings"), QStringLiteral("Alarms"), QStringLiteral("Warning range"),
              QStringLiteral("Alarm range")},
             limitRows, {false, true, true, false, false}, small, smallBold, 0);
}

// A pass's page: the chart of the fields over its time, their figures, and its excursions.
void drawPassPage(QPainter& painter, PageWriter& page, FieldChart& chart, const ReportRun& run, const PassFigures& pass,
                  const std::vector<int>& fields, const std::optional<FieldLimits>& limits) {
  const QFont heading = windowFont(14, true);
  const QFont body = windowFont(12);
  const QFont small = windowFont(10);
  const std::string separator = decimalSeparator();
  const QStringList cells = passCells(pass);
  page.line(QStringLiteral("Pass %1").arg(pass.number), heading);
  QString when = pass.startMs ? cells[1] + QStringLiteral(" \u2013 ") + cells[2] : QStringLiteral("before any time stamp");
  page.line(QStringLiteral("%1  \u00B7  records #%2-%3  \u00B7  %4 frames, %5 damaged, %6 missed (est.)")
                .arg(when).arg(pass.firstRecord).arg(pass.lastRecord).arg(pass.frames).arg(pass.damaged).arg(pass.missed),
            body);
  page.skip(6);

  chart.showRows(pass.firstRecord, pass.lastRecord);
  const QRectF place(0, page.y(), page.width(), chart.viewport()->height());
  chart.render(&painter, place);
  page.skip(place.height() + 8);

  for (const int f : fields) {
    const FieldDescriptor& d = FieldCatalogue[static_cast<std::size_t>(f)];
    const std::string frames = "#" + std::to_string(pass.firstRecord) + "-" + std::to_string(pass.lastRecord);
    const std::string text =
        statisticsText(run.table.totals(f, pass.firstRecord, pass.lastRecord), d.kind, frames, separator);
    const QString unit = QString::fromUtf8(d.unit);
    page.line(caption(f) + (unit.isEmpty() ? QString() : QStringLiteral(" (") + unit + QLatin1Char(')')) +
                  QStringLiteral(": ") + fromStd(text.substr(std::min(text.size(), frames.size() + 2))),
              body);
  }
  page.skip(8);

  if (!limitsSection(page, QStringLiteral("Values outside their limits"), limits)) return;
  const Excursions found = excursionsOf(run.table, pass.firstRecord, pass.lastRecord, *limits, kMostListed);
  if (found.total() == 0) {
    page.line(QStringLiteral("None."), body);
    return;
  }
  page.line(QStringLiteral("%1 in alarm, %2 in warning; alarms first").arg(found.alarms).arg(found.warnings), body);
  std::vector<QStringList> rows;
  std::vector<QColor> colours;
  for (const Excursion& e : found.listed) {
    const auto f = static_cast<std::size_t>(e.field);
    rows.push_back({QString::number(e.record), QString::fromLatin1(run.table.stamp(e.record)).trimmed(), caption(e.field),
                    fromStd(outOfRangeText(f, e.value, (*limits)[f], e.level, separator)).mid(caption(e.field).size() + 1)});
    colours.push_back(e.level == LimitLevel::Alarm ? QColor(180, 0, 0) : QColor(150, 100, 0));
  }
  // A line is kept free for the count of those left out.
  const std::size_t told = page.table({QStringLiteral("Record"), QStringLiteral("Time"), QStringLiteral("Field"),
                                       QStringLiteral("Value and range")},
                                      rows, {true, false, false, false}, small, windowFont(10, true),
                                      page.lineHeight(small), colours);
  if (told < found.total()) {
    page.line(QStringLiteral("\u2026 and %1 more (velmora4-decode --limits tells them all)").arg(found.total() - told),
              small);
  }
}

// The passes that have no page of their own, in a table over as many pages as it takes.
bool drawPassesWithoutPage(QPdfWriter& writer, QPainter& painter, const QRectF& area, const std::vector<PassFigures>& passes,
                           const std::vector<std::size_t>& paged) {
  std::vector<QStringList> rest;
  std::size_t next = 0;
  for (std::size_t k = 0; k < passes.size(); ++k) {
    if (next < paged.size() && paged[next] == k) {
      ++next;
    } else {
      rest.push_back(passCells(passes[k]));
    }
  }
  const QFont small = windowFont(10);
  // Each page measures only the rows it can hold.
  const auto pageRows = static_cast<std::size_t>(area.height() / QFontMetricsF(small).lineSpacing()) + 1;
  for (std::size_t from = 0; from < rest.size();) {
    if (!writer.newPage()) return false;
    PageWriter page(painter, area);
    page.line(from == 0 ? QStringLiteral("Passes without a page") : QStringLiteral("Passes without a page (continued)"),
              windowFont(14, true));
    const std::vector<QStringList> rows(rest.begin() + static_cast<std::ptrdiff_t>(from),
                                        rest.begin() + static_cast<std::ptrdiff_t>(std::min(rest.size(), from + pageRows)));
    const std::size_t written = page.table(passColumns(), rows, kPassTableRight, small, windowFont(10, true), 0);
    if (written == 0) return false;
    from += written;
  }
  return true;
}

}  // namespace

Paper paperOf(const QLocale& locale) {
  switch (locale.territory()) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::CostaRica:
    case QLocale::ElSalvador:
    case QLocale::Guatemala:
    case QLocale::Nicaragua:
    case QLocale::Panama:
    case QLocale::PuertoRico:
    case QLocale::Venezuela:
    case QLocale::Philippines:
      return Paper::Letter;
    default:
      return Paper::A4;
  }
}

QLocale paperLocale() {
  for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const QString value = qEnvironmentVariable(name);
    // "de_DE.UTF-8@euro": the language and country are before the dot.
    if (!value.isEmpty()) return QLocale(value.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0));
  }
  return QLocale::c();
}

QByteArray passReportPdf(const ReportRun& run, const std::vector<int>& fields, const std::optional<FieldLimits>& limits,
                         Paper paper) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(kDotsPerInch);
  writer.setPageLayout(QPageLayout(QPageSize(paper == Paper::Letter ? QPageSize::Letter : QPageSize::A4),
                                   QPageLayout::Portrait, QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
  writer.setTitle(QStringLiteral("Velmora-4 pass report"));
  writer.setCreator(QStringLiteral("velmora4 ") + QString::fromLatin1(kVersion));
  QPainter painter;
  if (!painter.begin(&writer)) return {};
  const QRectF area(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
  const std::vector<std::size_t> paged = longestPasses(run.passes, kMostPassPages);
  PageWriter first(painter, area);
  drawRunPage(first, run, limits, paged.size());

  FieldChart chart;
  chart.setFont(windowFont(11, false));
  const int frame = 2 * chart.frameWidth();
  chart.resize(static_cast<int>(area.width()) + frame, static_cast<int>(area.height() * kChartShare) + frame);
  chart.setAttribute(Qt::WA_DontShowOnScreen);
  chart.show();
  chart.setTimeAxis(true);
  FieldLimits none;
  fillFieldChart(chart, run.table, {fields, run.rows, true, decimalSeparator()}, limits ? *limits : none,
                 timeAxisOf(run.table, run.rows));
  // Each pane beyond the first takes more of the page, so that its axis keeps readable labels.
  const double share = std::min(kChartShare + 0.05 * (chart.paneCount() - 1), 0.65);
  chart.resize(static_cast<int>(area.width()) + frame, static_cast<int>(area.height() * share) + frame);
  for (const std::size_t k : paged) {
    if (!writer.newPage()) return {};
    PageWriter page(painter, area);
    drawPassPage(painter, page, chart, run, run.passes[k], fields, limits);
  }
  if (!drawPassesWithoutPage(writer, painter, area, run.passes, paged)) return {};
  if (!painter.end()) return {};
  return bytes;
}

int writePassReport(const std::string& out, std::vector<std::string> logs, const std::optional<std::string>& limitsFile,
                    const std::vector<int>& fields, const std::optional<FieldLimits>& limits, std::ostream& err,
                    HeadlessRun* into) {
  if (QFileInfo(QFile::decodeName(out.c_str())).suffix().toLower() != u"pdf") {
    err << "velmora4: " << printable(out) << ": the report's name must end in .pdf\n";
    return 2;
  }
  HeadlessRun own;
  HeadlessRun& decoded = into ? *into : own;
  if (!decoded.decode(std::move(logs), limitsFile, err)) return 1;
  const int rows = decoded.state.recordCount;
  const ReportRun run{decoded.state.RecordTable, rows, decoded.files, decoded.outcome.counts,
                      decoded.passes};
  const QByteArray pdf = rows == 0 ? QByteArray() : passReportPdf(run, fields, limits, paperOf(paperLocale()));
  return decoded.write(out, pdf,
                       rows == 0 ? "the logs hold no telemetry frame: there is nothing to report"
                                 : "the PDF could not be made",
                       err);
}

}  // namespace velmora4
