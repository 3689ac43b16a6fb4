// The studio's questions asked with Qt's standard dialogs.
#include "QZVStdDialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace qzv {

// Turns each question into one blocking Qt dialog and its result into a plain value. The methods
// share no state and need no order of calls; each returns when the user has closed its dialog. A
// dismissed yes/no question counts as Cancel, a dismissed file dialog gives an empty name and a
// dismissed text prompt gives false.
StudioDialogs::~StudioDialogs() = default;

StudioDialogs::Answer StudioDialogs::askYesNoCancel(QWidget* AParent, const QString& ATitle,
                                                    const QString& AText)
{
    switch (QMessageBox::question(AParent, ATitle, AText,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                  QMessageBox::Yes)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Takes the Cancel button as well as Escape and the window's close button, which Qt reports as
    // Cancel.
    default:
        return Answer::Cancel;
    }
}

bool StudioDialogs::confirm(QWidget* AParent, const QString& ATitle, const QString& AText)
{
    return QMessageBox::question(AParent, ATitle, AText, QMessageBox::Yes | QMessageBox::Cancel,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

QString StudioDialogs::openFileName(QWidget* AParent, const QString& ATitle, const QString& AFilter)
{
    // The empty folder argument makes Qt start in the current working directory.
    return QFileDialog::getOpenFileName(AParent, ATitle, {}, AFilter);
}

QString StudioDialogs::saveFileName(QWidget* AParent, const QString& ATitle, const QString& APath,
                                    const QString& AFilter)
{
    // With no options passed, the dialog itself asks before an existing file is chosen, so the
    // returned name already has the user's consent to overwrite.
    return QFileDialog::getSaveFileName(AParent, ATitle, APath, AFilter);
}

bool StudioDialogs::inputText(QWidget* AParent, const QString& ATitle, const QString& APrompt,
                              QString& AValue)
{
    bool ok = false;
    // AValue is both the preset text and the result. It is written only on OK, so Cancel keeps the
    // caller's text, while OK on an emptied field returns true with an empty string.
    const QString text = QInputDialog::getText(AParent, ATitle, APrompt, QLineEdit::Normal, AValue, &ok);
    if (ok)
        AValue = text;
    return ok;
}

void StudioDialogs::showError(QWidget* AParent, const QString& ATitle, const QString& AText)
{
    QMessageBox::critical(AParent, ATitle, AText);
}

void StudioDialogs::showMessage(QWidget* AParent, const QString& ATitle, const QString& AText)
{
    QMessageBox::information(AParent, ATitle, AText);
}

int StudioDialogs::messageBox(QWidget* AParent, const QString& ATitle, const QString& AText,
                              TQZVVbMsgButtons AButtons, TQZVVbMsgIcon AIcon)
{
    // Buttons and answers by the script's codes; ORDER of TQZVVbMsgButtons.
    static constexpr struct {
        QMessageBox::StandardButtons Buttons;
    } sets[] = {
        {QMessageBox::Ok},
        {QMessageBox::Ok | QMessageBox::Cancel},
        {QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
        {QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        {QMessageBox::Yes | QMessageBox::No},
        {QMessageBox::Retry | QMessageBox::Cancel},
    };
    static constexpr QMessageBox::Icon icons[] = {QMessageBox::Critical, QMessageBox::Question,
                                                  QMessageBox::Warning, QMessageBox::Information};
    // Both enums serve directly as array indexes, so AIcon must lie in 0 to 3 and AButtons in 0 to
    // 5, and the tables must keep the order of the enums. For example, button value 4 shows Yes
    // and No.
    QMessageBox box(icons[int(AIcon)], ATitle, AText, sets[int(AButtons)].Buttons, AParent);
    // Escape or closing the window is reported as the box's escape button: Cancel where there is
    // one, and Ok when it is the sole button.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return vbrOK;
    case QMessageBox::Cancel:
        return vbrCancel;
    case QMessageBox::Abort:
        return vbrAbort;
    case QMessageBox::Retry:
        return vbrRetry;
    case QMessageBox::Ignore:
        return vbrIgnore;
    case QMessageBox::Yes:
        return vbrYes;
    case QMessageBox::No:
        return vbrNo;
    default:
        return vbrNone;
    }
}

} // namespace qzv
