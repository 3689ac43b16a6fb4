// What the edit document needs of a highlighting parser: binding and change notification.
#pragma once

#include "Fwd.h"

#include <platform/base/Exception.h>

#include <QString>

#include <functional>

namespace qzv {

QZV_DECLARE_EXCEPTION(EQZVSyntaxSchemeLoadError, Exception)
QZV_DECLARE_EXCEPTION(EQZVColorSchemeLoadError, Exception)

// Returns the XML text of the named scheme or attributes document.
using TQZVEditParserSchemeLoader = std::function<QString(const QString& ASchemeName)>;

// The document owns no parser; it tells the one it was given which lines changed, and the parser
// re-reads text from the document on demand.
class TQZVEditParserBase {
public:
    virtual ~TQZVEditParserBase() = default;
    // Called by the document when it takes the parser (null when it lets it go).
    virtual void SetDocument(TQZVEditDocument* ADocument) = 0;
    virtual TQZVEditDocument* GetDocument() const = 0;
    // The text of ALine changed but no line was added or removed.
    virtual void LineChanged(int ALine) = 0;
    // Lines from AStart on may have moved.
    virtual void LinesChangedFrom(int AStart) = 0;
    virtual void Refresh() = 0;

    // Schemes: the document gives its own loaders and names the documents to load.
    virtual void SetSchemeLoaders(TQZVEditParserSchemeLoader ASyntaxLoader, TQZVEditParserSchemeLoader AColorLoader) = 0;
    virtual void LoadSchemeDoc(const QString& ADocName, const QString& AAttrsDocName) = 0;
    virtual void UnloadSchemes() = 0;
};

} // namespace qzv
