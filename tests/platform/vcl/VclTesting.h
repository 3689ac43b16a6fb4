// Shared pieces of the visual class library's tests: the application object and a sample form
// with every standard control and every kind of property they publish.
#pragma once

#include <platform/rtl/ObjectText.h>
#include <platform/rtl/Stream.h>
#include <platform/vcl/ActnList.h>
#include <platform/vcl/ExtCtrls.h>
#include <platform/vcl/Forms.h>
#include <platform/vcl/StdCtrls.h>

#include <tests/support/TestSupport.h>

#include <QString>

#include <ostream>

namespace qzv::test {

// A designed form's class: its published methods are what event properties name.
class TSampleForm : public TForm {
    Q_OBJECT
public:
    explicit TSampleForm(TComponent* AOwner) : TForm(AOwner) {}

    Q_INVOKABLE void ButtonClick(QObject* Sender) { ++Clicks; LastSender = Sender; }
    Q_INVOKABLE void EditChange(QObject* Sender) { ++Changes; LastSender = Sender; }
    Q_INVOKABLE void EditKeyDown(QObject* Sender, quint16& Key, qzv::TShiftState Shift);
    Q_INVOKABLE void EditKeyPress(QObject* Sender, QChar& Key);
    Q_INVOKABLE void FormCloseQuery(QObject* Sender, bool& CanClose);
    Q_INVOKABLE void FormResize(QObject* Sender) { ++Resizes; LastSender = Sender; }

    int Clicks = 0;
    int Changes = 0;
    int Resizes = 0;
    QObject* LastSender = nullptr;
    quint16 LastKey = 0;
    bool AllowClose = true;
};

// Makes the Qt application (offscreen in tests) and registers the classes once.
void InitVclTests();

// Fills AForm with one of each control, nested in panels and group boxes, with non-default
// values of every kind: integers, Booleans, enumerations, sets, colours by name and by value,
// strings with quotes, line breaks and non-ASCII text, fonts, string lists, a reference to an
// action and events naming the form's methods.
void BuildSampleForm(TSampleForm& AForm);

QString ComponentToText(TComponent& AComponent);
QByteArray ComponentToBinary(TComponent& AComponent);
void LoadFromText(TComponent& AComponent, const QString& AText);
void LoadFromBinary(TComponent& AComponent, const QByteArray& ABytes);

} // namespace qzv::test
