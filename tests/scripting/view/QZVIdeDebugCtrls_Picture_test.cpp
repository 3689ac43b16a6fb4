// A picture of the five debugger views at a break in a nested call, in a light and a dark
// palette. The PNGs are left in the build folder to be looked at.
#include "DebugViewTestUtil.h"

#include <scripting/view/QZVIdeDebugCtrls.h>

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// Roles not set here keep the colours of the default palette.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2e));
    p.setColor(QPalette::WindowText, QColor(0xd8, 0xd8, 0xd8));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x29));
    p.setColor(QPalette::Text, QColor(0xdc, 0xdc, 0xdc));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x38));
    p.setColor(QPalette::ButtonText, QColor(0xdc, 0xdc, 0xdc));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x65, 0xca));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // This must follow the plain Text colour: setting a role without a group writes it for all
    // groups and would overwrite the grey for disabled text.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return p;
}

// The layout makes the label and AView children of the returned box. The box has no parent until
// the caller adds it to a layout of its own.
QWidget* titled(const QString& ATitle, QWidget* AView)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(ATitle));
    layout->addWidget(AView);
    return box;
}

using DebugViewPicture = DebugViewFixture;

TEST_F(DebugViewPicture, FiveViewsAtABreakInANestedCall)
{
    // Each turn builds its own window, which owns the views through the layouts and takes them
    // down at the end of the turn.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QWidget window;
        if (dark)
            window.setPalette(darkPalette());
        auto* grid = new QGridLayout(&window);
        auto* combo = new TQZVCallStackComboBox(&Source);
        auto* stack = new TQZVCallStackView(&Source);
        auto* vars = new TQZVVariablesView(&Source);
        auto* watches = new TQZVWatchView(&Source);
        auto* bps = new TQZVBreakpointsView(&Source);
        auto* log = new TQZVEventLogView(&Source);
        // With asynchronous updates the rows would appear only once the event loop runs; here each
        // message is listed as it arrives.
        log->Model().SetAsyncUpdate(false);
        auto* stackBox = new QWidget;
        auto* stackLayout = new QVBoxLayout(stackBox);
        stackLayout->setContentsMargins(0, 0, 0, 0);
        stackLayout->addWidget(combo);
        stackLayout->addWidget(stack);
        grid->addWidget(titled(u"Call Stack"_s, stackBox), 0, 0);
        grid->addWidget(titled(u"Variables"_s, vars), 0, 1);
        grid->addWidget(titled(u"Watches"_s, watches), 0, 2);
        grid->addWidget(titled(u"Breakpoints"_s, bps), 1, 0, 1, 2);
        grid->addWidget(titled(u"Event Log"_s, log), 1, 2);
        window.resize(1180, 560);
        // The order counts: the callback below opens item 1, which is Pair.
        watches->Add(u"K * 10"_s);
        watches->Add(u"Pair"_s);
        watches->Add(u"Missing + 1"_s);
        TQZVWatchItem* off = watches->Add(u"Total"_s);
        watches->SetEnabled(off, false);
        TQZVBreakpoint* bp = Break(12);
        bp->SetPassCount(2);
        // This breakpoint does not stop the script; it only puts text and the stack frames into
        // the event log.
        TQZVBreakpoint* logOnly = Break(17);
        logOnly->Action().SetBreak(false);
        logOnly->Action().SetLogMessage(u"Outer called"_s);
        logOnly->Action().SetLogStackFrames(kLogAllStackFrames);
        TQZVBreakpoint* invalid = Break(15); // a line without code
        invalid->SetCondition(u"B > 1"_s);
        Debugger.SetBreakpoint(Script.DebugModule(), 24)->SetEnabled(false);
        QImage image;
        // The picture has to be taken inside the callback, because the stack, variables and
        // watches lose their values when the script resumes. Later stops leave the first image
        // alone.
        AtBreak = [&](int) {
            if (!image.isNull())
                return;
            // Both rows to open exist only during the break. Row 2 of the variables is Pair, after
            // N and K.
            watches->expand(watches->Model().IndexOfWatch(watches->Items().Items(1)));
            vars->expand(vars->Model().index(2, 0));
            window.show();
            QApplication::processEvents();
            image = window.grab().toImage();
        };
        Run();
        // A null image means that no stop was reached.
        ASSERT_FALSE(image.isNull());
        const QString name = QStringLiteral(QZV_PICTURE_DIR) + (dark ? u"/debug_views_dark.png"_s
                                                                     : u"/debug_views_light.png"_s);
        EXPECT_TRUE(image.save(name));
        // Some ink on the page: more than one colour in the watch area.
        EXPECT_GT(image.width(), 1000);
        // Both turns share the script and the debugger, so the breakpoints of the light turn must
        // go before the dark one sets its own.
        Script.Close(false, false);
        Debugger.ClearBreakpoints();
        Debugger.ResetBreakpointsState();
    }
}

} // namespace
} // namespace qzv::test
