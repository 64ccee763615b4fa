// SPDX-License-Identifier: GPL-3.0-or-later
// The bars' fill: on pixels it is drawn as rectangles, never as one polygon of thousands of
// edges, whose raster fill costs the square of the edges crossing each scanline (an 8000-pixel
// picture took minutes); a drawing keeps one shape. A paint engine that records what it is
// asked to fill stands for the pixels.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <algorithm>
#include <vector>

#include "ui/chart/chart_series.h"
#include "ui/chart/field_chart.h"

namespace velmora4 {
namespace {

// Counts the edges of the largest shape filled, and the rectangles filled.
class FillCounter final : public QPaintEngine {
 public:
  FillCounter() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & DirtyBrush) filling_ = state.brush().style() != Qt::NoBrush;
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTextItem(const QPointF&, const QTextItem&) override {}  // glyphs are no bars
  void drawPath(const QPainterPath& path) override {
    if (filling_) mostEdges = std::max(mostEdges, path.elementCount());
  }
  void drawPolygon(const QPointF*, int count, PolygonDrawMode mode) override {
    if (filling_ && mode != PolylineMode) mostEdges = std::max(mostEdges, count);
  }
  void drawRects(const QRectF*, int count) override { rects += filling_ ? count : 0; }
  [[nodiscard]] Type type() const override { return QPaintEngine::User; }

  int mostEdges = 0;
  int rects = 0;

 private:
  bool filling_ = false;
};

class CountingDevice final : public QPaintDevice {
 public:
  explicit CountingDevice(QSize size) : size_(size) {}
  [[nodiscard]] QPaintEngine* paintEngine() const override { return &engine; }
  mutable FillCounter engine;

 protected:
  [[nodiscard]] int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return 96;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  QSize size_;
};

TEST(AreaFill, BarsOnPixelsAreRectanglesAndInADrawingOneShape) {
  // A value that swings at every row: every column's bar differs from its neighbours'.
  std::vector<double> values(6000);
  for (std::size_t k = 0; k < values.size(); ++k) values[k] = 10 + static_cast<double>(k % 7) * (k % 2 ? 1 : -1);
  FieldChart chart;
  chart.resize(1600, 400);
  chart.setAttribute(Qt::WA_DontShowOnScreen);
  chart.show();
  chart.setRows(ChartSeries(values), nullptr);
  chart.refresh();
  const int plotWidth = static_cast<int>(chart.plotAreaOf(0).width());
  ASSERT_GT(plotWidth, 1000);

  CountingDevice pixels(chart.viewport()->size());
  QPainter painter(&pixels);
  chart.render(&painter);
  painter.end();
  EXPECT_LT(pixels.engine.mostEdges, 64) << "a polygon of that many edges was filled";
  EXPECT_GE(pixels.engine.rects, plotWidth / 2) << "the bars";

  QByteArray svg;
  QBuffer buffer(&svg);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator drawing;
  drawing.setOutputDevice(&buffer);
  drawing.setSize(chart.viewport()->size());
  painter.begin(&drawing);
  chart.render(&painter);
  painter.end();
  EXPECT_LT(svg.count("<path") + svg.count("<rect"), 60) << "the bars in one shape, not one each";
}

}  // namespace
}  // namespace velmora4
