// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes are painted from the same lines `velmora4-decode --hexdump` prints, in a fixed-pitch
// font, so each byte's cell is found from its column in the line: what the view tints, marks
// and answers for is exactly what the dump shows.
#include "ui/window/frame_view.h"

#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "report/frame_dump.h"
#include "run/decode_summary.h"
#include "run/file_names.h"
#include "ui/commands/window_output.h"
#include "ui/window/escape_closes.h"
#include "ui/window/window_font.h"

namespace velmora4 {

namespace {

// Columns of a dump line (see writeHexLines): the position takes 3, then 2 blanks; each byte's
// hex 3, with one more blank in the middle; then " |" and the printable text.
constexpr int kHexColumn = 5;
// The hex area takes three columns per byte plus the one extra blank in the middle, and " |" takes
// two more, so the printable text starts right after them.
constexpr int kTextColumn = kHexColumn + 3 * kDumpBytesPerLine + 1 + 2;
// The width sizeHint reserves for a whole line: one column per byte of the text part, and one
// more.
constexpr int kLineColumns = kTextColumn + kDumpBytesPerLine + 1;
constexpr int kMargin = 6;

// Byte c of a line starts at column 5 + 3c, one column further once it is in the second half of
// the line. Byte 0 is at column 5; byte 1 is at column 8 when the first half holds more than one
// byte.
int hexColumn(int column) { return kHexColumn + 3 * column + (column >= kDumpBytesPerLine / 2 ? 1 : 0); }

// A pale tint per field; neighbouring fields lie far apart on the colour wheel.
QColor fieldTint(int field) { return QColor::fromHsv((field * 83) % 360, 70, 250); }

// Every 1-based position from the span's first to its last, both included. This is how a hovered
// byte's field is marked whole rather than only the byte under the pointer.
std::vector<int> spanPositions(int field) {
  const FieldSpan span = fieldSpan(FieldCatalogue[static_cast<std::size_t>(field)]);
  std::vector<int> positions;
  for (int p = span.first; p <= span.last; ++p) positions.push_back(p);
  return positions;
}

// writeHexLines ends its output with a newline, and splitting leaves an empty last entry that is
// dropped. Otherwise sizeHint would count one line too many, and bytePoint would accept positions
// on a line that is never painted.
QStringList dumpLines(std::span<const std::uint8_t> bytes) {
  std::ostringstream out;
  writeHexLines(out, bytes);
  QStringList lines = QString::fromStdString(out.str()).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

// Both the byte lines and the read-out use this font. The system's fixed font family is the last
// fallback, and the fixed pixel size keeps charWidth the same wherever the view runs.
QFont fixedFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"), font.family()});
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  return font;
}

}  // namespace

// The painted lines of bytes: tints, marks, and which byte the pointer is over.
class ByteLines final : public QWidget {
 public:
  // Mouse tracking lets moves without a pressed button reach mouseMoveEvent, so hovering alone
  // updates the read-out.
  explicit ByteLines(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameBytes"));
    setFont(fixedFont());
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
  }

  // It is called only when the byte under the pointer changes (see hover), never for each mouse
  // move.
  std::function<void(int position)> onHover;  // 0: no byte

  // The scroll area does not resize this widget, so the size is set here from sizeHint, which
  // depends on the number of lines. The count can end before the last line is full, so hits and
  // tints stop at the count rather than at the line end.
  void setBytes(std::size_t count, QStringList lines, std::vector<QColor> tints) {
    count_ = static_cast<int>(count);
    lines_ = std::move(lines);
    tints_ = std::move(tints);
    setMinimumSize(sizeHint());
    resize(sizeHint());
    update();
  }
  // The positions are 1-based. An empty list clears every mark.
  void setMarked(std::vector<int> positions) {
    marked_ = std::move(positions);
    update();
  }
  [[nodiscard]] const QStringList& lines() const { return lines_; }
  [[nodiscard]] const std::vector<int>& marked() const { return marked_; }

  // The height is at least seven lines, so an empty view ("No record is shown") keeps the room a
  // frame will take.
  [[nodiscard]] QSize sizeHint() const override {
    return {2 * kMargin + static_cast<int>(std::ceil(kLineColumns * charWidth())),
            2 * kMargin + std::max<int>(7, static_cast<int>(lines_.size())) * lineHeight()};
  }

