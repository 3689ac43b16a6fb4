// The questions the studio asks the user, behind one class so that tests answer them without
// modal boxes. The base class asks with Qt's standard dialogs.
#pragma once

#include <dialects/vb/QZVSctVbIntrinsics.h>

#include <QString>

class QWidget;

namespace qzv {

class StudioDialogs {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~StudioDialogs();
    // Yes, No or Cancel.
    virtual Answer askYesNoCancel(QWidget* AParent, const QString& ATitle, const QString& AText);
    // Yes or Cancel (true for Yes).
    virtual bool confirm(QWidget* AParent, const QString& ATitle, const QString& AText);
    // A file to open; empty when cancelled.
    virtual QString openFileName(QWidget* AParent, const QString& ATitle, const QString& AFilter);
    // A file to save to, preset with APath; empty when cancelled.
    virtual QString saveFileName(QWidget* AParent, const QString& ATitle, const QString& APath,
                                 const QString& AFilter);
    // A line of text; false when cancelled.
    virtual bool inputText(QWidget* AParent, const QString& ATitle, const QString& APrompt,
                           QString& AValue);
    virtual void showError(QWidget* AParent, const QString& ATitle, const QString& AText);
    // A running script's messages (Pascal ShowMessage, VB MsgBox); messageBox answers with the
    // VB button code (vbrOK ...).
    virtual void showMessage(QWidget* AParent, const QString& ATitle, const QString& AText);
    virtual int messageBox(QWidget* AParent, const QString& ATitle, const QString& AText,
                           TQZVVbMsgButtons AButtons, TQZVVbMsgIcon AIcon);
};

} // namespace qzv
