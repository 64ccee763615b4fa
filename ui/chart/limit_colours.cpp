// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/limit_colours.h"

namespace velmora4 {

// Pale yellow behind the selected field's box, distinct from the saturated warning fill below.
QColor selectedBoxColour() { return {0xFF, 0xFF, 0xC0}; }
QColor plainBoxColour() { return {0xFF, 0xFF, 0xFF}; }

QColor limitFillColour(LimitLevel level) {
  switch (level) {
    case LimitLevel::Warning: return {0xFF, 0xD4, 0x00};  // saturated, far from the pale highlight
    case LimitLevel::Alarm: return {0xFF, 0x8A, 0x80};
    case LimitLevel::Normal: break;
  }
  // Normal falls through to a default-constructed QColor, which is invalid; valueBoxColour never
  // asks for it.
  return {};
}

QColor limitLineColour(LimitLevel level) {
  switch (level) {
    case LimitLevel::Warning: return {0xE0, 0xA8, 0x00};
    case LimitLevel::Alarm: return {0xD0, 0x20, 0x20};
    case LimitLevel::Normal: break;
  }
  return {};
}

QColor valueBoxColour(bool selected, LimitLevel level, const QColor& plain) {
  // Any level other than Normal decides the colour on its own, whatever the selection; only a
  // Normal value reaches the highlight or `plain`.
  if (level != LimitLevel::Normal) return limitFillColour(level);
  return selected ? selectedBoxColour() : plain;
}

}  // namespace velmora4
