// A small XML element tree for the project file: parsed whole before use, written indented.
#include "QZVIdeXmlDoc.h"

#include "QZVIdeProjMgr.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

using namespace Qt::StringLiterals;

namespace qzv {

// Names are compared exactly, case included, unlike the root element's name in the project loader.
// Use HasAttribute to tell a missing attribute from an empty one.
QString TQZVXmlElement::Attribute(const QString& AName) const
{
    for (const auto& [name, value] : FAttributes)
        if (name == AName)
            return value;
    return {};
}

bool TQZVXmlElement::HasAttribute(const QString& AName) const
{
    for (const auto& attribute : FAttributes)
        if (attribute.first == AName)
            return true;
    return false;
}

// Replacing a value keeps the attribute's position and a new name goes last, so ToBytes writes
// attributes in the order they were first set.
void TQZVXmlElement::SetAttribute(const QString& AName, const QString& AValue)
{
    for (auto& attribute : FAttributes)
        if (attribute.first == AName) {
            attribute.second = AValue;
            return;
        }
    FAttributes.append({AName, AValue});
}

TQZVXmlElement& TQZVXmlElement::AddChild(const QString& AName)
{
    // Children are held by pointer, so the returned reference stays valid when later siblings make
    // the vector grow.
    FChildren.push_back(std::make_unique<TQZVXmlElement>(AName));
    return *FChildren.back();
}

std::unique_ptr<TQZVXmlElement> TQZVXmlElement::Parse(const QByteArray& ABytes,
                                                      const QString& AFileName)
{
    QXmlStreamReader reader(ABytes);
    std::unique_ptr<TQZVXmlElement> root;
    std::vector<TQZVXmlElement*> open; // the elements not yet closed, innermost last
    // Reads the reader's position at the moment it is called, so the message points to where
    // parsing stopped. It does not return.
    const auto fail = [&](const QString& AWhat) {
        throw EQZVProjectFileError(AFileName, projMgrMessageText(ProjMgrMessage::XmlError)
                                                  .arg(reader.lineNumber())
                                                  .arg(reader.columnNumber())
                                                  .arg(AWhat));
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Tested before the element is added: with MaxDepth at 64, a start tag met while 64
            // elements are open raises, so the 64th level is still accepted.
            if (int(open.size()) >= MaxDepth)
                fail(projMgrMessageText(ProjMgrMessage::XmlTooDeep).arg(MaxDepth));
            auto element =
                std::make_unique<TQZVXmlElement>(reader.name().toString(), reader.lineNumber());
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                element->FAttributes.append(
                    {attribute.qualifiedName().toString(), attribute.value().toString()});
            // The plain pointer is taken before ownership moves into the tree, since element is
            // null after the move. The open list owns nothing.
            TQZVXmlElement* raw = element.get();
            if (open.empty())
                root = std::move(element); // the reader itself refuses a second root
            else
                open.back()->FChildren.push_back(std::move(element));
            open.push_back(raw);
            break;
        }
        // The reader reports an end tag only for an element it has started, so the list is not
        // empty here.
        case QXmlStreamReader::EndElement: open.pop_back(); break;
        default: break;
        }
    }
    // An error also ends the loop, so it has to be tested afterwards. Raising here frees the
    // partly built tree instead of returning it.
    if (reader.hasError())
        fail(reader.errorString());
    if (!root) // an empty file reads as "premature end" already; this is a file of only a prolog
        fail(u"no root element"_s);
    return root;
}

namespace {

// Leaves the element open so that its children can follow; ToBytes writes the matching end. The
// attributes are a separate parameter because FAttributes is private and this is a free function.
void writeElement(QXmlStreamWriter& AWriter, const TQZVXmlElement& AElement,
                  const QList<std::pair<QString, QString>>& AAttributes)
{
    AWriter.writeStartElement(AElement.Name());
    for (const auto& [name, value] : AAttributes)
        AWriter.writeAttribute(name, value);
}

} // namespace

QByteArray TQZVXmlElement::ToBytes() const
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument(u"1.0"_s);
    // Iterative so that depth costs no stack; each entry is an element and its next child.
    std::vector<std::pair<const TQZVXmlElement*, size_t>> stack{{this, 0}};
    writeElement(writer, *this, FAttributes);
    while (!stack.empty()) {
        // Both names refer into the vector's last entry, so the push_back below may invalidate
        // them. That is why next is advanced and the child's address taken before the push. For an
        // element with two children next runs 0, 1, 2, and at 2 the element is closed.
        auto& [element, next] = stack.back();
        if (next == element->FChildren.size()) {
            writer.writeEndElement();
            stack.pop_back();
            continue;
        }
        const TQZVXmlElement* child = element->FChildren[next++].get();
        writeElement(writer, *child, child->FAttributes);
        stack.push_back({child, 0});
    }
    writer.writeEndDocument();
    return bytes;
}

} // namespace qzv
