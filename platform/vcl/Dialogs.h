// Message and input boxes: ShowMessage, MessageDlg, InputBox and InputQuery on Qt dialogs.
#pragma once

#include <QFlags>
#include <QString>

namespace qzv {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// A set of buttons; scoped like every set, so that a button cannot be tested against another
// set's flag (the mb prefix is also the mouse buttons').
enum class TMsgDlgBtn {
    mbYes = 0x1,
    mbNo = 0x2,
    mbOK = 0x4,
    mbCancel = 0x8,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    mbAll = 0x80,
    mbNoToAll = 0x100,
    mbYesToAll = 0x200,
    mbHelp = 0x400,
    mbClose = 0x800
};
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

inline constexpr TMsgDlgButtons mbYesNo = TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel =
    TMsgDlgBtn::mbYes | TMsgDlgBtn::mbNo | TMsgDlgBtn::mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = TMsgDlgBtn::mbOK | TMsgDlgBtn::mbCancel;
inline constexpr TMsgDlgButtons mbAbortRetryIgnore =
    TMsgDlgBtn::mbAbort | TMsgDlgBtn::mbRetry | TMsgDlgBtn::mbIgnore;

// The caption a message box of that type has: "Warning", "Error", "Information", "Confirm",
// or the application's title for mtCustom.
QString MsgDlgCaption(TMsgDlgType AType);

// A modal box with the text and an OK button, captioned with the application's title.
void ShowMessage(const QString& AMessage);
// A modal box with the type's icon and caption and the buttons; returns the modal result of
// the button pressed (mrOk, mrYes, ...), mrCancel when the box was closed otherwise.
int MessageDlg(const QString& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons,
               int AHelpContext = 0);
// Asks for one line of text; ADefault when cancelled.
QString InputBox(const QString& ACaption, const QString& APrompt, const QString& ADefault);
// Asks for one line of text starting from AValue; true and AValue changed when accepted.
bool InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue);

} // namespace qzv
