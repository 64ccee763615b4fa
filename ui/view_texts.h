// Texts the main window shows, as functions of plain data.
#pragma once

#include <QString>

namespace velmora4 {

// "caption (unit)", or the caption alone when the unit is empty; trailing blanks kept.
[[nodiscard]] QString frameCaption(const QString& caption, const QString& unit);

// A chart row's label: five characters of the stamp starting 13 before its first "UTC" (the
// hh:mm of "dd.mm.yyyy hh:mm:ss.mmm UTC"), or the record number when the stamp is empty or its
// "UTC" comes too early to take them.
[[nodiscard]] QString rowLabel(const QString& stamp, int recordNumber);

// "#<position> / <count>".
[[nodiscard]] QString counterText(int position, int count);

// "<source> -> <stamp>".
[[nodiscard]] QString recordHeader(const QString& source, const QString& stamp);

}  // namespace velmora4
