// The sizes every part of a record agrees on.
#pragma once

namespace velmora4 {

inline constexpr int kFieldCount = 43;
inline constexpr int kSourceLength = 7;
inline constexpr int kTelemetryFrameLength = 111;  // own bytes a telemetry frame must carry

}  // namespace velmora4
