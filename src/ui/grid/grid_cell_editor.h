// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>

#include "ui/controls/edit_input.h"

namespace userdesk::ui {

class TDBGrid;

// The grid's in-place editor: a one-line edit over the current cell. Keys that belong to the
// grid (rows, Tab, Esc, Enter, F2, Insert, Ctrl+Delete) go to the grid before the edit sees
// them; a key that changes the text asks the grid for edit state first and is dropped when the
// row cannot be edited. Input stops at the field's size in whole characters.
class GridCellEditor : public QLineEdit {
  Q_OBJECT

 public:
  explicit GridCellEditor(TDBGrid& grid, QWidget* parent);

  // The most characters the text may hold; 0 for no limit.
  int maxCharacters() const { return maxCharacters_; }
  void setMaxCharacters(int count) { maxCharacters_ = count; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void handleKey(QKeyEvent* event);
  void handleInput(QInputMethodEvent* event);
  // Inserts text in place of the selection, as much of it as the limit leaves room for.
  void insertWithinLimit(const QString& text);
  int roomFor() const;

  TDBGrid& grid_;
  int maxCharacters_ = 0;
  CompositionWatch composition_;
};

// Whether a key would change the text of a one-line edit.
bool isTextChangingKey(const QKeyEvent* event);
// A character typed without Ctrl, Alt or Meta.
bool isPrintableKey(const QKeyEvent* event);

}  // namespace userdesk::ui
