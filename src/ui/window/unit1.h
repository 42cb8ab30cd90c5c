// SPDX-License-Identifier: MIT
#pragma once

#include "ui/window/form.h"

namespace userdesk::data {
class TADOConnection;
class TADOTable;
class TDataSource;
class TField;
}  // namespace userdesk::data

namespace userdesk::ui {

class TDBCheckBox;
class TDBEdit;
class TDBGrid;
class TDBNavigator;
class TDBRadioGroup;
class TGroupBox;
class TLabel;

// The main window. Everything it holds and does comes from its window definition, which the
// constructor loads; the members name its components.
class TForm1 : public TForm {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  TLabel* Label1 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label3 = nullptr;
  TDBGrid* DBGrid1 = nullptr;
  TDBNavigator* DBNavigator1 = nullptr;
  TDBEdit* DBEdit1 = nullptr;
  TDBEdit* DBEdit2 = nullptr;
  TDBEdit* DBEdit3 = nullptr;
  TDBRadioGroup* DBRadioGroup1 = nullptr;
  TGroupBox* GroupBox1 = nullptr;
  TDBCheckBox* DBCheckBox1 = nullptr;
  data::TADOConnection* ADOConnection1 = nullptr;
  data::TADOTable* ADOTable1 = nullptr;
  data::TField* ADOTable1id = nullptr;
  data::TField* ADOTable1number = nullptr;
  data::TField* ADOTable1name = nullptr;
  data::TField* ADOTable1password = nullptr;
  data::TField* ADOTable1languages = nullptr;
  data::TField* ADOTable1control = nullptr;
  data::TDataSource* DataSource1 = nullptr;
};

// The main window, set while it exists.
extern TForm1* Form1;

}  // namespace userdesk::ui
