// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/info_window.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>

#include "ui/window/form1_layout.h"
#include "ui/window/program_icon.h"
#include "ui/window/window_font.h"
#include "velmora4/version.h"

namespace velmora4 {
namespace {

// Makes a child label at a rectangle given in twips {x, y, width, height}, converted with
// twipsToPixels and relative to the parent; for Label2 that parent is Frame1.
QLabel* label(QWidget* parent, const char* name, const Twips& t, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(twipsToPixels(t.x), twipsToPixels(t.y), twipsToPixels(t.width), twipsToPixels(t.height));
  return l;
}

// Sets the WindowText role in this label's own palette, the role a QLabel draws its text in, so
// only this label changes.
void colour(QLabel* l, const QColor& c) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, c);
  l->setPalette(p);
}

}  // namespace

Info::Info() {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Info"));
  setWindowIcon(programIcon());
  // An independent top-level window whose title bar offers only a close button; the last hint asks
  // Windows for a fixed-size frame.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setAttribute(Qt::WA_DeleteOnClose);  // closed is discarded; the next Info makes a new one
  // The form's size in twips; it cannot be resized.
  setFixedSize(twipsToPixels(8805), twipsToPixels(4995));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  // A plain QWidget paints its Window colour only with auto-fill on; without it the white palette
  // would not show.
  setAutoFillBackground(true);
  setFont(windowFont(11));

  Label1 = label(this, "Label1", {120, 120, 4455, 375}, QStringLiteral("Velmora-4 Telemetry Decoder"));
  Label1->setFont(windowFont(18));
  Label8 = label(this, "Label8", {120, 1080, 735, 255}, QStringLiteral("QZ9ZQ"));
  Label8->setFont(windowFont(11, true));
  colour(Label8, Qt::black);
  Frame1 = new QFrame(this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setFrameShape(QFrame::Box);
  Frame1->setGeometry(twipsToPixels(120), twipsToPixels(1440), twipsToPixels(3375), twipsToPixels(615));
  // Left empty here; Form_Load fills it with the version line.
  Label2 = label(Frame1, "Label2", {120, 240, 3135, 255}, {});
  Label2->setAlignment(Qt::AlignCenter);
  Label6 = label(this, "Label6", {120, 2280, 855, 255}, QStringLiteral("Homepage:"));
  Label4 = label(this, "Label4", {1080, 2280, 1815, 255}, QStringLiteral("velmora4.example.org"));
  Label7 = label(this, "Label7", {120, 2520, 615, 255}, QStringLiteral("e-mail:"));
  Label5 = label(this, "Label5", {1080, 2520, 1815, 255}, QStringLiteral("qz9zq@example.org"));
  // Both address labels get the same font, with windowFont's third flag set, and blue text.
  for (QLabel* link : {Label4, Label5}) {
    link->setFont(windowFont(11, false, true));
    colour(link, QColor(0, 0, 255));
  }
  Label3 = label(this, "Label3", {120, 2880, 3975, 495},
                 QStringLiteral("\u00A9 2016 QZ9ZQ. Free software, licensed under GPL-3.0-or-later."));
  Label3->setWordWrap(true);
  Label11 = label(this, "Label11", {120, 3600, 8565, 1275}, {});
  Label11->setWordWrap(true);
  Label11->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A label used as a picture box, filled with the structure drawn below.
  Image2 = label(this, "Image2", {4200, 0, 4500, 3555}, {});
  Image2->setPixmap(QPixmap::fromImage(satelliteStructureImage()));
  // Runs last, once every label it fills exists.
  Form_Load();
}

void Info::Form_Load() {
  Label2->setText(versionLine());
  // The licence every source file names, in its own words: the notice may not promise more or
  // less than the licence does.
  Label11->setText(QStringLiteral(
      "This program is free software: you can pass it on and change it under the terms of the GNU "
      "General Public License, version 3 or (at your option) any later version (GPL-3.0-or-later). "
      "It comes WITHOUT ANY WARRANTY, to the extent permitted by law; see the licence for details: "
      "https://www.gnu.org/licenses/gpl-3.0.html. Its source code is available from QZ9ZQ at the "
      "e-mail address above."));
}

// Shapes are painted back to front, so each later fill covers the ones before it.
QImage satelliteStructureImage() {
  QImage image(300, 237, QImage::Format_Grayscale8);
  image.fill(QColor(236, 236, 236));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Floor shadow and a stand.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(205, 205, 205));
  p.drawEllipse(QRectF(70, 200, 160, 22));
  p.setBrush(QColor(120, 120, 120));
  // The stand starts at y 180, the cube's bottom edge, so it shows only below the cube.
  p.drawRect(QRectF(140, 180, 20, 28));
  // The cube's structure: two faces in perspective, rails at the edges.
  const QPolygonF front{{95, 70}, {175, 70}, {175, 180}, {95, 180}};
  const QPolygonF side{{175, 70}, {215, 50}, {215, 160}, {175, 180}};
  const QPolygonF top{{95, 70}, {135, 50}, {215, 50}, {175, 70}};
  p.setBrush(QColor(150, 150, 150));
  p.drawPolygon(front);
  p.setBrush(QColor(110, 110, 110));
  p.drawPolygon(side);
  p.setBrush(QColor(185, 185, 185));
  p.drawPolygon(top);
  // Solar cells on the front face.
  p.setBrush(QColor(60, 60, 60));
  for (int row = 0; row < 3; ++row) {
    // Three rows of two 30 x 26 cells at a 36 by 32 pitch, leaving 6-pixel gaps; the last cell
    // ends at x 168 and y 170, inside the front face.
    for (int col = 0; col < 2; ++col) p.drawRect(QRectF(102 + col * 36, 80 + row * 32, 30, 26));
  }
  // Rails and deployable antenna.
  p.setPen(QPen(QColor(40, 40, 40), 3));
  // Three rails run down the visible vertical edges; the short fourth one marks the back corner of
  // the top at x 135.
  for (const QLineF rail : {QLineF(95, 70, 95, 180), QLineF(175, 70, 175, 180), QLineF(215, 50, 215, 160),
                            QLineF(135, 50, 135, 60)}) {
    p.drawLine(rail);
  }
  p.setPen(QPen(QColor(90, 90, 90), 1.5));
  p.drawLine(QLineF(215, 60, 285, 20));
  p.drawLine(QLineF(95, 75, 20, 40));
  // A deployed solar wing to the left.
  p.setPen(QPen(QColor(70, 70, 70), 1));
  p.setBrush(QColor(90, 90, 90));
  p.drawPolygon(QPolygonF{{20, 95}, {90, 90}, {90, 150}, {20, 160}});
  p.setPen(QPen(QColor(160, 160, 160), 1));
  // Three lines split the wing into four panels at x 37.5, 55 and 72.5; their ends drop 1.2 and
  // 2.5 per step so they follow the wing's slanted top and bottom edges.
  for (int k = 1; k < 4; ++k) p.drawLine(QLineF(20 + k * 17.5, 94.0 - k * 1.2, 20 + k * 17.5, 160.0 - k * 2.5));
  return image;
}

QString versionLine() {
  return QStringLiteral("Version %1    (%2)").arg(QLatin1String(kVersion), QLatin1String(kReleaseDate));
}

}  // namespace velmora4