  // The hex cell of the byte at `position` (1-based).
  [[nodiscard]] QRectF hexCell(int position) const { return cell(position, hexColumn((position - 1) % kDumpBytesPerLine)); }

 protected:
  // The tints and marks are filled first and the text is drawn over them. A byte with no tint is
  // skipped unless it is marked, and then it gets a grey of its own.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QFontMetrics m(font());
    for (int position = 1; position <= count_; ++position) {
      const auto i = static_cast<std::size_t>(position - 1);
      const bool marked = std::find(marked_.begin(), marked_.end(), position) != marked_.end();
      QColor tint = i < tints_.size() ? tints_[i] : QColor();
      if (marked) tint = tint.isValid() ? tint.darker(135) : QColor(0xD0, 0xD0, 0xD0);
      if (!tint.isValid()) continue;
      // A field's bytes on one line join into one band, across the blank between them.
      QRectF hex = hexCell(position);
      // This applies only when the next byte lies on the same line (position % bytes-per-line is
      // not 0) and has the same tint. The band then reaches the next cell's left edge and covers
      // the blank between the two cells.
      const bool joined = position < count_ && (position % kDumpBytesPerLine) != 0 && i + 1 < tints_.size() &&
                          tints_[i + 1] == tints_[i];
      if (joined) hex.setRight(hexCell(position + 1).left());
      painter.fillRect(hex, tint);
      // The byte's printable character gets the same tint, one column wide.
      painter.fillRect(cell(position, kTextColumn + static_cast<int>(i % kDumpBytesPerLine)), tint);
      if (marked) {
        painter.setPen(QColor(0x40, 0x40, 0x40));
        // The outline uses the unwidened cell, so each marked byte keeps its own box inside a
        // joined band.
        painter.drawRect(hexCell(position).adjusted(0.5, 0.5, -0.5, -0.5));
      }
    }
    // The text comes after the fills so no band covers a digit; the baseline sits one pixel below
    // the ascent within each line.
    painter.setPen(Qt::black);
    for (int line = 0; line < lines_.size(); ++line) {
      painter.drawText(kMargin, kMargin + line * lineHeight() + m.ascent() + 1, lines_[line]);
    }
  }

  // Leaving the widget reports 0, which clears the marks and the read-out through
  // FrameView::hovered.
  void mouseMoveEvent(QMouseEvent* event) override { hover(byteAt(event->position().toPoint())); }
  void leaveEvent(QEvent*) override { hover(0); }

 private:
  // Fractional: a fixed-pitch face's advance is rarely a whole number of pixels.
  [[nodiscard]] qreal charWidth() const { return QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0')); }
  // Two pixels of spacing per line. cell and byteAt share this height, so what is painted and what
  // a point hits stay aligned.
  [[nodiscard]] int lineHeight() const { return QFontMetrics(font()).height() + 2; }

  // Hex cells are two columns wide (the two digits) and text cells one column. The line index
  // comes only from the position, so the column passed in must belong to the same line.
  [[nodiscard]] QRectF cell(int position, int column) const {
    const int line = (position - 1) / kDumpBytesPerLine;
    const int width = column >= kTextColumn ? 1 : 2;
    return {kMargin + column * charWidth(), static_cast<qreal>(kMargin + line * lineHeight()), width * charWidth(),
            static_cast<qreal>(lineHeight())};
  }

  // The byte under a point, in its hex or its text column; 0 for none.
  [[nodiscard]] int byteAt(const QPoint& at) const {
    // A point in the top or left margin is over no byte.
    if (at.x() < kMargin || at.y() < kMargin) return 0;
    const int line = (at.y() - kMargin) / lineHeight();
    // Truncation maps any x inside a character to that character's column.
    const auto column = static_cast<int>((at.x() - kMargin) / charWidth());
    int inLine = -1;
    if (column >= kTextColumn && column < kTextColumn + kDumpBytesPerLine) {
      inLine = column - kTextColumn;
    } else {
      // Only the two digit columns of a byte count. The blanks between bytes leave inLine at -1,
      // which is read as no byte.
      for (int c = 0; c < kDumpBytesPerLine; ++c) {
        if (column >= hexColumn(c) && column <= hexColumn(c) + 1) inLine = c;
      }
    }
    const int position = line * kDumpBytesPerLine + inLine + 1;
    // A point below the last line, or past the final byte of a partial last line, gives a position
    // beyond the count and so 0.
    return inLine < 0 || position > count_ ? 0 : position;
  }

  void hover(int position) {
    // Repeated reports of the same byte are dropped, so onHover fires only when the byte changes.
    if (position == hovered_) return;
    hovered_ = position;
    if (onHover) onHover(position);
  }

  int count_ = 0;
  QStringList lines_;
  std::vector<QColor> tints_;  // per byte; invalid: plain
  std::vector<int> marked_;
  int hovered_ = 0;
};

namespace {

// Hovering a value box marks its field's bytes; a double click opens the view on it.
class ValueBoxWatch final : public QObject {
 public:
  // The filter is a child of the view, so it is deleted with it. Each entry of boxes gets this
  // object as its event filter, so every entry must be a live widget.
  ValueBoxWatch(FrameView& view, const std::array<QWidget*, kFieldCount>& boxes, std::function<void(int)> open)
      : QObject(&view), view_(view), boxes_(boxes), open_(std::move(open)) {
    for (QWidget* box : boxes_) box->installEventFilter(this);
  }

