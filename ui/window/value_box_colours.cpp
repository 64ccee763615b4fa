#include "ui/window/value_box_colours.h"

#include <QLineEdit>

#include "ui/chart/limit_colours.h"

namespace velmora4 {

ValueBoxColours::ValueBoxColours(const std::array<QLineEdit*, kFieldCount>& boxes)
    : boxes_(boxes), plain_(boxes[0]->palette().color(QPalette::Base)) {
  levels_.fill(LimitLevel::Normal);
}

void ValueBoxColours::setLevel(std::size_t field, LimitLevel level) {
  if (levels_[field] == level) return;
  levels_[field] = level;
  paint(field);
}

void ValueBoxColours::clearLevels() {
  for (std::size_t i = 0; i < kFieldCount; ++i) setLevel(i, LimitLevel::Normal);
}

void ValueBoxColours::select(std::size_t field) {
  selected_ = field;
  plain_ = plainBoxColour();
  for (std::size_t i = 0; i < kFieldCount; ++i) paint(i);
}

void ValueBoxColours::paint(std::size_t field) {
  QPalette p = boxes_[field]->palette();
  p.setColor(QPalette::Base, valueBoxColour(field == selected_, levels_[field], plain_));
  boxes_[field]->setPalette(p);
}

}  // namespace velmora4
