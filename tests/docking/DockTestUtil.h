// Helpers shared by the docking tests: building sites from layout text and dumping zone trees.
#pragma once

#include <docking/QZVDckSite.h>

#include <tests/support/TestSupport.h>

#include <QString>

#include <initializer_list>
#include <ostream>

namespace qzv::test {

using namespace Qt::StringLiterals;

// Reads AZones (zone elements) as the design-time layout of ASite.
inline void loadZones(TQZVDockSite& ASite, const QString& AZones, int ADpi = 96)
{
    ASite.LoadDesignLayout((u"<sitelist><site id=\"SELF_SITE\" dpi=\""_s + QString::number(ADpi) +
                            u"\">"_s + AZones + u"</site></sitelist>"_s)
                               .toUtf8());
}

inline void addPanels(TQZVDockSite& ASite, std::initializer_list<const char16_t*> ANames)
{
    for (const char16_t* name : ANames)
        ASite.AddPanel(QString::fromUtf16(name));
}

// One line per tree: kind letter, panel name, size along the parent's axis, fraction, marks.
//   H(P:A 200 0.200, P* 500 0.500) — '~' hidden panel, '*' space, '^' auto-hide (no fraction),
//   '>' selected page
inline QString dumpZone(const TQZVDockZone& AZone, bool ASizes = true)
{
    static const char16_t* letters[] = {u"P", u"H", u"V", u"T"};
    QString s = QString::fromUtf16(letters[AZone.Kind()]);
    if (AZone.Panel())
        s += u':' + AZone.Panel()->Name() + (AZone.Panel()->PanelVisible() ? u""_s : u"~"_s);
    if (AZone.ResizeKind() == zrkSpace)
        s += u'*';
    if (AZone.AutoHide())
        s += u'^';
    if (AZone.Parent() && AZone.Parent()->SelectedPage() == &AZone)
        s += u'>';
    const TQZVDockZone* parent = AZone.Parent();
    if (ASizes && parent && (parent->Kind() == zkHorz || parent->Kind() == zkVert))
        s += u' ' + QString::number(AZone.SizeInParent()) +
             (AZone.IsAutoHidden() ? QString() : u' ' + QString::number(AZone.DSize(), 'f', 3));
    if (AZone.ChildCount() > 0) {
        s += u"("_s;
        for (int i = 0; i < AZone.ChildCount(); ++i)
            s += (i ? u", "_s : u""_s) + dumpZone(*AZone.Child(i), ASizes);
        s += u")"_s;
    }
    return s;
}

inline QString dump(const TQZVDockSite& ASite, bool ASizes = true)
{
    return dumpZone(*ASite.RootZone(), ASizes);
}

// Every panel of the site sits in exactly one zone of the site's tree.
inline bool allPanelsReachable(const TQZVDockSite& ASite)
{
    for (int i = 0; i < ASite.PanelCount(); ++i) {
        const TQZVDockPanel* panel = ASite.Panel(i);
        if (!panel->Zone() || !ASite.RootZone()->ContainsPanel(panel) ||
            panel->Zone()->Panel() != panel)
            return false;
    }
    return true;
}

} // namespace qzv::test
