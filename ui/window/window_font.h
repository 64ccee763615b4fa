// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' font: the nearest common sans faces to the small sans serif the layout was
// drawn with.
#pragma once

#include <QFont>

namespace velmora4 {

inline QFont windowFont(int pixelSize, bool bold = false, bool underline = false) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setUnderline(underline);
  return font;
}

}  // namespace velmora4
