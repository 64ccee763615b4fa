// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/passes_view.h"

#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "decoder/stamp_time.h"
#include "ui/commands/window_output.h"
#include "ui/window/escape_closes.h"

namespace velmora4 {
namespace {

QString timeText(std::optional<std::int64_t> ms) { return ms ? QString::fromStdString(stampTextOf(*ms)) : QString(); }

// Three decimals with the decimal separator decimalSeparator() gives: 1.5 becomes "1.500", or
// "1,500" when it gives a comma; no value gives an empty cell.
QString secondsText(std::optional<double> seconds) {
  if (!seconds) return {};
  return QString::number(*seconds, 'f', 3).replace(QLatin1Char('.'), QString::fromStdString(decimalSeparator()));
}

}  // namespace

// Built once. The order must match passCells(), and columns 1 and 2 are the two times, which
// setPasses() aligns to the left.
const QStringList& passColumns() {
  static const QStringList columns = {QStringLiteral("Pass"),       QStringLiteral("Start"),
                                      QStringLiteral("End"),        QStringLiteral("Seconds"),
                                      QStringLiteral("Frames"),     QStringLiteral("Damaged"),
                                      QStringLiteral("Duplicates"), QStringLiteral("Median spacing"),
                                      QStringLiteral("Longest silence"), QStringLiteral("Missed (est.)")};
  return columns;
}

QStringList passCells(const PassFigures& p) {
  return {QString::number(p.number),     timeText(p.startMs),        timeText(p.endMs),
          secondsText(p.seconds()),      QString::number(p.frames),  QString::number(p.damaged),
          QString::number(p.duplicates), secondsText(p.medianSpacing), secondsText(p.longestSilence),
          QString::number(p.missed)};
}

// The frame's margins are the gaps between the outer and inner rectangles. The window goes under
// the main window's left edge, no bigger than the screen, then is moved back inside it: with the
// main frame's bottom at 599, a 300-high window on a screen ending at 799 would end at 899, so it
// moves up to span 500 to 799. The result pairs the outer top left with the inner size.
SidePlace passesPlace(const QRect& mainFrame, const QRect& mainClient, const QSize& size, const QRect& screen) {
  const QMargins frame(mainClient.left() - mainFrame.left(), mainClient.top() - mainFrame.top(),
                       mainFrame.right() - mainClient.right(), mainFrame.bottom() - mainClient.bottom());
  const QSize wanted = size.grownBy(frame);
  QRect place(mainFrame.left(), mainFrame.bottom() + 1, std::min(wanted.width(), screen.width()),
              std::min(wanted.height(), screen.height()));
  if (place.bottom() > screen.bottom()) place.moveBottom(screen.bottom());
  if (place.right() > screen.right()) place.moveRight(screen.right());
  if (place.left() < screen.left()) place.moveLeft(screen.left());
  if (place.top() < screen.top()) place.moveTop(screen.top());
  return {place.topLeft(), place.size().shrunkBy(frame)};
}

PassesView::PassesView(QWidget* owner) : QWidget(owner, Qt::Tool) {
  setObjectName(QStringLiteral("PassesView"));
  setWindowTitle(QStringLiteral("Passes"));
  table_ = new QTableWidget(0, static_cast<int>(passColumns().size()), this);
  table_->setObjectName(QStringLiteral("PassList"));
  table_->setHorizontalHeaderLabels(passColumns());
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("PassNote"));
  note_->setWordWrap(true);
  note_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addWidget(note_);
  QObject::connect(table_, &QTableWidget::cellClicked, this, [this](int row, int) { choose(row); });
  // Keys move the selection as a click does: the chart follows it. The current cell alone is no
  // choice: the list sets one of its own when it takes the focus, as the window opens.
  QObject::connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
    const QList<QTableWidgetSelectionRange> selected = table_->selectedRanges();
    // filling_ keeps the selection changes caused by setRowCount() from counting as a choice. The
    // chosen_ test stops the selectRow() inside choose() from choosing a second time.
    if (!filling_ && selected.size() == 1 && selected.front().topRow() != chosen_) choose(selected.front().topRow());
  });
  new EscapeCloses(this);
  resize(900, 240);
}

void PassesView::setPasses(std::vector<PassFigures> passes, std::uint64_t damageLeftOut) {
  // A list that did not shrink is taken as the same run read further, and its choice is kept: 3
  // passes then 4 keeps it, while 4 then 2 drops it.
  const bool sameRun = passes.size() >= passes_.size() && !passes_.empty();  // a run read on grows
  if (!sameRun) chosen_ = -1;
  passes_ = std::move(passes);
  filling_ = true;
  table_->setRowCount(static_cast<int>(passes_.size()));
  filling_ = false;
  for (int row = 0; row < static_cast<int>(passes_.size()); ++row) {
    const PassFigures& p = passes_[static_cast<std::size_t>(row)];
    const QStringList cells = passCells(p);
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
      // Items are reused on rows that stay, and created only for new cells, so a growing run does
      // not rebuild the table.
      auto* item = table_->item(row, column);
      if (item == nullptr) {
        item = new QTableWidgetItem;
        table_->setItem(row, column, item);
      }
      item->setText(cells[column]);
      // Figures line up at the right; times read from the left.
      item->setTextAlignment(column == 1 || column == 2 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    }
  }
  table_->resizeColumnsToContents();
  // As wide as its columns, within the screen, the first time it is filled.
  if (!isVisible()) {
    const int wanted = table_->horizontalHeader()->length() + table_->frameWidth() * 2 +
                       table_->verticalScrollBar()->sizeHint().width() + layout()->contentsMargins().left() +
                       layout()->contentsMargins().right();
    const int most = screen() ? screen()->availableGeometry().width() : wanted;
    resize(std::min(std::max(wanted, 400), most), height());
  }
  note_->setText(damageLeftOut == 0 ? QString()
                                    : QStringLiteral("%1 more damaged frames are counted in the run, not in a pass: "
                                                     "velmora4-decode --passes places every one")
                                          .arg(damageLeftOut));
  note_->setVisible(damageLeftOut != 0);
}

// The table as text: the header line, then one line per row, cells joined by '|', with a missing
// item as an empty cell.
QStringList PassesView::lines() const {
  QStringList lines{passColumns().join(QLatin1Char('|'))};
  for (int row = 0; row < table_->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < table_->columnCount(); ++column) {
      const QTableWidgetItem* item = table_->item(row, column);
      cells.push_back(item ? item->text() : QString());
    }
    lines.push_back(cells.join(QLatin1Char('|')));
  }
  return lines;
}

void PassesView::choose(int row) {
  // Rows outside the list are ignored. chosen_ is set before selectRow() so the selection handler
  // sees the row as already chosen.
  if (row < 0 || row >= static_cast<int>(passes_.size())) return;
  chosen_ = row;
  table_->selectRow(row);
  const PassFigures& p = passes_[static_cast<std::size_t>(row)];
  if (onChosen) onChosen(p.firstRecord, p.lastRecord);
}

}  // namespace velmora4
