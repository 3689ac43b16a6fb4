// qzv-dock-demo: a window with a dock site and a few panels, to try docking by hand.
// Usage: qzv-dock-demo [--dark] [layout-file]  (the layout is saved there on exit)
#include "QZVDckSiteView.h"
#include "QZVDckViewManager.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStyleFactory>

using namespace qzv;

// Builds the default arrangement first and lets a saved layout replace it, so every panel already
// exists when the layout file refers to it. The layout is written back after the event loop has
// ended.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // Removing the switch wherever it stands leaves the layout file as the first remaining
    // argument, so "--dark a.xml" and "a.xml --dark" mean the same.
    if (args.removeAll(QStringLiteral("--dark")) > 0) {
        // Fusion draws from the palette, whereas native styles may ignore much of it.
        app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(45, 45, 48));
        dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
        dark.setColor(QPalette::Base, QColor(30, 30, 30));
        dark.setColor(QPalette::Text, QColor(220, 220, 220));
        dark.setColor(QPalette::Button, QColor(45, 45, 48));
        dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
        dark.setColor(QPalette::Highlight, QColor(0, 122, 204));
        dark.setColor(QPalette::HighlightedText, Qt::white);
        app.setPalette(dark);
    }
    // Empty when no argument is left, which turns off both loading and saving below.
    const QString layoutFile = args.value(0);

    // Declared before the window so that it is destroyed after it: the site view is built on a
    // reference to the manager and is deleted with the window.
    TQZVDockViewManager manager;
    QMainWindow window;
    auto* site = new TQZVDockSiteView(manager, QStringLiteral("MainSite"));
    window.setCentralWidget(site);
    window.resize(1000, 700);
    // Must come before the docking below, which places the first document on SpaceZone().
    site->Site()->SetUseSpace(true);

    // The widgets are created without a parent and handed straight to AddPanel as the panel's
    // content.
    auto list = [](QStringList AItems) {
        auto* w = new QListWidget;
        w->addItems(AItems);
        return w;
    };
    TQZVDockPanel* project = manager.AddPanel(*site, QStringLiteral("ProjectManagerPanel"),
                                              QStringLiteral("Project manager"),
                                              list({QStringLiteral("Project1"),
                                                    QStringLiteral("  Unit1.sct"),
                                                    QStringLiteral("  Form1.sfm")}));
    TQZVDockPanel* palette = manager.AddPanel(*site, QStringLiteral("PalettePanel"),
                                              QStringLiteral("Component palette"),
                                              list({QStringLiteral("Button"),
                                                    QStringLiteral("Label"),
                                                    QStringLiteral("Edit")}));
    TQZVDockPanel* inspector = manager.AddPanel(*site, QStringLiteral("InspectorPanel"),
                                                QStringLiteral("Object inspector"),
                                                list({QStringLiteral("Caption = Form1"),
                                                      QStringLiteral("Width = 400")}));
    TQZVDockPanel* log = manager.AddPanel(*site, QStringLiteral("EventLogPanel"),
                                          QStringLiteral("Event log"), new QPlainTextEdit);
    TQZVDockPanel* breakpoints = manager.AddPanel(*site, QStringLiteral("BreakpointsPanel"),
                                                  QStringLiteral("Breakpoints"),
                                                  list({QStringLiteral("Unit1.sct:12")}));
    // Registered as a document with dkDocument, so its frame has no caption.
    TQZVDockPanel* unit1 = manager.AddPanel(*site, QStringLiteral("Unit1Doc"),
                                            QStringLiteral("Unit1.sct"),
                                            new QPlainTextEdit(QStringLiteral("begin\nend.")),
                                            dkDocument);
    TQZVDockPanel* unit2 = manager.AddPanel(*site, QStringLiteral("Unit2Doc"),
                                            QStringLiteral("Unit2.sct"), new QPlainTextEdit,
                                            dkDocument);

    TQZVDockSite& model = *site->Site();
    // The order matters from here on: each call names a zone that an earlier call has produced.
    // Docking unit2 needs the zone of unit1, the palette that of the project panel, and the
    // breakpoints that of the log.
    model.DockPanel(unit1, model.Tree().SpaceZone(), DockAlign::Tabs);
    model.DockPanel(unit2, unit1->Zone(), DockAlign::Tabs);
    // Beside the group of documents (the space and its tabs), not inside it.
    model.DockPanel(project, unit1->Zone()->Parent(), DockAlign::Left);
    model.DockPanel(palette, project->Zone(), DockAlign::Bottom);
    model.DockPanel(inspector, unit1->Zone()->Parent(), DockAlign::Right);
    // Docked against the root, so the log runs below the whole arrangement made so far and not
    // below one column.
    model.DockPanel(log, model.RootZone(), DockAlign::Bottom);
    model.DockPanel(breakpoints, log->Zone(), DockAlign::Tabs);
    // From the project panel, one parent up is the column it shares with the palette, and two up
    // is the row. The three numbers stand for that column, the documents and the inspector.
    project->Zone()->Parent()->Parent()->SetChildrenSizes({220, 0, 240});
    model.RootZone()->SetChildrenSizes({520});

    // On a first run the file does not exist yet, which is no error: the arrangement above stays.
    if (!layoutFile.isEmpty() && QFile::exists(layoutFile)) {
        QString error;
        // A layout that cannot be loaded is reported and the program carries on.
        if (!manager.LoadLayout(layoutFile, &error))
            QMessageBox::warning(&window, QStringLiteral("Layout"), error);
    }
    window.show();
    const int result = app.exec();
    if (!layoutFile.isEmpty()) {
        QString error;
        // The event loop is over by now, so a failure goes to the log instead of a message box. It
        // does not change the exit code.
        if (!manager.SaveLayout(layoutFile, &error))
            qWarning("%s", qPrintable(error));
    }
    return result;
}
