// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/value_box_colours.h"

#include <QLineEdit>

#include "ui/chart/limit_colours.h"

namespace velmora4 {

// The first box's Base colour serves as the plain background until select() replaces it, so
// boxes[0] must point to a real box.
ValueBoxColours::ValueBoxColours(const std::array<QLineEdit*, kFieldCount>& boxes)
    : boxes_(boxes), plain_(boxes[0]->palette().color(QPalette::Base)) {
  levels_.fill(LimitLevel::Normal);
}

void ValueBoxColours::setLevel(std::size_t field, LimitLevel level) {
  // An unchanged level returns before painting, so clearLevels() repaints only boxes that had left
  // Normal.
  if (levels_[field] == level) return;
  levels_[field] = level;
  paint(field);
}

void ValueBoxColours::clearLevels() {
  for (std::size_t i = 0; i < kFieldCount; ++i) setLevel(i, LimitLevel::Normal);
}

void ValueBoxColours::select(const std::vector<std::size_t>& fields) {
  selected_.fill(false);
  for (const std::size_t f : fields) {
    // Indexes at or past kFieldCount are skipped silently.
    if (f < kFieldCount) selected_[f] = true;
  }
  // Every box is repainted, since a box that lost its selection needs the new plain colour too.
  plain_ = plainBoxColour();
  for (std::size_t i = 0; i < kFieldCount; ++i) paint(i);
}

void ValueBoxColours::paint(std::size_t field) {
  QPalette p = boxes_[field]->palette();
  p.setColor(QPalette::Base, valueBoxColour(selected_[field], levels_[field], plain_));
  boxes_[field]->setPalette(p);
}

}  // namespace velmora4
