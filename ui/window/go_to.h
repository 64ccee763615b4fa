// SPDX-License-Identifier: GPL-3.0-or-later
// Go To: the record a user names by its number or by a UTC time, and the small box that asks.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "decoder/record_table.h"

class QWidget;

namespace velmora4 {

// The record to show, or (record 0) why the entry names none.
struct GoToTarget {
  int record = 0;
  QString problem;
};

// `entry` is a record number (1..count, "#" before it allowed) or a UTC time written as the
// stamps are, "dd.mm.yyyy hh:mm[:ss[.fff]]" with or without "UTC"; a time without a date is on
// the date of the shown record's stamp (else of the run's first stamp). A time goes to the
// record with the earliest stamp at or after it, the first of those that carry it: the frames a
// stamp names came at or after its time.
[[nodiscard]] GoToTarget goToTarget(const QString& entry, const RecordColumns& table, int count, int shown);

// Asks until `target` finds a record (its problem shown in the box otherwise) or the user
// cancels; no value then.
[[nodiscard]] std::optional<int> askGoTo(QWidget* parent, int count,
                                         const std::function<GoToTarget(const QString&)>& target);

}  // namespace velmora4
