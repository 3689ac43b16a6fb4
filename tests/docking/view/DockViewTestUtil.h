// A dock site view in a window of known size, with panels whose clients are labels, and mouse
// helpers that drag the way a user does (press, move past the threshold, move, release).
#pragma once

#include <docking/view/QZVDckPanelFrame.h>
#include <docking/view/QZVDckSiteView.h>
#include <docking/view/QZVDckViewManager.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QRect& ARect, std::ostream* AOut)
{
    *AOut << "QRect(" << ARect.x() << ", " << ARect.y() << ", " << ARect.width() << ", "
          << ARect.height() << ")";
}

namespace qzv::test {

using namespace Qt::StringLiterals;

// One QApplication for the whole test program (widgets need it before anything else).
inline QApplication& app()
{
    static int argc = 1;
    static char name[] = "qzv_docking_view_test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = qApp ? qobject_cast<QApplication*>(qApp)
                                         : new QApplication(argc, argv);
    return *instance;
}

class DockViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        Manager = std::make_unique<TQZVDockViewManager>();
        Window = std::make_unique<QWidget>();
        Window->setGeometry(0, 0, 800, 600);
        View = new TQZVDockSiteView(*Manager, QStringLiteral("MainSite"), Window.get());
        View->setGeometry(0, 0, 800, 600);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    void TearDown() override
    {
        Window.reset();
        Manager.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TQZVDockSite& Site() { return *View->Site(); }

    TQZVDockPanel* Add(const QString& AName, TQZVDockClientKind AKind = dkTool)
    {
        auto* label = new QLabel(AName);
        label->setObjectName(AName + u"Client"_s);
        return Manager->AddPanel(*View, AName, AName, label, AKind);
    }
    TQZVDockPanelFrame* Frame(const TQZVDockPanel* APanel) { return Manager->FrameOf(APanel); }
    // The frame's rectangle in the main view's coordinates (hidden frames: empty).
    QRect Placed(const TQZVDockPanel* APanel)
    {
        TQZVDockPanelFrame* frame = Frame(APanel);
        if (!frame || !frame->isVisible())
            return {};
        return QRect(View->mapFromGlobal(frame->mapToGlobal(QPoint(0, 0))), frame->size());
    }

    // Drags APanel by its caption (or, for documents, by its tab) to AGlobal and drops it.
    void DragPanel(TQZVDockPanel* APanel, const QPoint& AGlobal, bool ADrop = true)
    {
        TQZVDockPanelFrame* frame = Frame(APanel);
        ASSERT_TRUE(frame && frame->isVisible());
        const QPoint start = frame->CaptionRect().topLeft() + QPoint(8, 6);
        QTest::mousePress(frame, Qt::LeftButton, {}, start);
        QTest::mouseMove(frame, start + QPoint(12, 12));
        QTest::mouseMove(frame, frame->mapFromGlobal(AGlobal));
        if (ADrop)
            QTest::mouseRelease(frame, Qt::LeftButton, {}, frame->mapFromGlobal(AGlobal));
    }

    std::unique_ptr<TQZVDockViewManager> Manager;
    std::unique_ptr<QWidget> Window;
    TQZVDockSiteView* View = nullptr;
};

// How much two rectangles agree: intersection over union, 0..1.
inline double overlap(const QRect& A, const QRect& B)
{
    const QRect i = A.intersected(B);
    const double in = double(i.width()) * i.height();
    const double un = double(A.width()) * A.height() + double(B.width()) * B.height() - in;
    return un > 0 ? in / un : 0;
}

} // namespace qzv::test