 protected:
  // The index of the watched box in the array is taken as its field index.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const auto found = std::find(boxes_.begin(), boxes_.end(), watched);
    if (found == boxes_.end()) return false;
    const int field = static_cast<int>(found - boxes_.begin());
    switch (event->type()) {
      case QEvent::Enter: view_.highlightField(field); break;
      case QEvent::Leave: view_.highlightField(-1); break;
      case QEvent::MouseButtonDblClick:
        if (open_) open_(field);
        // The double click is consumed, so the box does not also handle it. Enter and Leave pass
        // on.
        return true;
      default: break;
    }
    return false;
  }

 private:
  FrameView& view_;
  std::array<QWidget*, kFieldCount> boxes_;
  std::function<void(int)> open_;
};

const QString kPointHint = QStringLiteral("Point at a byte to see which field reads it and how.");

}  // namespace

// A tool window owned by the main window; Esc closes it.
FrameView::FrameView(QWidget* owner) : QWidget(owner, Qt::Tool) {
  new EscapeCloses(this);
  setObjectName(QStringLiteral("FrameView"));
  setWindowTitle(QStringLiteral("Frame"));
  setFont(windowFont(12));
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("FrameTitle"));
  title_->setFont(windowFont(13, true));
  title_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bytes_ = new ByteLines(this);
  bytes_->onHover = [this](int position) { hovered(position); };
  scroll_ = new QScrollArea(this);
  scroll_->setWidget(bytes_);
  // Not resizable: ByteLines keeps its sizeHint size, and the scroll area adds scroll bars when a
  // frame has more lines than fit.
  scroll_->setWidgetResizable(false);
  // The lines whole, with room for a scroll bar when a long passed-over frame needs one.
  scroll_->setMinimumWidth(bytes_->sizeHint().width() + 2 * scroll_->frameWidth() +
                           style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
  readout_ = new QLabel(kPointHint, this);
  readout_->setObjectName(QStringLiteral("FrameReadout"));
  readout_->setFont(fixedFont());
  readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Six lines of height, so a multi-line field read-out does not make the window jump as the
  // pointer moves.
  readout_->setMinimumHeight(6 * QFontMetrics(readout_->font()).height() + 4);
  // A long number must not widen the window past the screen: the line wraps at blanks.
  readout_->setWordWrap(true);
  // The label's text width is ignored horizontally, so the layout width decides where it wraps.
  readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* listCaption = new QLabel(QStringLiteral("Passed-over frames"), this);
  listCaption->setFont(windowFont(12, true));
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("PassedOverList"));
  list_->setMinimumWidth(220);
  // Every change of the chosen row repaints the bytes for that row.
  connect(list_, &QListWidget::currentRowChanged, this, [this] { showChosen(); });

  auto* left = new QVBoxLayout;
  left->addWidget(title_);
  left->addWidget(scroll_, 1);
  left->addWidget(readout_);
  auto* right = new QVBoxLayout;
  right->addWidget(listCaption);
  right->addWidget(list_, 1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(right);
  // Builds row 0 and the "No frame was passed over" note, and shows the empty state, before any
  // record or run is given.
  setPassedOver({}, 0, {});
  resize(sizeHint().width(), 300);
}

