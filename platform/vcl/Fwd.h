// Forward declarations of the visual class library: controls, forms, actions, application.
#pragma once

class QWidget;

namespace qzv {

class TControl;
class TWinControl;
class TCustomForm;
class TForm;
class TApplication;
class TLabel;
class TEdit;
class TMemo;
class TButton;
class TCheckBox;
class TRadioButton;
class TListBox;
class TComboBox;
class TGroupBox;
class TRadioGroup;
class TPanel;
class TActionList;
class TAction;

} // namespace qzv
