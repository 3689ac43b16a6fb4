// Layout documents: writing and reading the "sitelist" XML of a manager's sites, the layout
// files, and the design-time layout of one site.
#include "QZVDckSite.h"
#include "QZVDckSite_p.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace qzv {

using namespace Qt::StringLiterals;

namespace {

// Zones of real layouts nest a handful of levels. Reading and laying out recurse once per
// level, so a document nesting deeper than this is refused rather than allowed to exhaust the
// stack.
constexpr int MaxLayoutDepth = 100;

// Pixel sizes read from a file are kept within this, so that sums over a zone's children and
// DPI scaling cannot overflow an int.
constexpr int MaxPixels = 1 << 20;

// The design-time document names its own site this way, whatever the site is called.
const QString SelfSiteId = u"SELF_SITE"_s;

// X(kind, name in documents). ORDER ZONE KINDS
#define QZV_ZONE_KIND_NAMES(X)                                                                     \
    X(zkPanel, "PANEL") X(zkHorz, "HORZ") X(zkVert, "VERT") X(zkTabs, "TABS")

// Returns a null string for a value outside the list. The names it gives are the ones
// zoneKindFromName accepts, since both are generated from QZV_ZONE_KIND_NAMES: a kind added there
// is written and read alike.
QString zoneKindName(TQZVZoneKind AKind)
{
    switch (AKind) {
// The empty literals around the name join with it at compile time, so "PANEL" becomes u"PANEL"_s.
#define QZV_X(kind, name)                                                                          \
    case kind:                                                                                     \
        return u"" name ""_s;
        QZV_ZONE_KIND_NAMES(QZV_X)
#undef QZV_X
    }
    return {};
}

// Case is ignored, so "tabs" and "TABS" give the same kind. AKind is left untouched when the
// result is false, so callers must test the result before using it.
bool zoneKindFromName(const QString& AName, TQZVZoneKind& AKind)
{
#define QZV_X(kind, name)                                                                          \
    if (AName.compare(u"" name ""_s, Qt::CaseInsensitive) == 0) {                                  \
        AKind = kind;                                                                              \
        return true;                                                                               \
    }
    QZV_ZONE_KIND_NAMES(QZV_X)
#undef QZV_X
    return false;
}

QString boolText(bool AValue)
{
    return AValue ? u"true"_s : u"false"_s;
}

// Missing, empty and unrecognised text all give ADefault; none of them is an error.
bool boolAttr(const LayoutElement& AElement, const QString& AName, bool ADefault)
{
    const QString text = AElement.Attribute(AName).trimmed();
    if (text.isNull())
        return ADefault;
    if (text.compare(u"true"_s, Qt::CaseInsensitive) == 0 || text == u"1"_s)
        return true;
    if (text.compare(u"false"_s, Qt::CaseInsensitive) == 0 || text == u"0"_s)
        return false;
    return ADefault;
}

// Text that is not a number gives ADefault, while a number out of range is moved to the nearer
// limit. Parsing goes through 64 bits so that a value too large for an int is still clamped: with
// the limits 0 and MaxPixels, "5000000000" gives 1048576. Beyond 64 bits the conversion fails and
// ADefault is returned.
int intAttr(const LayoutElement& AElement, const QString& AName, int ADefault, int AMin, int AMax)
{
    bool ok = false;
    const qlonglong value = AElement.Attribute(AName).trimmed().toLongLong(&ok);
    if (!ok)
        return ADefault;
    return int(std::clamp<qlonglong>(value, AMin, AMax));
}

double fractionAttr(const LayoutElement& AElement, const QString& AName)
{
    bool ok = false;
    // QString::toDouble reads the C locale: "." is the decimal point whatever the user's locale.
    const double value = AElement.Attribute(AName).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    return std::clamp(value, 0.0, 1.0);
}

// Builds the whole element tree before anything is read into a site, so a document that is not
// well-formed throws while the sites are still untouched. Text between elements is dropped, and
// the root's name is not checked.
std::unique_ptr<LayoutElement> parseDocument(QIODevice& AStream)
{
    QXmlStreamReader reader(&AStream);
    std::unique_ptr<LayoutElement> root;
    // The chain of elements from the root to the one being read. The pointers stay valid while
    // siblings are added, because Children holds each element by unique_ptr and growing it does
    // not move the elements themselves.
    std::vector<LayoutElement*> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // The check comes before the new element is added, so 100 elements may be open at once
            // and the 101st throws. "sitelist" and "site" count too, which leaves 98 levels for
            // zones.
            if (int(open.size()) >= MaxLayoutDepth)
                throw EQZVDockManager(
                    DockError::LayoutTooDeep,
                    {QString::number(MaxLayoutDepth), QString::number(reader.lineNumber())});
            auto element = std::make_unique<LayoutElement>();
            element->Name = reader.name().toString();
            element->Line = reader.lineNumber();
            for (const QXmlStreamAttribute& a : reader.attributes())
                element->Attributes.append({a.qualifiedName().toString(), a.value().toString()});
            LayoutElement* raw = element.get();
            if (open.empty())
                root = std::move(element);
            else
                open.back()->Children.push_back(std::move(element));
            open.push_back(raw);
        } else if (reader.isEndElement()) {
            open.pop_back();
        }
    }
    // atEnd() is also true after an error, so the loop ends there and the cause is sorted out
    // here. Without a single start element the input is not taken for a layout at all; otherwise
    // the message carries the position where reading stopped.
    if (reader.hasError()) {
        if (!root)
            throw EQZVDockManager(DockError::InvalidLayoutXml);
        throw EQZVDockManager(DockError::MalformedLayoutXml,
                              {reader.errorString(), QString::number(reader.lineNumber()),
                               QString::number(reader.columnNumber())});
    }
    if (!root)
        throw EQZVDockManager(DockError::InvalidLayoutXml);
    return root;
}