void FrameView::showRecord(const DecodingState& state, int recordIndex) {
  // An index outside the table becomes 0, meaning no record. frame_ then keeps its old bytes, but
  // showChosen does not paint them while recordIndex_ is 0.
  if (recordIndex < 1 || recordIndex > state.RecordTable.size()) recordIndex = 0;
  const bool moved = recordIndex != recordIndex_;
  recordIndex_ = recordIndex;
  if (recordIndex > 0) {
    const auto frame = state.RecordTable.frame(recordIndex);
    std::copy(frame.begin(), frame.end(), frame_.begin());
    recordTitle_ = QString::fromStdString(frameDumpTitle(recordIndex, state.RecordTable.source(recordIndex),
                                                         state.RecordTable.stamp(recordIndex)));
  }
  nameRecordRow();
  // A new record brings the view back from a passed-over frame; the same one keeps the choice.
  if (moved && list_->currentRow() != 0) {
    list_->setCurrentRow(0);  // shows it
  } else if (list_->currentRow() <= 0) {
    showChosen();
  }
}

void FrameView::setPassedOver(std::vector<PassedOverInRun> frames, std::uint64_t leftOut,
                              const std::vector<std::string>& runFiles) {
  passedOver_ = std::move(frames);
  // The blocker lasts to the end of this method, so neither the rebuild nor setCurrentRow(0) calls
  // showChosen. That is why it is called explicitly at the end.
  const QSignalBlocker quiet(list_);
  list_->clear();
  // Row 0 stands for the shown record, and its text is set by nameRecordRow. Row i + 1 shows
  // passedOver_[i], the mapping that showChosen relies on.
  list_->addItem(QString());
  const std::vector<std::string> names = distinctNames(runFiles);
  for (const PassedOverInRun& entry : passedOver_) {
    const QString path = QFile::decodeName(entry.path.c_str());
    const auto file = std::find(runFiles.begin(), runFiles.end(), entry.path);
    // distinctNames gives one name per run file at the same index. A path not among the run's
    // files is shown in full, and the tooltip always holds the full path.
    const QString name = file == runFiles.end() ? path : QFile::decodeName(names[static_cast<std::size_t>(file - runFiles.begin())].c_str());
    const FrameWarning warning{entry.frame.problem, entry.frame.offset, entry.frame.length};
    auto* item = new QListWidgetItem(
        QStringLiteral("%1:%2: %3").arg(name).arg(entry.frame.offset).arg(QString::fromStdString(warningText(warning))),
        list_);
    item->setToolTip(path);
  }
  // With 3 frames kept and leftOut 5, the note reads "… and 5 more, not kept". With frames kept
  // and none left out, no note row is added.
  const QString note = passedOver_.empty() ? QStringLiteral("No frame was passed over")
                       : leftOut > 0       ? QStringLiteral("\u2026 and %1 more, not kept").arg(leftOut)
                                           : QString();
  if (!note.isEmpty()) {
    auto* item = new QListWidgetItem(note, list_);
    // The note row is disabled, so choose() refuses it. Its index is also past passedOver_, so
    // showChosen paints nothing for it.
    item->setFlags(Qt::NoItemFlags);
  }
  nameRecordRow();
  list_->setCurrentRow(0);
  showChosen();
}

void FrameView::nameRecordRow() {
  if (QListWidgetItem* item = list_->item(0)) {
    item->setText(recordIndex_ > 0 ? QStringLiteral("Record %1 (shown)").arg(recordIndex_)
                                   : QStringLiteral("Shown record (none)"));
  }
}

void FrameView::choose(int row) {
  QListWidgetItem* item = list_->item(row);
  // Rows out of range or disabled are ignored, and the current choice stays.
  if (item && (item->flags() & Qt::ItemIsEnabled)) list_->setCurrentRow(row);
}

