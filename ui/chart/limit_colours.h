// SPDX-License-Identifier: GPL-3.0-or-later
// The colours of the field limits, shared by the value boxes and the chart: a value outside its
// warning range shows on yellow, one outside its alarm range on red. Both stay clearly apart
// from the pale yellow that highlights the selected field's box.
#pragma once

#include <QColor>

#include "decoder/field_limits.h"

namespace velmora4 {

// A value box's background when its field is selected and no limit is broken.
[[nodiscard]] QColor selectedBoxColour();
// A value box's background once a field has been selected: white.
[[nodiscard]] QColor plainBoxColour();

// A background for the level, light enough for black text on it; Normal gives an invalid colour.
[[nodiscard]] QColor limitFillColour(LimitLevel level);
// Lines and marks for the level on the white chart: darker, so that a thin line still shows.
[[nodiscard]] QColor limitLineColour(LimitLevel level);

// The background of a value box. A broken limit's colour wins over the selection's highlight:
// the option button and the frame caption still tell which field is selected.
[[nodiscard]] QColor valueBoxColour(bool selected, LimitLevel level, const QColor& plain = plainBoxColour());

}  // namespace velmora4