// Keeps at least 8 pixels of a floating window on the work area nearest to it.
QRect pullOntoWorkArea(QRect ARect, const QList<QRect>& AAreas)
{
    if (AAreas.isEmpty())
        return ARect;
    const QRect* nearest = nullptr;
    qint64 best = std::numeric_limits<qint64>::max();
    const QPoint c = ARect.center();
    for (const QRect& area : AAreas) {
        // Distance along one axis from the window's centre to the area, 0 when the centre lies
        // within its span. For an area covering 0 to 1919, a centre at 2000 gives 81 and one at
        // 500 gives 0.
        const qint64 dx = std::max({area.left() - c.x(), 0, c.x() - area.right()});
        const qint64 dy = std::max({area.top() - c.y(), 0, c.y() - area.bottom()});
        // Squared in 64 bits: coordinates may reach MaxPixels, whose square is 2 to the power of
        // 40.
        const qint64 distance = dx * dx + dy * dy;
        // The strict comparison keeps the earlier area when two are equally near.
        if (distance < best) {
            best = distance;
            nearest = &area;
        }
    }
    // The right and bottom edges are computed as one past the last pixel, because QRect::right()
    // and bottom() name the last pixel itself.
    const int left = nearest->left(), top = nearest->top();
    const int right = nearest->left() + nearest->width(),
              bottom = nearest->top() + nearest->height();
    // A window 300 wide at -500, with the area starting at 0, ends at -200. It is moved to -292 so
    // that it ends at 8.
    if (ARect.left() + ARect.width() < left + 8)
        ARect.moveLeft(left + 8 - ARect.width());
    if (ARect.left() >= right - 8)
        ARect.moveLeft(right - 8);
    if (ARect.top() >= bottom - 8)
        ARect.moveTop(bottom - 8);
    // The top edge has a tighter rule than the left one: it may stand at most 8 pixels above the
    // area, however tall the window is, so the upper part of the window is not lost above the
    // screen.
    if (ARect.top() < top - 8)
        ARect.moveTop(top - 8);
    return ARect;
}

// Writes one site with its zones, both for layout files and for design-time documents. The two
// differ in IdOf, which decides how a panel is named, and in whether undocked sizes are stored.
struct LayoutWriter {
    QXmlStreamWriter& W;
    bool PersistFloatSize;
    // An empty result means the panel has no name in this document: its zone is still written, but
    // without the panel's attributes.
    std::function<QString(const TQZVDockComp&)> IdOf;

