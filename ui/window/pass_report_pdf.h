// SPDX-License-Identifier: GPL-3.0-or-later
// The pass report without a screen: a PDF for the team with the run and its pass table on the
// first page, then a page per pass with the chosen fields charted over its time by the window's
// own chart, their minimum, mean and maximum, and the pass's values outside their limits. The
// command line's --report.
#pragma once

#include <QByteArray>
#include <QLocale>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "decoder/field_limits.h"
#include "decoder/kiss_decoder.h"
#include "decoder/pass_table.h"
#include "decoder/record_table.h"
#include "ui/window/headless_run.h"

namespace velmora4 {

enum class Paper { A4, Letter };

// Letter where the locale's country prints on it (the Americas' letter countries and the
// Philippines), A4 everywhere else.
[[nodiscard]] Paper paperOf(const QLocale& locale);
// The locale paper sizes follow: LC_ALL, else LC_PAPER, else LANG (the C locale when none is set).
[[nodiscard]] QLocale paperLocale();

struct ReportRun {
  const RecordColumns& table;
  int rows = 0;
  std::vector<std::pair<std::string, std::uint64_t>> files;  // each log and its telemetry frames
  DecodeCounts counts;
  std::vector<PassFigures> passes;
};

// The report's bytes; empty when the PDF could not be made. Without `limits` the report says
// that no limits were given.
[[nodiscard]] QByteArray passReportPdf(const ReportRun& run, const std::vector<int>& fields,
                                       const std::optional<FieldLimits>& limits, Paper paper);

// --report: decodes the logs as one run (in the window's order) and writes its report to `out`,
// never over a log or the limits file read.
// Returns the exit status; messages go to `err`. `into` as for exportChart().
int writePassReport(const std::string& out, std::vector<std::string> logs, const std::optional<std::string>& limitsFile,
                    const std::vector<int>& fields, const std::optional<FieldLimits>& limits, std::ostream& err,
                    HeadlessRun* into = nullptr);

}  // namespace velmora4
