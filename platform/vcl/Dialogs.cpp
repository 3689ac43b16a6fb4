// Message and input boxes on Qt dialogs.
#include "Dialogs.h"

#include "Forms.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Shows modal message and input boxes and turns the user's answer into plain values. MessageDlg
// walks the button table, adds a Qt button for each flag in the caller's set and stores the
// table's modal result on the button itself, to be read back after the box closes. InputBox is a
// thin layer over InputQuery. Boxes take the active window as parent and block until answered, so
// a QApplication must exist first.
struct ButtonRow {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Standard;
    int Result;
};

// grep ORDER MSGDLG-BUTTONS: the platform's button order in the box.
constexpr ButtonRow buttonRows[] = {
    {TMsgDlgBtn::mbYes, QMessageBox::Yes, mrYes},
    {TMsgDlgBtn::mbNo, QMessageBox::No, mrNo},
    {TMsgDlgBtn::mbOK, QMessageBox::Ok, mrOk},
    {TMsgDlgBtn::mbCancel, QMessageBox::Cancel, mrCancel},
    {TMsgDlgBtn::mbAbort, QMessageBox::Abort, mrAbort},
    {TMsgDlgBtn::mbRetry, QMessageBox::Retry, mrRetry},
    {TMsgDlgBtn::mbIgnore, QMessageBox::Ignore, mrIgnore},
    {TMsgDlgBtn::mbAll, QMessageBox::YesToAll, mrAll},
    {TMsgDlgBtn::mbNoToAll, QMessageBox::NoToAll, mrNoToAll},
    {TMsgDlgBtn::mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {TMsgDlgBtn::mbHelp, QMessageBox::Help, mrHelp},
    {TMsgDlgBtn::mbClose, QMessageBox::Close, mrClose},
};

QString applicationTitle()
{
    const QString title = Application().Title();
    return title.isEmpty() ? QApplication::applicationName() : title;
}

} // namespace

QString MsgDlgCaption(TMsgDlgType AType)
{
    switch (AType) {
    case mtWarning: return u"Warning"_s;
    case mtError: return u"Error"_s;
    case mtInformation: return u"Information"_s;
    case mtConfirmation: return u"Confirm"_s;
    default: return applicationTitle();
    }
}

void ShowMessage(const QString& AMessage)
{
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(), AMessage, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

int MessageDlg(const QString& AMessage, TMsgDlgType AType, TMsgDlgButtons AButtons, int)
{
    // Indexed by TMsgDlgType, so the entries must keep the enum's order: mtWarning (0) picks
    // Warning and mtCustom (4) picks NoIcon.
    static constexpr QMessageBox::Icon icons[] = {QMessageBox::Warning, QMessageBox::Critical,
                                                  QMessageBox::Information, QMessageBox::Question,
                                                  QMessageBox::NoIcon};
    QMessageBox box(icons[AType], MsgDlgCaption(AType), AMessage, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // An empty set still gets one button, OK, and so a default button.
    if (!AButtons)
        AButtons = TMsgDlgBtn::mbOK;
    int defaultResult = mrNone;
    for (const ButtonRow& row : buttonRows) {
        if (!AButtons.testFlag(row.Button))
            continue;
        QPushButton* button = box.addButton(row.Standard);
        button->setProperty("qzvModalResult", row.Result);
        // The first table row found in the set becomes the default, whatever order the caller
        // named the flags in: mbYesNoCancel gives Yes, mbAbortRetryIgnore gives Abort.
        if (defaultResult == mrNone) {
            box.setDefaultButton(button);
            defaultResult = row.Result;
        }
    }
    box.exec();
    if (QAbstractButton* clicked = box.clickedButton())
        return clicked->property("qzvModalResult").toInt();
    return mrCancel;
}

QString InputBox(const QString& ACaption, const QString& APrompt, const QString& ADefault)
{
    // InputQuery writes to its argument, so it gets a copy of the constant default.
    QString value = ADefault;
    return InputQuery(ACaption, APrompt, value) ? value : ADefault;
}

bool InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(ACaption);
    dialog.setLabelText(APrompt);
    dialog.setTextValue(AValue);
    // AValue is left untouched on cancel; callers may rely on that.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    AValue = dialog.textValue();
    return true;
}

} // namespace qzv
