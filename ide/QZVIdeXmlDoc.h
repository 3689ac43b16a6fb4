// A small XML element tree for the project file: parsed whole before use, written indented.
//
// Reading is all-or-nothing: a malformed or truncated document raises before any element is
// handed out, so a project is never built from half a file. Only elements and their attributes
// are kept; text, comments and processing instructions are skipped.
#pragma once

#include "Fwd.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace qzv {

class TQZVXmlElement {
public:
    explicit TQZVXmlElement(QString AName, qint64 ALine = 0)
        : FName(std::move(AName)), FLine(ALine) {}

    const QString& Name() const noexcept { return FName; }
    qint64 Line() const noexcept { return FLine; }

    // A missing attribute reads as an empty string.
    QString Attribute(const QString& AName) const;
    bool HasAttribute(const QString& AName) const;
    void SetAttribute(const QString& AName, const QString& AValue);

    int ChildCount() const noexcept { return int(FChildren.size()); }
    const TQZVXmlElement& Child(int AIndex) const { return *FChildren.at(size_t(AIndex)); }
    TQZVXmlElement& AddChild(const QString& AName);

    // The document's root element. Raises EQZVProjectFileError naming AFileName, with line and
    // column, when the bytes are not one well-formed document or nest deeper than MaxDepth.
    static std::unique_ptr<TQZVXmlElement> Parse(const QByteArray& ABytes,
                                                 const QString& AFileName);
    // Version "1.0", UTF-8, indented.
    QByteArray ToBytes() const;

    // The project file is two levels deep; the limit keeps a hostile file from exhausting the
    // stack in the recursive writer and destructor.
    static constexpr int MaxDepth = 64;

private:
    QString FName;
    qint64 FLine;
    QList<std::pair<QString, QString>> FAttributes;
    std::vector<std::unique_ptr<TQZVXmlElement>> FChildren;
};

} // namespace qzv
