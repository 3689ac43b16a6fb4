// Message and input boxes: captions, buttons and answers, driven from inside their loops.
#include "VclTesting.h"

#include <platform/vcl/Dialogs.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <bit>
#include <functional>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// Runs AAnswer on the next modal box once it is up, as the user would answer it.
template <class T> void answerNextBox(std::function<void(T*)> AAnswer)
{
    // Call this before opening the box: a zero timer waits for an event loop, and the next one to
    // run is the box's own. AAnswer is copied into the lambda because the timer fires after this
    // function has returned.
    QTimer::singleShot(0, qApp, [AAnswer] {
        auto* box = qobject_cast<T*>(QApplication::activeModalWidget());
        // A failed check returns from the lambda alone, so AAnswer is not handed a null box.
        ASSERT_NE(box, nullptr);
        AAnswer(box);
    });
}

TEST(DialogsTest, MessageDlgReturnsTheButtonPressed)
{
    InitVclTests();
    const struct {
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
        QMessageBox::StandardButton Press;
        int Expected;
        const char16_t* Caption;
    } rows[] = {
        {mtConfirmation, mbYesNoCancel, QMessageBox::No, mrNo, u"Confirm"},
        {mtWarning, mbOKCancel, QMessageBox::Ok, mrOk, u"Warning"},
        {mtError, mbAbortRetryIgnore, QMessageBox::Retry, mrRetry, u"Error"},
        {mtInformation, {}, QMessageBox::Ok, mrOk, u"Information"}, // no buttons: OK
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.Caption).toStdString());
        QString caption;
        int buttons = 0;
        answerNextBox<QMessageBox>([&](QMessageBox* ABox) {
            caption = ABox->windowTitle();
            buttons = int(ABox->buttons().size());
            // button() gives null for a button the box lacks, so Press has to be among the row's
            // Buttons, or Ok where that set is empty.
            ABox->button(row.Press)->click();
        });
        EXPECT_EQ(MessageDlg(u"Save changes?"_s, row.Type, row.Buttons), row.Expected);
        EXPECT_EQ(caption, QString::fromUtf16(row.Caption));
        // Each flag is one bit, so the bit count of the set is the number of buttons expected; the
        // empty set counts 0 but still shows one.
        EXPECT_EQ(buttons, row.Buttons ? std::popcount(unsigned(row.Buttons)) : 1);
    }
    // The set offers Yes and No without Cancel, yet closing the box must answer mrCancel.
    answerNextBox<QMessageBox>([](QMessageBox* ABox) { ABox->reject(); });
    EXPECT_EQ(MessageDlg(u"Closed"_s, mtConfirmation, mbYesNo), mrCancel) << "closed without a button";
}

TEST(DialogsTest, InputQueryChangesTheValueOnlyWhenAccepted)
{
    InitVclTests();
    QString value = u"old"_s;
    QString prompt;
    answerNextBox<QInputDialog>([&](QInputDialog* ABox) {
        prompt = ABox->labelText();
        EXPECT_EQ(ABox->textValue(), u"old"_s);
        ABox->setTextValue(u"new"_s);
        ABox->accept();
    });
    EXPECT_TRUE(InputQuery(u"Rename"_s, u"Name:"_s, value));
    EXPECT_EQ(value, u"new"_s);
    EXPECT_EQ(prompt, u"Name:"_s);

    // Typing before the reject makes the two outcomes differ: text taken from the cancelled box
    // would come back as "typed".
    answerNextBox<QInputDialog>([](QInputDialog* ABox) {
        ABox->setTextValue(u"typed"_s);
        ABox->reject();
    });
    EXPECT_EQ(InputBox(u"Rename"_s, u"Name:"_s, u"default"_s), u"default"_s);

    QString shown;
    answerNextBox<QMessageBox>([&](QMessageBox* ABox) {
        shown = ABox->text();
        ABox->accept();
    });
    ShowMessage(u"Done."_s);
    EXPECT_EQ(shown, u"Done."_s);
}

} // namespace
} // namespace qzv::test
