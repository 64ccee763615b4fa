// SPDX-License-Identifier: GPL-3.0-or-later
// The value boxes' backgrounds: the selected field's highlight, and the limit level of the value
// each box shows. A box is repainted only when its colour may have changed.
#pragma once

#include <QColor>
#include <array>
#include <cstddef>
#include <vector>

#include "decoder/field_limits.h"
#include "decoder/record_table.h"

class QLineEdit;

namespace velmora4 {

class ValueBoxColours {
 public:
  explicit ValueBoxColours(const std::array<QLineEdit*, kFieldCount>& boxes);
  ValueBoxColours(const ValueBoxColours&) = delete;
  ValueBoxColours& operator=(const ValueBoxColours&) = delete;

  // The level of the value the field's box shows now.
  void setLevel(std::size_t field, LimitLevel level);
  // The boxes were emptied: no value breaks a limit.
  void clearLevels();
  // The charted fields' boxes are highlighted.
  void select(const std::vector<std::size_t>& fields);

 private:
  void paint(std::size_t field);

  std::array<QLineEdit*, kFieldCount> boxes_;
  std::array<LimitLevel, kFieldCount> levels_{};
  std::array<bool, kFieldCount> selected_{};
  QColor plain_;  // the boxes' own background until a field is first selected, then white
};

}  // namespace velmora4
