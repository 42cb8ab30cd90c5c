// SPDX-License-Identifier: MIT
#include "ui/window/unit1.h"

#include "data/ado_connection.h"
#include "data/ado_table.h"
#include "data/data_source.h"
#include "data/field.h"
#include "ui/accessibility/state_description.h"
#include "ui/controls/db_check_box.h"
#include "ui/controls/db_edit.h"
#include "ui/controls/db_radio_group.h"
#include "ui/controls/group_box.h"
#include "ui/controls/group_button.h"
#include "ui/controls/label.h"
#include "ui/grid/db_grid.h"
#include "ui/navigator/db_navigator.h"
#include "ui/wait/read_progress.h"
#include "ui/wait/server_wait_line.h"
#include "ui/window/pane_keys.h"

namespace userdesk::ui {

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TForm(parent) {
  loadDefinition(QStringLiteral("TForm1"));
  bindComponent(Label1, "Label1");
  bindComponent(Label2, "Label2");
  bindComponent(Label3, "Label3");
  bindComponent(DBGrid1, "DBGrid1");
  bindComponent(DBNavigator1, "DBNavigator1");
  bindComponent(DBEdit1, "DBEdit1");
  bindComponent(DBEdit2, "DBEdit2");
  bindComponent(DBEdit3, "DBEdit3");
  bindComponent(DBRadioGroup1, "DBRadioGroup1");
  bindComponent(GroupBox1, "GroupBox1");
  bindComponent(DBCheckBox1, "DBCheckBox1");
  bindComponent(ADOConnection1, "ADOConnection1");
  bindComponent(ADOTable1, "ADOTable1");
  bindComponent(ADOTable1id, "ADOTable1id");
  bindComponent(ADOTable1number, "ADOTable1number");
  bindComponent(ADOTable1name, "ADOTable1name");
  bindComponent(ADOTable1password, "ADOTable1password");
  bindComponent(ADOTable1languages, "ADOTable1languages");
  bindComponent(ADOTable1control, "ADOTable1control");
  bindComponent(DataSource1, "DataSource1");
  // Not part of the window's definition: a line across the bottom of the window, shown only while
  // a long read runs (the grid is too narrow for it).
  if (ADOTable1) new ReadProgress(ADOTable1, this);
  // The waits on the server show on a line in the same place once the window shows.
  new ServerWaitLine(this);
  // Not part of it either: for the keyboard alone and for screen readers, F6 leaves the grid and
  // comes back to it, and the detail controls carry the dataset state as their description.
  if (DBGrid1 && clientArea()) installPaneKeys(this, clientArea(), DBGrid1);
  QList<QWidget*> described{DBEdit1, DBEdit2, DBEdit3, DBCheckBox1};
  if (DBRadioGroup1) {
    for (GroupButton* button : DBRadioGroup1->buttons()) described.append(button);
  }
  described.removeAll(nullptr);
  new StateDescription(DataSource1, described, this);
}

TForm1::~TForm1() = default;

}  // namespace userdesk::ui