    void writeSite(const TQZVDockSite& ASite, const QString& AId)
    {
        W.writeStartElement(u"site"_s);
        W.writeAttribute(u"dpi"_s, QString::number(dpiOf(ASite.Dpi())));
        if (ASite.Floating()) {
            // The window's size is in the screen's pixels, the document's in the site's DPI
            // class (the same once the site has been laid out on that screen).
            const QRect& r = ASite.FloatingRect();
            // A 64-bit density makes the division below 64-bit as well. At density 144 and a
            // document dpi of 96, a width of 600 is written as 400, and readSite turns it back
            // with 400 * 144 / 96 = 600.
            const qint64 density = ASite.PixelDensity();
            W.writeAttribute(u"floating"_s, u"true"_s);
            W.writeAttribute(u"left"_s, QString::number(r.left()));
            W.writeAttribute(u"top"_s, QString::number(r.top()));
            W.writeAttribute(u"width"_s, QString::number(r.width() * dpiOf(ASite.Dpi()) / density));
            W.writeAttribute(u"height"_s,
                             QString::number(r.height() * dpiOf(ASite.Dpi()) / density));
        } else if (!AId.isEmpty()) {
            W.writeAttribute(u"id"_s, AId);
        }
        writeZone(*ASite.RootZone());
        W.writeEndElement();
    }

    // Writes the zone and then its children, depth first. Attributes must all be written before
    // the first child, since QXmlStreamWriter closes the start tag once a nested element begins.
    void writeZone(const TQZVDockZone& AZone)
    {
        W.writeStartElement(u"zone"_s);
        W.writeAttribute(u"kind"_s, zoneKindName(AZone.Kind()));
        if (AZone.AutoHide())
            W.writeAttribute(u"autohide"_s, u"true"_s);
        const bool autoHidden = AZone.IsAutoHidden();
        if (AZone.Kind() == zkPanel && AZone.Panel()) {
            const TQZVDockPanel& panel = *AZone.Panel();
            // The cast is there because TQZVDockComp holds a plain pointer; the panel is handed to
            // IdOf to look up its name.
            const QString id = IdOf({nullptr, const_cast<TQZVDockPanel*>(&panel)});
            if (!id.isEmpty()) {
                W.writeAttribute(u"id"_s, id);
                W.writeAttribute(u"visible"_s, boolText(panel.PanelVisible()));
                if (autoHidden) {
                    W.writeAttribute(u"hiddenwidth"_s, QString::number(panel.Bounds().width()));
                    W.writeAttribute(u"hiddenheight"_s, QString::number(panel.Bounds().height()));
                }
                if (PersistFloatSize) {
                    W.writeAttribute(u"floatwidth"_s, QString::number(panel.UndockedWidth()));
                    W.writeAttribute(u"floatheight"_s, QString::number(panel.UndockedHeight()));
                }
            }
        }
        // The page is stored as an index among the children, so it depends on the children being
        // written in their tree order, as the loop below does.
        if (AZone.Kind() == zkTabs && AZone.SelectedPage())
            W.writeAttribute(u"activetab"_s, QString::number(AZone.SelectedPage()->GetIndex()));
        const TQZVDockZone* parent = AZone.Parent();
        // Sizes are stored just for children of a row or column, and readZone looks for them under
        // the same condition. Changing one side means changing the other.
        if (parent && (parent->Kind() == zkHorz || parent->Kind() == zkVert)) {
            W.writeAttribute(u"size"_s, QString::number(AZone.SizeInParent()));
            if (!autoHidden)
                W.writeAttribute(u"dsize"_s, QString::number(AZone.DSize(), 'g', 15));
        }
        if (AZone.ResizeKind() == zrkSpace)
            W.writeAttribute(u"isspace"_s, u"true"_s);
        for (int i = 0; i < AZone.ChildCount(); ++i)
            writeZone(*AZone.Child(i));
        W.writeEndElement();
    }
};

} // namespace

