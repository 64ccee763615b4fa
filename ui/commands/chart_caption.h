// SPDX-License-Identifier: GPL-3.0-or-later
// What a saved chart says it shows, in a line above the chart itself: the fields with their
// units, the span of the frames in view (their times, or record numbers without stamps), and the
// logs they came from. A picture passed on without its file name still tells all of that.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "decoder/record_table.h"
#include "ui/chart/field_chart.h"

namespace velmora4 {

struct ChartCaption {
  QString fields;  // "Batt #1 Voltage (V), SolarPanel 1 Curr (mA)"
  QString span;    // "04.02.2016 12:05:49.973 UTC \u2013 04.02.2016 12:11:02.120 UTC", or "#1-40"
  QString source;  // "pass1.kss, pass2.kss"
  [[nodiscard]] QString text() const;
};

// Text from outside (a log's name, a stamp) as a chart shows it: each control character, lone
// surrogate and noncharacter (U+FFFE, U+FFFF, ...), which XML (an SVG's text) cannot hold or a
// picture cannot show, as a replacement character.
[[nodiscard]] QString shownText(QString text);

// The caption of `fields` charted over the frames `shown` of `table`, read from the logs
// `inputs`: the times of the earliest and the latest frame in view (on the record axis those
// of the first and the last row), and the runs of record numbers.
[[nodiscard]] ChartCaption chartCaption(const RecordColumns& table, const std::vector<int>& fields,
                                        const ShownFrames& shown, const std::vector<std::string>& inputs);

}  // namespace velmora4
