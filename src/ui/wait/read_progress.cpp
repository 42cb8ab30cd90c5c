// SPDX-License-Identifier: MIT
#include "ui/wait/read_progress.h"

#include <QApplication>

#include <algorithm>

#include "data/ado_table.h"
#include "ui/wait/input_gate.h"

namespace userdesk::ui {

using namespace data;

namespace {

int progressShowAfterMs = 500;

}  // namespace

ReadProgress::ReadProgress(TADOTable* table, QWidget* over) : QLabel(over), table_(table) {
  setObjectName(QStringLiteral("ReadProgress"));
  setAutoFillBackground(true);
  setMargin(2);
  setFrameShape(QFrame::Box);
  hide();
  connect(table, &TADOTable::readProgress, this, &ReadProgress::follow);
  over->installEventFilter(this);
  follow();  // a read may already run: the table opens while the window loads
}

void ReadProgress::setShowDelay(int milliseconds) {
  progressShowAfterMs = milliseconds;
}

QString ReadProgress::progressText(qint64 rows, qint64 estimate, bool waiting) {
  QString text = QStringLiteral("Reading rows: ") + QString::number(rows);
  if (estimate > 0) {
    const qint64 percent = std::min<qint64>(99, rows * 100 / estimate);
    text += QStringLiteral(" of about ") + QString::number(estimate) + QStringLiteral(" (") +
            QString::number(percent) + QStringLiteral("%)");
  }
  if (waiting) text += QStringLiteral(" - Esc cancels");
  return text;
}

void ReadProgress::follow() {
  if (table_ && table_->isActive() && table_->isReadInterrupted()) {
    // The table shows fewer rows than it has: the line says so until they are read.
    counting_ = false;
    setText(stoppedText(table_->recordCount()));
    if (!isVisible()) {
      show();
      raise();
    }
    place();
    return;
  }
  if (!table_ || !table_->isReading()) {
    counting_ = false;
    hide();
    return;
  }
  if (!counting_) {
    counting_ = true;
    clock_.start();
  }
  if (clock_.elapsed() < progressShowAfterMs) return;
  setText(
      progressText(table_->recordCount(), table_->estimatedRowCount(), table_->isWaitingForRows()));
  if (!isVisible()) {
    show();
    raise();
  }
  place();
}

QString ReadProgress::stoppedText(qint64 rows) {
  return QStringLiteral("Reading rows stopped after ") + QString::number(rows) +
         QStringLiteral("; the rest is read when needed, or by Refresh");
}

void ReadProgress::place() {
  const QWidget* over = parentWidget();
  const int height = sizeHint().height();
  setGeometry(0, over->height() - height, over->width(), height);
}

bool ReadProgress::eventFilter(QObject* watched, QEvent* event) {
  // Only the window's size matters here: the read in the background is no wait, so no key
  // stops it, and Esc keeps its meaning in every control meanwhile.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QLabel::eventFilter(watched, event);
}

bool waitForRowsWithEvents(TADOTable&) {
  InputGate gate;
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return !gate.escapePressed();
}

}  // namespace userdesk::ui
