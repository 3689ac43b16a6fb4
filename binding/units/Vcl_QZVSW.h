// Wrapper units of the class library a running project's scripts use: Classes (components and
// string lists), Controls, Forms, StdCtrls, ExtCtrls and ActnList, with the event types their
// form files name. Written by hand in the shape of the generated units; each class wrapper takes
// its published properties from the class's own type information, so a property a control
// publishes reaches scripts, form files and the inspector together.
#pragma once

#include <binding/QZVSctWrapperBind.h>
#include <binding/QZVSctWrappers.h>

namespace qzv {

#define QZV_VCL_CLASS_WRAPPERS(X)                                                                  \
    X(TPersistent)                                                                                 \
    X(TComponent)                                                                                  \
    X(TStrings)                                                                                    \
    X(TStringList)                                                                                 \
    X(TControl)                                                                                    \
    X(TWinControl)                                                                                 \
    X(TCustomForm)                                                                                 \
    X(TForm)                                                                                       \
    X(TLabel)                                                                                      \
    X(TCustomEdit)                                                                                 \
    X(TEdit)                                                                                       \
    X(TMemo)                                                                                       \
    X(TButton)                                                                                     \
    X(TButtonControl)                                                                              \
    X(TCheckBox)                                                                                   \
    X(TRadioButton)                                                                                \
    X(TCustomListControl)                                                                          \
    X(TListBox)                                                                                    \
    X(TComboBox)                                                                                   \
    X(TGroupBox)                                                                                   \
    X(TRadioGroup)                                                                                 \
    X(TPanel)                                                                                      \
    X(TActionList)                                                                                 \
    X(TAction)

#define QZV_DECLARE_VCL_WRAPPER(T)                                                                 \
    struct T##_sw {                                                                                \
        static const TQZVClassWrapperClass& Class();                                               \
        static void DoInit(TQZVClassWrapperData& D);                                               \
    };
QZV_VCL_CLASS_WRAPPERS(QZV_DECLARE_VCL_WRAPPER)
#undef QZV_DECLARE_VCL_WRAPPER

// Registers the units, their class wrappers and the event types of their published events
// (TNotifyEvent, TCloseEvent, TCloseQueryEvent). Registering again does nothing.
void RegisterVclWrappers();

} // namespace qzv
