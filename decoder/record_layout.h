// SPDX-License-Identifier: GPL-3.0-or-later
// The sizes every part of a record agrees on.
#pragma once

#include <cstdint>
#include <span>

namespace velmora4 {

inline constexpr int kFieldCount = 43;
inline constexpr int kSourceLength = 7;
inline constexpr int kTelemetryFrameLength = 111;  // own bytes a telemetry frame must carry

// A telemetry frame's own bytes, after unescaping.
using TelemetryFrame = std::span<const std::uint8_t, kTelemetryFrameLength>;

}  // namespace velmora4
