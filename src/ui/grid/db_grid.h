// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QHash>
#include <QList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <utility>

#include "data/text_codec.h"
#include "ui/window/loadable.h"

class QLineEdit;

namespace userdesk::data {
class TDataSource;
class TADOTable;
class TField;
}  // namespace userdesk::data

namespace userdesk::ui {

class GridCellEditor;

// One column of a data grid: the field it shows and its width in pixels.
struct GridColumn {
  QString fieldName;
  int width = 64;
  bool visible = true;
  bool expanded = false;
};

// A grid of the rows of a data source's table: a title row with the fields' display labels, an
// indicator column marking the current row, and one line per row, as many as fit. The table
// holds exactly the rows the grid shows, so a key, a click or a scroll costs the same on any
// size of table. Tab and Shift+Tab move between cells and never take the focus out of the grid.
class TDBGrid : public QAbstractScrollArea, public Loadable {
  Q_OBJECT
  Q_PROPERTY(data::TDataSource* DataSource READ dataSource WRITE setDataSource)
  Q_PROPERTY(QFont TitleFont READ titleFont WRITE setTitleFont)
  Q_PROPERTY(QVariantList Columns READ columnsDefinition WRITE setColumnsDefinition)

 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  ~TDBGrid() override;

  data::TDataSource* dataSource() const;
  void setDataSource(data::TDataSource* source);
  QFont titleFont() const { return titleFont_; }
  void setTitleFont(const QFont& font);
  // The columns as a window definition lists them: maps of FieldName, Width, Visible, Expanded.
  QVariantList columnsDefinition() const;
  void setColumnsDefinition(const QVariantList& columns);

  const QList<GridColumn>& columns() const { return columns_; }
  // The field a column shows; nullptr without a table or such a field.
  data::TField* columnField(int column) const;
  // The column title: the field's display label, or its name.
  QString columnTitle(int column) const;
  int currentColumn() const { return currentColumn_; }
  // The line that shows the current row, counted from the top; -1 when there is none.
  int currentLine() const;
  // The in-place editor over the current cell; hidden while the user is not editing the cell.
  QLineEdit* editor() const;
  bool isEditorShown() const;
  // The cell's text was changed in the editor and is not yet written into its field.
  bool isCellModified() const;

  // Pixel heights of one data row and of the title row, grid line not included.
  int rowHeight() const;
  int titleHeight() const;
  // The whole data rows that fit.
  int visibleRowCount() const;
  // Where a cell, an indicator cell (column -1) or a title is drawn, in viewport coordinates.
  // line counts the data rows shown from the top.
  QRect cellRect(int line, int column) const;
  QRect titleRect(int column) const;

  // While the editor is shown, the editor's answers; otherwise the current cell's.
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  void scaleContents(int multiplier, int divisor) override;
  void loaded() override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class GridCellEditor;
  friend class AccessibleGrid;
  friend class GridCell;
  class Link;
  class CellValue;
  // What lies under a point of the viewport. A title's right edge is where it is resized.
  struct Hit {
    enum class Area { None, Corner, Title, TitleEdge, Indicator, Cell } area = Area::None;
    int line = -1;
    int column = -1;
  };
  enum class TitleDrag { None, Pending, Resize, Move };

  data::TADOTable* table() const;
  // The table while it is open; nullptr otherwise.
  data::TADOTable* openTable() const;
  void layoutChanged();
  void updateScrollBars();
  int contentWidth() const;
  int columnLeft(int column) const;
  int lineTop(int line) const;
  Hit hitTest(const QPoint& position) const;

  // --- keys and the rules they run (db_grid_keys.cpp) ---
  void handleKey(QKeyEvent* event);
  void handleControlKey(int key);
  void upRule();
  void downRule();
  void tabRule(bool forward);
  void escRule();
  void deleteCurrentRow();
  // The dataset state is insert and nothing was set in the new row.
  bool isUntouchedNewRow() const;
  bool isTabStop(int column) const;
  void selectColumn(int column);
  int firstVisibleColumn() const;
  int lastVisibleColumn() const;
  int neighbourColumn(int column, bool forward) const;

  // --- the in-place editor and the pending cell text ---
  enum class EditorSelection { All, CaretAtEnd };
  enum class EditorFocus { Take, LeaveWithGrid };
  void showEditor(EditorSelection selection, EditorFocus focus = EditorFocus::Take);
  void hideEditor();
  void placeEditor();
  // The keys the grid takes from the editor; true when it took this one.
  bool editorKey(QKeyEvent* event);
  // Composed input that reaches the grid goes on in the cell's editor (db_grid_input.cpp).
  void handleInput(QInputMethodEvent* event);
  // Tells the input method that what the grid answers to its queries may have changed.
  void updateInputMethod();
  // Before a key changes the cell's text: asks for edit state and marks the cell modified.
  // False when the row cannot be edited, and the key must do nothing.
  bool requestCellEdit();
  // Writes the pending cell text into its field when it was changed.
  void writePendingText();
  // After the table's rows or current row changed: the editor closes when its row is gone.
  void followTable();
  bool ownsFocus() const;
  void focusLeaving();

  // --- mouse, titles, scroll bar and wheel (db_grid_mouse.cpp) ---
  void pressMouse(const QMouseEvent* event);
  bool takeFocusForMouse();
  void pressCell(const Hit& hit, Qt::MouseButton button);
  void finishTitleDrag(const QPoint& position);
  void scrollBarAction(int action);
  void scrollBarReleased();
  // Runs a move started by the scroll bar or the wheel; a failure is reported after the event.
  void moveFromScrolling(const std::function<void(data::TADOTable&)>& move);
  void syncScrollBar();

  // --- painting (db_grid_paint.cpp) ---
  void paintTitles(QPainter& painter);
  void paintRows(QPainter& painter);
  void paintIndicator(QPainter& painter, const QRect& cell, bool current);
  void paintCellText(QPainter& painter, const QRect& cell, const QFont& font, const QString& text,
                     Qt::Alignment alignment);
  // The text a cell of a row of the table's window shows, converted once and kept until the rows
  // or the layout change: a paint (the caret's focus, a window passing over) converts nothing.
  const QString& cellText(int row, const data::TField& field);
  void forgetCellTexts() { cellTexts_.clear(); }

  std::unique_ptr<Link> link_;
  std::unique_ptr<CellValue> cell_;
  GridCellEditor* editor_ = nullptr;
  // Which row the editor was opened on: its record number, place and the window's first row.
  struct RowPlace {
    int recNo = -1;
    int row = -1;
    int firstRow = -1;
    bool operator==(const RowPlace&) const = default;
  };
  RowPlace rowPlace() const;
  RowPlace editorRow_;
  bool requestingEdit_ = false;
  QFont titleFont_;
  QList<GridColumn> columns_;
  int currentColumn_ = 0;
  // The display texts of the rows in view, by row of the table's window and field.
  QHash<std::pair<int, const data::TField*>, QString> cellTexts_;

  TitleDrag titleDrag_ = TitleDrag::None;
  int dragColumn_ = -1;
  int dragStartX_ = 0;
  int dragStartWidth_ = 0;
  int wheelRemainder_ = 0;
};

}  // namespace userdesk::ui
