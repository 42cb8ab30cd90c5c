#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QList>
#include <QVariantList>

#include <memory>

#include "data/text_codec.h"
#include "ui/loadable.h"

namespace userdesk {
class TDataSource;
class TADOTable;
class TField;
}  // namespace userdesk

// One column of a data grid: the field it shows and its width in pixels.
struct TColumn {
  QString fieldName;
  int width = 64;
  bool visible = true;
  bool expanded = false;
};

// A grid of the rows of a data source's table: a title row with the fields' display labels, an
// indicator column marking the current row, and one line per row, as many as fit. The table
// holds exactly the rows the grid shows. Tab and Shift+Tab move between cells and never take
// the focus out of the grid.
class TDBGrid : public QAbstractScrollArea, public userdesk::ui::Loadable {
  Q_OBJECT
  Q_PROPERTY(userdesk::TDataSource* DataSource READ dataSource WRITE setDataSource)
  Q_PROPERTY(QFont TitleFont READ titleFont WRITE setTitleFont)
  Q_PROPERTY(QVariantList Columns READ columnsDefinition WRITE setColumnsDefinition)

 public:
  explicit TDBGrid(QWidget* parent = nullptr);
  ~TDBGrid() override;

  userdesk::TDataSource* dataSource() const;
  void setDataSource(userdesk::TDataSource* source);
  QFont titleFont() const { return titleFont_; }
  void setTitleFont(const QFont& font);
  // The columns as a window definition lists them: maps of FieldName, Width, Visible, Expanded.
  QVariantList columnsDefinition() const;
  void setColumnsDefinition(const QVariantList& columns);

  const QList<TColumn>& columns() const { return columns_; }
  // The field a column shows; nullptr without a table or such a field.
  userdesk::TField* columnField(int column) const;
  // The column title: the field's display label, or its name.
  QString columnTitle(int column) const;
  int currentColumn() const { return currentColumn_; }

  // Pixel heights of one data row and of the title row, grid line not included.
  int rowHeight() const;
  int titleHeight() const;
  // The whole data rows that fit.
  int visibleRowCount() const;

  void scaleContents(int multiplier, int divisor) override;
  void loaded() override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  class Link;

  userdesk::TADOTable* table() const;
  void layoutChanged();
  void updateScrollBars();
  void moveColumn(bool forward);
  void paintTitles(QPainter& painter);
  void paintRows(QPainter& painter);
  void paintIndicator(QPainter& painter, const QRect& cell, bool current);
  int contentWidth() const;

  std::unique_ptr<Link> link_;
  QFont titleFont_;
  QList<TColumn> columns_;
  int currentColumn_ = 0;
};