// The name must match exactly, and the first match wins. A null result means the attribute is
// absent; an attribute that is present without text gives an empty string that is not null, so
// callers can tell the two apart.
QString LayoutElement::Attribute(const QString& AName) const
{
    for (const auto& [name, value] : Attributes)
        if (name == AName)
            return value.isNull() ? u""_s : value;
    return {};
}

// Reads "site" elements into sites. A site being read is marked as loading; whatever happens,
// its loading ends with every one of its panels in the tree and the site laid out again.
struct TQZVDockInternals::LayoutReader {
    TQZVDockManager* Manager = nullptr;
    TQZVDockSite* DesignSite = nullptr; // reading a design-time document of this site
    bool PersistFloatSize = false;
    TQZVDockSite* Site = nullptr;

    // A design-time document names panels by Name. The panels still waiting for a zone are
    // searched first, then the site's own lookup is asked. In a layout file the id goes through
    // the manager, so it may name a panel that currently belongs to another site.
    TQZVDockPanel* resolvePanel(const QString& AId)
    {
        if (DesignSite) {
            for (TQZVDockPanel* panel : DesignSite->FLoadingPanels)
                if (panel->Name().compare(AId, Qt::CaseInsensitive) == 0)
                    return panel;
            return DesignSite->FindPanel(AId);
        }
        return Manager ? Manager->GetComp(AId).Panel : nullptr;
    }

    // Reads one "site" element. It is skipped without an error when no site matches: an id the
    // manager does not know, a floating site in a design-time document, or a design-time id other
    // than SELF_SITE. A site that is already loading is skipped too.
    void readSite(const LayoutElement& AElement)
    {
        const bool floating = boolAttr(AElement, u"floating"_s, false);
        TQZVDockSite* site = nullptr;
        if (DesignSite) {
            if (!floating &&
                AElement.Attribute(u"id"_s).compare(SelfSiteId, Qt::CaseInsensitive) == 0)
                site = DesignSite;
        } else if (floating) {
            site = Manager->CreateFloatingSite();
        } else {
            site = Manager->GetComp(AElement.Attribute(u"id"_s)).Site;
        }
        if (!site || site->Loading())
            return;

        Site = site;
        beginLoading(*site);
        // The lower limit lets 0 through, so a written 0 or a negative value ends up as 96, the
        // same as a missing attribute.
        int dpi = intAttr(AElement, u"dpi"_s, 96, 0, 100000);
        if (dpi <= 0)
            dpi = 96; // the scaling below divides by it
        try {
            // Reached just for layout files, since a floating element in a design-time document
            // has already returned above. Manager is therefore set here.
            if (floating) {
                const int left = intAttr(AElement, u"left"_s, 0, -MaxPixels, MaxPixels);
                const int top = intAttr(AElement, u"top"_s, 0, -MaxPixels, MaxPixels);
                // Held in 64 bits because the product with the pixel density can exceed an int
                // before the division brings it down.
                const qint64 width = intAttr(AElement, u"width"_s, 0, 0, MaxPixels);
                const qint64 height = intAttr(AElement, u"height"_s, 0, 0, MaxPixels);
                const QRect rect(left, top, int(width * site->FPixelDensity / dpi),
                                 int(height * site->FPixelDensity / dpi));
                site->FFloatingRect = pullOntoWorkArea(rect, Manager->FWorkAreas);
            }
            // The first "zone" becomes the root of the tree and the search stops; the root already
            // exists, so it is filled in and not added.
            for (const auto& child : AElement.Children) {
                if (child->Name == u"zone"_s) {
                    readZone(*child, site->FTree.Root());
                    break;
                }
            }
        } catch (...) {
            // The exception path closes the loading just as the normal path does, because
            // beginLoading has raised FLoadingDepth and emptied the tree. The caller still gets
            // the exception.
            endLoading(*site, dpi);
            attach(*site);
            throw;
        }
        endLoading(*site, dpi);
        attach(*site);
    }

    void attach(TQZVDockSite& ASite)
    {
        if (ASite.Floating() && ASite.PanelCount() > 0 && Manager && Manager->OnAttachFloatingSite)
            Manager->OnAttachFloatingSite(ASite);
    }