void FrameView::showChosen() {
  const int row = list_->currentRow();
  std::vector<QColor> tints;
  // Row -1 (nothing chosen) is treated like row 0, the shown record.
  if (row <= 0) {
    if (recordIndex_ == 0) {
      title_->setText(QStringLiteral("No record is shown"));
      bytes_->setBytes(0, {}, {});
    } else {
      title_->setText(recordTitle_);
      for (int position = 1; position <= kTelemetryFrameLength; ++position) {
        const std::vector<int> fields = fieldsAt(position);
        // A byte read by several fields takes the tint of the first one fieldsAt lists. Bytes no
        // field reads stay plain.
        tints.push_back(fields.empty() ? QColor() : fieldTint(fields.front()));
      }
      bytes_->setBytes(frame_.size(), dumpLines(frame_), std::move(tints));
    }
  } else if (static_cast<std::size_t>(row - 1) < passedOver_.size()) {
    const PassedOverInRun& entry = passedOver_[static_cast<std::size_t>(row - 1)];
    const PassedOverFrame& frame = entry.frame;
    // A passed-over frame gets no tints, and its kept bytes can be fewer than its length; the
    // title then says how many are shown.
    QString title = list_->item(row)->text() + QStringLiteral(" \u2014 %1 bytes").arg(frame.length);
    if (frame.bytes.size() < frame.length) title += QStringLiteral(", the first %1 shown").arg(frame.bytes.size());
    title_->setText(title);
    bytes_->setBytes(frame.bytes.size(), dumpLines(frame.bytes), {});
  }
  // The marks and the read-out belong to the bytes shown before, so they are cleared on every
  // choice.
  bytes_->setMarked({});
  readout_->setText(kPointHint);
}

// The byte's field is marked whole, and its steps told, in the read-out and the tooltip.
void FrameView::hovered(int position) {
  QString text = kPointHint;
  std::vector<int> marked;
  // Field read-outs exist only for the shown record. Bytes of a passed-over frame are named just
  // by their position.
  if (position > 0 && list_->currentRow() <= 0 && recordIndex_ > 0) {
    text = QString::fromStdString(byteReadout(frame_, position, decimalSeparator()));
    for (const int field : fieldsAt(position)) marked = spanPositions(field);
  } else if (position > 0) {
    text = QStringLiteral("byte %1").arg(position);
  }
  bytes_->setMarked(std::move(marked));
  readout_->setText(text);
  // The tooltip repeats the read-out while the pointer is over a byte and is cleared otherwise.
  bytes_->setToolTip(position > 0 ? text : QString());
}

void FrameView::highlightField(int field) {
  // Leave passes -1 here, which clears the marks. Hovering a box while a passed-over frame is
  // shown also clears them, since that frame has no fields.
  if (field >= 0 && field < kFieldCount && list_->currentRow() <= 0 && recordIndex_ > 0) {
    bytes_->setMarked(spanPositions(field));
    readout_->setText(QString::fromStdString(fieldSteps(frame_, field, decimalSeparator())));
    return;
  }
  bytes_->setMarked({});
  readout_->setText(kPointHint);
}

void FrameView::followValueBoxes(const std::array<QWidget*, kFieldCount>& boxes, std::function<void(int)> open) {
  // The watcher's parent is this view, so nothing else keeps or deletes it.
  new ValueBoxWatch(*this, boxes, std::move(open));
}

QString FrameView::title() const { return title_->text(); }
QStringList FrameView::lines() const { return bytes_->lines(); }
QString FrameView::readout() const { return readout_->text(); }
std::vector<int> FrameView::highlighted() const { return bytes_->marked(); }

QStringList FrameView::listed() const {
  QStringList rows;
  for (int i = 0; i < list_->count(); ++i) rows.push_back(list_->item(i)->text());
  return rows;
}

QPoint FrameView::bytePoint(int position) const {
  // The bound is the painted lines times the bytes per line. A position past the count on the last
  // line still gets a point; anything beyond gets a null point.
  if (position < 1 || position > bytes_->lines().size() * kDumpBytesPerLine) return {};
  return bytes_->hexCell(position).center().toPoint();
}

}  // namespace velmora4
