// The dock layout reader over arbitrary documents: malformed XML changes nothing, a
// document that loads lays the sites out, and what is saved then loads again and saves the
// same bytes.
#include "FuzzSupport.h"

#include <docking/QZVDckSite.h>

#include <platform/base/Exception.h>

#include <QRect>
#include <QRegularExpression>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// Two sites with the panels the seed layouts name, sized like a main window.
struct Layout {
    TQZVDockManager Manager;
    TQZVDockSite Main{&Manager, u"Site"_s};
    TQZVDockSite Side{&Manager, u"Side"_s};

    Layout()
    {
        for (const QString& name :
             {u"A"_s, u"B"_s, u"C"_s, u"ObjectTreePanel"_s, u"CallStackPanel"_s, u"WatchesPanel"_s,
              u"ObjectInspectorPanel"_s, u"LocalsPanel"_s, u"ProjectManagerPanel"_s,
              u"ComponentPalettePanel"_s, u"EventLogPanel"_s, u"BreakpointsPanel"_s})
            Main.AddPanel(name);
        Side.AddPanel(u"D"_s);
        Main.SetClientRect(QRect(0, 0, 1008, 600));
        Side.SetClientRect(QRect(0, 0, 300, 200));
    }
};

// A saved document with its fractions cut to nine digits: fractions are written with fifteen,
// and a load renormalises them, so the last digits may move by one.
QByteArray comparable(const QByteArray& ASaved)
{
    static const QRegularExpression fraction(u"dsize=\"([^\"]*)\""_s);
    QString text = QString::fromUtf8(ASaved);
    QString result;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& m : fraction.globalMatch(text)) {
        result += QStringView(text).mid(last, m.capturedStart() - last);
        result += u"dsize=\"%1\""_s.arg(m.captured(1).toDouble(), 0, 'g', 9);
        last = m.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result.toUtf8();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    Layout layout;
    const QByteArray before = layout.Manager.SaveToBytes();
    try {
        layout.Manager.LoadFromBytes(fuzz::Bytes(AData, ASize));
    } catch (const Exception& e) {
        // Malformed XML changes nothing; a well-formed document with a bad zone keeps what was
        // read before it.
        if (e.Message().startsWith(u"Invalid layout XML"_s))
            fuzz::Check(layout.Manager.SaveToBytes() == before, "malformed XML changed the sites");
        return 0;
    }
    // Laid out at another size, as a resized window would.
    layout.Main.SetClientRect(QRect(0, 0, 640, 480));
    layout.Main.SetClientRect(QRect(0, 0, 1, 1));
    layout.Main.SetClientRect(QRect(0, 0, 1008, 600));
    const QByteArray saved = layout.Manager.SaveToBytes();
    Layout again;
    try {
        again.Manager.LoadFromBytes(saved);
    } catch (const Exception& e) {
        fuzz::Fail("a saved layout does not load", e.Message() + u"\n"_s + QString::fromUtf8(saved.left(1500)));
    }
    fuzz::Check(comparable(again.Manager.SaveToBytes()) == comparable(saved), "a saved layout loads into another layout",
                QString::fromUtf8(saved.left(1500)) + u"\n----\n"_s
                    + QString::fromUtf8(again.Manager.SaveToBytes().left(1500)));
    return 0;
}