    // Takes the panels out of their zones while those zones still exist, and only then clears the
    // tree. The panels remain owned by the site and wait in FLoadingPanels until readZone places
    // them.
    static void beginLoading(TQZVDockSite& ASite)
    {
        ++ASite.FLoadingDepth;
        ASite.FLoadingPanels.clear();
        for (auto& panel : ASite.FPanels) {
            ASite.UndockPanel(panel.get());
            ASite.FLoadingPanels.push_back(panel.get());
        }
        ASite.FTree.Clear();
    }

    static void endLoading(TQZVDockSite& ASite, int ADpi)
    {
        // Sizes read are in the document's density: the layout at the end of loading rescales
        // them from there to the screen's.
        ASite.FDpi = dpiClassOf(ADpi);
        ASite.EndLoading();
    }

    // Fills AZone from the element and recurses into the children. The kind is set before the
    // children are read, because each child looks at its parent's kind to decide whether it has a
    // size.
    void readZone(const LayoutElement& AElement, TQZVDockZone* AZone)
    {
        const QString kindText = AElement.Attribute(u"kind"_s);
        TQZVZoneKind kind;
        // A missing "kind" attribute ends here as well, with an empty text in the message.
        if (!zoneKindFromName(kindText, kind))
            throw EQZVDockManager(DockError::InvalidZoneKind, {kindText});
        AZone->FKind = kind;
        AZone->FAutoHide = boolAttr(AElement, u"autohide"_s, false);
        TQZVDockZoneTree& tree = *AZone->FTree;

        if (kind == zkPanel) {
            const QString id = AElement.Attribute(u"id"_s);
            TQZVDockPanel* panel = id.isEmpty() ? nullptr : resolvePanel(id);
            if (panel) {
                if (panel->FSite != Site) {
                    // Remembered before the panel moves, since Changed is due on the site the
                    // panel left. Ownership passes directly from TakePanel to AdoptPanel.
                    TQZVDockSite* from = panel->FSite;
                    Site->AdoptPanel(from->TakePanel(panel));
                    from->Changed();
                }
                Site->UndockPanel(panel); // named twice: the later zone wins
                // Zone and panel refer to each other, so both links are set together.
                panel->FZone = AZone;
                AZone->FPanel = panel;
                // What is left in the list are the panels no zone has named so far.
                std::erase(Site->FLoadingPanels, panel);
                panel->FPanelVisible = boolAttr(AElement, u"visible"_s, false);
                // These attributes are written for auto-hidden panels; where they are missing, the
                // panel keeps its current width and height.
                panel->FBounds.setWidth(
                    intAttr(AElement, u"hiddenwidth"_s, panel->FBounds.width(), 0, MaxPixels));
                panel->FBounds.setHeight(
                    intAttr(AElement, u"hiddenheight"_s, panel->FBounds.height(), 0, MaxPixels));
                if (PersistFloatSize) {
                    panel->FUndockedWidth = intAttr(AElement, u"floatwidth"_s, 0, 0, MaxPixels);
                    panel->FUndockedHeight = intAttr(AElement, u"floatheight"_s, 0, 0, MaxPixels);
                }
            }
        }
        const int activeTab =
            kind == zkTabs ? intAttr(AElement, u"activetab"_s, -1, -1, INT_MAX) : -1;
        const TQZVDockZone* parent = AZone->FParent;
        if (parent && (parent->FKind == zkHorz || parent->FKind == zkVert)) {
            // FAutoHide was assigned above, before IsAutoHidden is asked about this zone.
            AZone->SetSizeInParent(intAttr(AElement, u"size"_s, 0, 0, MaxPixels));
            if (!AZone->IsAutoHidden())
                AZone->FDSize = fractionAttr(AElement, u"dsize"_s);
        }
        if (boolAttr(AElement, u"isspace"_s, false)) {
            tree.FSpaceZone = AZone;
            Site->FUseSpace = true;
        }
        // A panel zone holds no zones; children found under one in a damaged file are ignored.
        if (kind != zkPanel) {
            for (const auto& child : AElement.Children) {
                if (child->Name != u"zone"_s)
                    continue;
                // Added as a panel zone for the moment; the recursive call replaces the kind with
                // the one in the document.
                TQZVDockZone* added =
                    AZone->AddChild(std::make_unique<TQZVDockZone>(&tree, zkPanel));
                readZone(*child, added);
            }
        }
        // Chosen after the children exist, because the index refers to them. With three pages, "2"
        // selects the last one, while "3" or a missing attribute leaves no page selected.
        AZone->FSelectedPage = kind == zkTabs && activeTab >= 0 && activeTab < AZone->ChildCount()
                                   ? AZone->Child(activeTab)
                                   : nullptr;
    }
};

