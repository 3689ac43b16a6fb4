// The class library's wrapper units: one class wrapper per exposed class, one unit wrapper per
// host unit, the event types registered by name.
#include "Vcl_QZVSW.h"

#include <binding/QZVSctSysWrappers.h>

#include <platform/rtl/StringList.h>
#include <platform/vcl/ActnList.h>
#include <platform/vcl/ExtCtrls.h>
#include <platform/vcl/Forms.h>
#include <platform/vcl/StdCtrls.h>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// TComponent.Create(AOwner) on the class the call came through (TButton.Create(Form) makes a
// button, not a component).
Variant componentCreate(void* AObj, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs, bool)
{
    if (AArgs.size() != 1)
        RaiseWrongArgCount(AItem.Name);
    auto* owner = TQZVTraitsOf<TComponent*>::FromVar(AArgs[0]);
    const auto* meta = static_cast<const QMetaObject*>(AObj);
    QObject* made = meta->newInstance(Q_ARG(qzv::TComponent*, owner));
    if (!made)
        made = ConstructObject(meta);
    return ObjectToVar(made);
}

} // namespace

QZV_CLASS_WRAPPER_CLASS(TPersistent_sw, TPersistent, TObject_sw, u"TPersistent")
void TPersistent_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TComponent_sw, TComponent, TPersistent_sw, u"TComponent")
void TComponent_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
    D.AddConstructor(u"Create"_s, &componentCreate, 1);
    AddProperty<&TComponent::Owner>(D, u"Owner"_s);
    AddProperty<&TComponent::ComponentCount>(D, u"ComponentCount"_s);
    AddProperty<&TComponent::Components>(D, u"Components"_s);
}

QZV_CLASS_WRAPPER_CLASS(TStrings_sw, TStrings, TPersistent_sw, u"TStrings")
void TStrings_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
    AddProperty<&TStrings::Count>(D, u"Count"_s);
    AddProperty<&TStrings::Get, &TStrings::Put>(D, u"Strings"_s, true);
    AddProperty<&TStrings::Text, &TStrings::SetText>(D, u"Text"_s);
    AddProperty<&TStrings::CommaText, &TStrings::SetCommaText>(D, u"CommaText"_s);
    AddProperty<&TStrings::Values, &TStrings::SetValue>(D, u"Values"_s);
    AddProperty<&TStrings::Names>(D, u"Names"_s);
    AddMethod<&TStrings::Add>(D, u"Add"_s);
    AddMethod<&TStrings::Append>(D, u"Append"_s);
    AddMethod<&TStrings::Insert>(D, u"Insert"_s);
    AddMethod<&TStrings::Delete>(D, u"Delete"_s);
    AddMethod<&TStrings::Clear>(D, u"Clear"_s);
    AddMethod<&TStrings::IndexOf>(D, u"IndexOf"_s);
    AddMethod<&TStrings::Exchange>(D, u"Exchange"_s);
    AddMethod<&TStrings::Move>(D, u"Move"_s);
    AddMethod<&TStrings::BeginUpdate>(D, u"BeginUpdate"_s);
    AddMethod<&TStrings::EndUpdate>(D, u"EndUpdate"_s);
    AddMethod<&TStrings::LoadFromFile>(D, u"LoadFromFile"_s);
    AddMethod<&TStrings::SaveToFile>(D, u"SaveToFile"_s);
}

QZV_CLASS_WRAPPER_CLASS(TStringList_sw, TStringList, TStrings_sw, u"TStringList")
void TStringList_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
    AddProperty<&TStringList::Sorted, &TStringList::SetSorted>(D, u"Sorted"_s);
    AddMethod<&TStringList::Sort>(D, u"Sort"_s);
}

QZV_CLASS_WRAPPER_CLASS(TControl_sw, TControl, TComponent_sw, u"TControl")
void TControl_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
    AddProperty<&TControl::Parent, &TControl::SetParent>(D, u"Parent"_s);
    AddMethod<&TControl::SetBounds>(D, u"SetBounds"_s);
    AddMethod<&TControl::Show>(D, u"Show"_s);
    AddMethod<&TControl::Hide>(D, u"Hide"_s);
    AddMethod<&TControl::Click>(D, u"Click"_s);
}

QZV_CLASS_WRAPPER_CLASS(TWinControl_sw, TWinControl, TControl_sw, u"TWinControl")
void TWinControl_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
    AddProperty<&TWinControl::ControlCount>(D, u"ControlCount"_s);
    AddProperty<&TWinControl::Controls>(D, u"Controls"_s);
    AddProperty<&TWinControl::ClientWidth>(D, u"ClientWidth"_s);
    AddProperty<&TWinControl::ClientHeight>(D, u"ClientHeight"_s);
    AddProperty<&TWinControl::Focused>(D, u"Focused"_s);
    AddMethod<&TWinControl::SetFocus>(D, u"SetFocus"_s);
}

QZV_CLASS_WRAPPER_CLASS(TCustomForm_sw, TCustomForm, TWinControl_sw, u"TCustomForm")
void TCustomForm_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
    AddProperty<&TCustomForm::ModalResult, &TCustomForm::SetModalResult>(D, u"ModalResult"_s);
    AddMethod<&TCustomForm::Show>(D, u"Show"_s);
    AddMethod<&TCustomForm::Close>(D, u"Close"_s);
    AddMethod<&TCustomForm::ShowModal>(D, u"ShowModal"_s);
}

