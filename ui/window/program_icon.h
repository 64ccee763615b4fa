// SPDX-License-Identifier: GPL-3.0-or-later
// The program's icon, drawn in code: a small satellite with two solar wings.
#pragma once

#include <QIcon>
#include <QImage>

namespace velmora4 {

[[nodiscard]] QImage programIconImage();  // 64 x 64
[[nodiscard]] QIcon programIcon();

}  // namespace velmora4