// ---- manager ------------------------------------------------------------------------------------

void TQZVDockManager::SaveToStream(QIODevice& AStream)
{
    QXmlStreamWriter w(&AStream);
    w.setAutoFormatting(true);
    w.writeStartDocument(u"1.0"_s);
    w.writeStartElement(u"sitelist"_s);
    if (BeforeWrite)
        BeforeWrite(w);
    LayoutWriter writer{w, FPersistFloatSize, [this](const TQZVDockComp& c) {
                            return GetCompId(c);
                        }};
    // Walks a copy of the list, so a handler that adds a site does not disturb the loop.
    for (TQZVDockSite* site : std::vector<TQZVDockSite*>(FSites)) {
        bool include = true;
        if (OnSaveSite)
            OnSaveSite(*site, include);
        if (!include)
            continue;
        const QString id = GetCompId({site, nullptr});
        // A site without an id is worth writing just when it floats and holds panels, because
        // reading creates a new floating site for it. A docked site without an id could not be
        // found again.
        if (id.isEmpty() && !(site->Floating() && site->PanelCount() > 0))
            continue;
        writer.writeSite(*site, id);
    }
    if (OnWriteAppInfo)
        OnWriteAppInfo(w);
    w.writeEndElement();
    w.writeEndDocument();
}

QByteArray TQZVDockManager::SaveToBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SaveToStream(buffer);
    return bytes;
}

// QSaveFile writes to a temporary file and replaces the target in commit(). If SaveToStream throws
// or the commit fails, the previous layout file stays as it was.
void TQZVDockManager::SaveToFile(const QString& AFileName)
{
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EQZVDockManager(DockError::CannotWriteLayout, {AFileName, file.errorString()});
    SaveToStream(file);
    if (!file.commit())
        throw EQZVDockManager(DockError::CannotWriteLayout, {AFileName, file.errorString()});
}

// Reads the sites in document order. When one fails, those read before it keep their new layout;
// the floating sites left empty are removed, listeners are told, and the exception goes on to the
// caller without OnReadAppInfo being called.
void TQZVDockManager::LoadFromStream(QIODevice& AStream)
{
    const std::unique_ptr<LayoutElement> document = parseDocument(AStream);
    if (BeforeRead)
        BeforeRead(*document);
    LayoutReader reader;
    reader.Manager = this;
    reader.PersistFloatSize = FPersistFloatSize;
    try {
        for (const auto& element : document->Children)
            if (element->Name == u"site"_s)
                reader.readSite(*element);
    } catch (...) {
        DestroyEmptyFloatingSites();
        FireLayoutChange();
        throw;
    }
    DestroyEmptyFloatingSites();
    if (OnReadAppInfo)
        OnReadAppInfo(*document);
    FireLayoutChange();
}