QZV_CLASS_WRAPPER_CLASS(TForm_sw, TForm, TCustomForm_sw, u"TForm")
void TForm_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TLabel_sw, TLabel, TControl_sw, u"TLabel")
void TLabel_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TCustomEdit_sw, TCustomEdit, TWinControl_sw, u"TCustomEdit")
void TCustomEdit_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TEdit_sw, TEdit, TCustomEdit_sw, u"TEdit")
void TEdit_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TMemo_sw, TMemo, TCustomEdit_sw, u"TMemo")
void TMemo_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TButton_sw, TButton, TWinControl_sw, u"TButton")
void TButton_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TButtonControl_sw, TButtonControl, TWinControl_sw, u"TButtonControl")
void TButtonControl_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TCheckBox_sw, TCheckBox, TButtonControl_sw, u"TCheckBox")
void TCheckBox_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TRadioButton_sw, TRadioButton, TButtonControl_sw, u"TRadioButton")
void TRadioButton_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TCustomListControl_sw, TCustomListControl, TWinControl_sw,
                        u"TCustomListControl")
void TCustomListControl_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TListBox_sw, TListBox, TCustomListControl_sw, u"TListBox")
void TListBox_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TComboBox_sw, TComboBox, TCustomListControl_sw, u"TComboBox")
void TComboBox_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TGroupBox_sw, TGroupBox, TWinControl_sw, u"TGroupBox")
void TGroupBox_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TRadioGroup_sw, TRadioGroup, TGroupBox_sw, u"TRadioGroup")
void TRadioGroup_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TPanel_sw, TPanel, TWinControl_sw, u"TPanel")
void TPanel_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
}

QZV_CLASS_WRAPPER_CLASS(TActionList_sw, TActionList, TComponent_sw, u"TActionList")
void TActionList_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
    AddProperty<&TActionList::ActionCount>(D, u"ActionCount"_s);
    AddProperty<&TActionList::Actions>(D, u"Actions"_s);
}

QZV_CLASS_WRAPPER_CLASS(TAction_sw, TAction, TComponent_sw, u"TAction")
void TAction_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
    AddMethod<&TAction::Execute>(D, u"Execute"_s);
}

namespace {

void classesInit(TQZVUnitWrapperData& D)
{
    D.AddType(TPersistent_sw::Class());
    D.AddType(TComponent_sw::Class());
    D.AddType(TStrings_sw::Class());
    D.AddType(TStringList_sw::Class());
}

void controlsInit(TQZVUnitWrapperData& D)
{
    D.AddType(TControl_sw::Class());
    D.AddType(TWinControl_sw::Class());
}

void formsInit(TQZVUnitWrapperData& D)
{
    D.AddType(TCustomForm_sw::Class());
    D.AddType(TForm_sw::Class());
}

void stdCtrlsInit(TQZVUnitWrapperData& D)
{
    D.AddType(TLabel_sw::Class());
    D.AddType(TCustomEdit_sw::Class());
    D.AddType(TEdit_sw::Class());
    D.AddType(TMemo_sw::Class());
    D.AddType(TButton_sw::Class());
    D.AddType(TButtonControl_sw::Class());
    D.AddType(TCheckBox_sw::Class());
    D.AddType(TRadioButton_sw::Class());
    D.AddType(TCustomListControl_sw::Class());
    D.AddType(TListBox_sw::Class());
    D.AddType(TComboBox_sw::Class());
    D.AddType(TGroupBox_sw::Class());
}

void extCtrlsInit(TQZVUnitWrapperData& D)
{
    D.AddType(TRadioGroup_sw::Class());
    D.AddType(TPanel_sw::Class());
}

void actnListInit(TQZVUnitWrapperData& D)
{
    D.AddType(TActionList_sw::Class());
    D.AddType(TAction_sw::Class());
}

const TQZVUnitWrapperClass& classesUnit()
{
    static const TQZVUnitWrapperClass info(u"Classes", &classesInit);
    return info;
}
const TQZVUnitWrapperClass& controlsUnit()
{
    static const TQZVUnitWrapperClass info(u"Controls", &controlsInit);
    return info;
}
const TQZVUnitWrapperClass& formsUnit()
{
    static const TQZVUnitWrapperClass info(u"Forms", &formsInit);
    return info;
}
const TQZVUnitWrapperClass& stdCtrlsUnit()
{
    static const TQZVUnitWrapperClass info(u"StdCtrls", &stdCtrlsInit);
    return info;
}
const TQZVUnitWrapperClass& extCtrlsUnit()
{
    static const TQZVUnitWrapperClass info(u"ExtCtrls", &extCtrlsInit);
    return info;
}
const TQZVUnitWrapperClass& actnListUnit()
{
    static const TQZVUnitWrapperClass info(u"ActnList", &actnListInit);
    return info;
}

} // namespace

void RegisterVclWrappers()
{
    // In the order the units build on each other, as the studio's registration lists them.
    RegisterUnitWrapper(classesUnit());
    RegisterUnitWrapper(controlsUnit());
    RegisterUnitWrapper(formsUnit());
    RegisterUnitWrapper(stdCtrlsUnit());
    RegisterUnitWrapper(extCtrlsUnit());
    RegisterUnitWrapper(actnListUnit());
#define QZV_REGISTER_VCL_WRAPPER(T) RegisterClassWrapper(T##_sw::Class());
    QZV_VCL_CLASS_WRAPPERS(QZV_REGISTER_VCL_WRAPPER)
#undef QZV_REGISTER_VCL_WRAPPER
    RegisterEventWrapper(TQZVEventWrapperT<TNotifyEvent>::Class());
    RegisterEventWrapper(TQZVEventWrapperT<TCloseEvent>::Class());
    RegisterEventWrapper(TQZVEventWrapperT<TCloseQueryEvent>::Class());
}

} // namespace qzv
