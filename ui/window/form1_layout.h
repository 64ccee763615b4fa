// SPDX-License-Identifier: GPL-3.0-or-later
// Where every control of the main window stands, in twips (15 per pixel), as one table the
// window is built from.
#pragma once

#include <array>
#include <optional>

#include "decoder/record_table.h"

namespace velmora4 {

struct Twips {
  int x, y, width, height;
};

[[nodiscard]] constexpr int twipsToPixels(int twips) { return twips / 15; }

inline constexpr int kClientWidthTwips = 10170;
inline constexpr int kClientHeightTwips = 9705;

// A field row: option button at (x, y), value box at x + 1920, unit label at x + 2760.
inline constexpr std::array<int, 3> kColumnX{120, 3480, 6840};
inline constexpr Twips kOptionSize{0, 0, 1815, 255};
inline constexpr Twips kValueBoxSize{1920, 0, 735, 285};
inline constexpr Twips kUnitLabelSize{2760, 0, 375, 255};

// The field index at each place of the three columns; -1 marks an empty place.
struct RowPlaces {
  int y;
  std::array<int, 3> field;
};
inline constexpr std::array<RowPlaces, 16> kFieldRows{{
    {120, {0, 13, 4}},   {360, {1, 14, 5}},   {600, {2, 15, 6}},   {840, {3, 16, 7}},
    {1080, {-1, -1, 8}}, {1320, {-1, -1, 9}}, {1680, {10, 11, 12}}, {1920, {17, 18, 19}},
    {2160, {20, 21, 22}}, {2400, {23, 24, 25}}, {2640, {26, 27, 28}}, {2880, {29, 30, 31}},
    {3120, {32, 33, 34}}, {3480, {42, 39, 36}}, {3720, {41, 38, 35}}, {3960, {40, 37, -1}},
}};

// The top-left corner of the field's row (its option button), in twips.
[[nodiscard]] constexpr std::optional<std::pair<int, int>> fieldRowOrigin(int field) {
  for (const RowPlaces& row : kFieldRows) {
    for (std::size_t c = 0; c < row.field.size(); ++c) {
      if (row.field[c] == field) return std::pair{kColumnX[c], row.y};
    }
  }
  return std::nullopt;
}

inline constexpr Twips kLabel1{360, 1200, 4815, 255};
inline constexpr Twips kFrame1{120, 4440, 9975, 4695};
inline constexpr Twips kChartInFrame{120, 240, 9735, 4335};
inline constexpr Twips kCheck1InFrame{9360, 4320, 375, 255};
inline constexpr Twips kCommand1{120, 9240, 495, 315};
inline constexpr Twips kText4{720, 9240, 6855, 285};
inline constexpr Twips kText2{7680, 9240, 975, 285};
inline constexpr Twips kHScroll1{8760, 9240, 1335, 375};
inline constexpr int kClientWidth = twipsToPixels(kClientWidthTwips);
inline constexpr int kClientHeight = twipsToPixels(kClientHeightTwips);

struct PixelRect {
  int x, y, width, height;
  friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};
[[nodiscard]] constexpr PixelRect toPixels(const Twips& t) {
  return {twipsToPixels(t.x), twipsToPixels(t.y), twipsToPixels(t.width), twipsToPixels(t.height)};
}

// The controls that follow the window when its client area is larger than the layout's: the
// frame and its chart take the new room, the check box keeps the chart's lower right corner,
// the bottom bar keeps its distance from the lower edge, and the counter and the scroll bar
// theirs from the right edge, the status line stretching between. The field grid stays put.
// A client area smaller than the layout's places them as the layout does.
struct GrowingPlaces {
  PixelRect frame, chartInFrame, checkInFrame, command, status, counter, scrollBar;
};
[[nodiscard]] constexpr GrowingPlaces growingPlaces(int clientWidth, int clientHeight) {
  const int dx = clientWidth > kClientWidth ? clientWidth - kClientWidth : 0;
  const int dy = clientHeight > kClientHeight ? clientHeight - kClientHeight : 0;
  const auto grown = [&](const Twips& t) {
    PixelRect r = toPixels(t);
    r.width += dx;
    r.height += dy;
    return r;
  };
  const auto moved = [&](const Twips& t, int right, int down) {
    PixelRect r = toPixels(t);
    r.x += right;
    r.y += down;
    return r;
  };
  PixelRect status = moved(kText4, 0, dy);
  status.width += dx;
  return {grown(kFrame1), grown(kChartInFrame), moved(kCheck1InFrame, dx, dy), moved(kCommand1, 0, dy),
          status,         moved(kText2, dx, dy), moved(kHScroll1, dx, dy)};
}

// The counter keeps its right edge and grows to the left, into the status line, when its text
// needs more room than the layout gives it; the status line ends a gap before it. The alarm
// badge, when there is one, stands just left of the counter's text (right-aligned in its box),
// and the Cancel button of long work, while there is one, left of both; the status line ends a
// gap before whichever of them reaches furthest left, so that none covers another.
struct CounterPlace {
  int counterLeft, counterWidth, statusWidth, badgeLeft, cancelLeft;
};
inline constexpr int kBadgeGap = 3;
[[nodiscard]] constexpr CounterPlace counterPlace(int neededWidth, int clientWidth = kClientWidth, int badgeWidth = 0,
                                                  int cancelWidth = 0) {
  const GrowingPlaces places = growingPlaces(clientWidth, kClientHeight);
  const int right = places.counter.x + places.counter.width;
  const int width = neededWidth > places.counter.width ? neededWidth : places.counter.width;
  const int counterLeft = right - width;
  const int badgeLeft = badgeWidth > 0 ? right - neededWidth - kBadgeGap - badgeWidth : counterLeft;
  const int taken = badgeLeft < counterLeft ? badgeLeft : counterLeft;
  const int cancelLeft = cancelWidth > 0 ? taken - kBadgeGap - cancelWidth : taken;
  const int gap = places.counter.x - places.status.x - places.status.width;
  const int status = cancelLeft - gap - places.status.x;
  return {counterLeft, width, status < places.status.width ? status : places.status.width, badgeLeft, cancelLeft};
}

// Outside the client area: never seen, but there all the same.
inline constexpr Twips kList3{11760, 360, 2655, 645};
inline constexpr Twips kPicture2{11760, 1080, 1095, 615};

}  // namespace velmora4