void TQZVDockManager::LoadFromBytes(const QByteArray& ADocument)
{
    // QBuffer needs a pointer to a non-const array. The copy shares its data with ADocument, so it
    // costs little.
    QByteArray copy = ADocument;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

void TQZVDockManager::LoadFromFile(const QString& AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EQZVDockManager(DockError::CannotOpenLayout, {AFileName, file.errorString()});
    // Errors from reading are wrapped so that the message names the file. The error for a file
    // that cannot be opened names it already and is thrown outside this block.
    try {
        LoadFromStream(file);
    } catch (const EQZVDockManager& e) {
        throw EQZVDockManager(DockError::InFile, {AFileName, e.Message()});
    }
}

// A failing site does not keep the others from getting their layouts. The first exception is kept
// and thrown again at the end, after the layout change has been announced; later ones are dropped.
void TQZVDockManager::ApplyDesignLayout()
{
    std::exception_ptr first;
    for (TQZVDockSite* site : std::vector<TQZVDockSite*>(FSites)) {
        try {
            site->ApplyDesignLayout();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    FireLayoutChange();
    if (first)
        std::rethrow_exception(first);
}

// ---- design-time layout of one site -------------------------------------------------------------

QByteArray TQZVDockSite::SaveDesignLayout() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    w.setAutoFormatting(true);
    w.writeStartDocument(u"1.0"_s);
    w.writeStartElement(u"sitelist"_s);
    LayoutWriter writer{w, false, [](const TQZVDockComp& c) {
                            return c.Panel ? c.Panel->Name() : c.Site ? SelfSiteId : QString();
                        }};
    writer.writeSite(*this, SelfSiteId);
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

// Setting DesignSite makes the reader match the SELF_SITE element to this site and look panels up
// by name.
void TQZVDockSite::LoadDesignLayout(const QByteArray& ALayout)
{
    QByteArray copy = ALayout;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const std::unique_ptr<LayoutElement> document = parseDocument(buffer);
    LayoutReader reader;
    reader.Manager = FManager;
    reader.DesignSite = this;
    for (const auto& element : document->Children)
        if (element->Name == u"site"_s)
            reader.readSite(*element);
}

// A root of kind zkPanel counts as not empty even when it holds no panel.
bool TQZVDockSite::DesignLayoutEmpty() const
{
    const TQZVDockZone* root = RootZone();
    return root->Kind() != zkPanel && root->ChildCount() == 0 && !root->Panel() &&
           root->ResizeKind() != zrkSpace;
}

QByteArray TQZVDockSite::FixupDesignLayout(const QByteArray& ALayout,
                                           const std::function<void(QString&)>& ARename)
{
    {
        // The errors a later read would raise, raised now while the form's reader can say
        // where the property is.
        QByteArray copy = ALayout;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        const std::unique_ptr<LayoutElement> document = parseDocument(buffer);
        // An explicit stack visits every element. Children are pushed in order and taken from the
        // back, so with several bad kinds the one reported is not necessarily the first in the
        // document.
        std::vector<const LayoutElement*> stack{document.get()};
        while (!stack.empty()) {
            const LayoutElement* element = stack.back();
            stack.pop_back();
            TQZVZoneKind kind;
            if (element->Name == u"zone"_s &&
                !zoneKindFromName(element->Attribute(u"kind"_s), kind))
                throw EQZVDockManager(DockError::InvalidZoneKind, {element->Attribute(u"kind"_s)});
            for (const auto& child : element->Children)
                stack.push_back(child.get());
        }
    }
    // Without a rename function the bytes go back exactly as they came, after the checks above.
    if (!ARename)
        return ALayout;
    // Copied token by token so that everything but the panel ids stays as it was.
    QByteArray result;
    QBuffer out(&result);
    out.open(QIODevice::WriteOnly);
    QXmlStreamReader r(ALayout);
    QXmlStreamWriter w(&out);
    while (!r.atEnd()) {
        r.readNext();
        // End tags of zones take this path too and close the elements started below. The "id" of a
        // "site" element is also copied unchanged, because the rename applies to zones alone.
        if (!r.isStartElement() || r.name() != u"zone"_s) {
            w.writeCurrentToken(r);
            continue;
        }
        w.writeStartElement(r.name().toString());
        for (const QXmlStreamAttribute& a : r.attributes()) {
            QString value = a.value().toString();
            if (a.qualifiedName() == u"id"_s)
                ARename(value);
            w.writeAttribute(a.qualifiedName().toString(), value);
        }
    }
    return result;
}

void TQZVDockSite::ApplyDesignLayout()
{
    if (FReadedLayout.isEmpty())
        return;
    // The stored layout is emptied before it is loaded, so it is applied once: a second call finds
    // nothing to do, even if this load throws.
    const QByteArray layout = std::exchange(FReadedLayout, {});
    LoadDesignLayout(layout);
}

} // namespace qzv
