// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/field_chart_fill.h"

#include <optional>

#include "decoder/field_catalogue.h"
#include "decoder/value_text.h"
#include "ui/chart/field_chart.h"
#include "ui/window/view_texts.h"

namespace velmora4 {

// Builds one charted field per entry of fill.fields (its series over rows 1..fill.rows, its
// limits, trimmed caption, unit, on/off flag and value formatter), hands them to the chart with a
// row-label function, then redraws.
void fillFieldChart(FieldChart& chart, const RecordColumns& table, const ChartFill& fill, const FieldLimits& limits,
                    std::shared_ptr<const TimeAxis> times) {
  if (fill.bars) {
    chart.setChartType(FieldChart::kBarChart);
    chart.setPenWidth(1);
  } else {
    chart.setChartType(FieldChart::kLineChart);
    chart.setPenWidth(100);
  }
  std::vector<ChartedField> fields;
  for (const int f : fill.fields) {
    // The field number indexes the catalogue and the limits without a check: callers pass only
    // numbers below kFieldCount.
    const auto i = static_cast<std::size_t>(f);
    const FieldDescriptor& d = FieldCatalogue[i];
    const QString unit = QString::fromUtf8(d.unit);
    fields.push_back({ChartSeries(table, f, fill.rows), limits[i], QString::fromUtf8(d.caption).trimmed(), unit,
                      d.kind == DisplayKind::OnOff,
                      [kind = d.kind, unit, separator = fill.decimalSeparator](double v) {
                        // A value with no text is shown as "?", still followed by the unit unless
                        // the kind is NotAvailable.
                        const std::optional<std::string> text = valueText(kind, v, separator);
                        const QString shown = QString::fromStdString(text.value_or("?"));
                        // "n/a" is no quantity: it takes no unit.
                        return unit.isEmpty() || kind == DisplayKind::NotAvailable ? shown
                                                                                   : shown + QLatin1Char(' ') + unit;
                      }});
  }
  // The label function holds the table by reference, so the table must outlive the chart's calls
  // to it.
  chart.setFields(std::move(fields), [&table](int r, bool withSeconds) {
    return rowLabel(QString::fromLatin1(table.stamp(r)), r, withSeconds);
  });
  // Without the time axis on, or with null times, the chart keeps record numbers on its x axis.
  if (chart.timeAxis() && times) chart.setTimes(std::move(times));
  chart.refresh();
}

std::shared_ptr<const TimeAxis> timeAxisOf(const RecordColumns& table, int rows) {
  // Only the stamps of these rows: before a new run stores its first record, the table still
  // holds the old run's.
  return std::make_shared<const TimeAxis>(
      TimeAxis::fromStampTimes(table.stamps().times(), table.stampIndices().first(static_cast<std::size_t>(rows))));
}

}  // namespace velmora4
