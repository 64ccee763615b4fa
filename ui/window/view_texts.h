// SPDX-License-Identifier: GPL-3.0-or-later
// Texts the main window shows, as functions of plain data.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

namespace velmora4 {

// "caption (unit)", or the caption alone when the unit is empty; trailing blanks kept.
[[nodiscard]] QString frameCaption(const QString& caption, const QString& unit);

// A chart row's label: five characters of the stamp starting 13 before its first "UTC" (the
// hh:mm of "dd.mm.yyyy hh:mm:ss.mmm UTC"), or the record number when the stamp is empty or its
// "UTC" comes too early to take them. `withSeconds` takes the three characters after them too
// (hh:mm:ss), for labels that would otherwise repeat.
[[nodiscard]] QString rowLabel(const QString& stamp, int recordNumber, bool withSeconds = false);

// "#<position> / <count>".
[[nodiscard]] QString counterText(int position, int count);

// "<source> -> <stamp>".
[[nodiscard]] QString recordHeader(const QString& source, const QString& stamp);

// The status line of a live run: the connection's state, then how logging goes, then what was
// damaged. After a failed write it says plainly that frames are no longer logged, then the
// live pipeline's `logFailure` (why, and how many frames the log holds).
[[nodiscard]] QString liveStatusText(const QString& connectionStatus, const QString& logPath,
                                     std::uint64_t framesLogged, const QString& logFailure,
                                     const std::string& problems);

// The status text with the number of frames that have a value in alarm after it; as it is when
// there are none.
[[nodiscard]] QString withAlarmCount(const QString& status, int framesWithAlarms);
// The status text with the number of passes after it, when the run holds more than one.
[[nodiscard]] QString withPassCount(const QString& status, std::size_t passes);

}  // namespace velmora4
