// Highlighting parser: reading the attributes document and the syntax scheme documents.
//
// The XML is read with QXmlStreamReader into a small tree first, because a scheme's children
// are taken by kind in a fixed order whatever their order in the file.
#include "QZVSedParser.h"
#include "QZVSedParser_p.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace qzv {

using namespace Qt::StringLiterals;
using namespace parser_detail;

namespace {

constexpr int MaxInt = 2147483647;
// The documents need four levels of elements; far deeper nesting is refused while reading, before
// the tree (freed and written out recursively) grows with it.
constexpr int MaxXmlDepth = 64;
// Schemes reached through inherit and innerScheme references are resolved recursively, depth
// first: a longer chain of references is refused rather than allowed to exhaust the stack.
constexpr int MaxSchemeDepth = 200;

// One element of the parsed document. An element owns its children by value, so pointers into the
// tree stay valid only as long as the vector holding the target does not grow.
struct XmlNode {
    QString name;
    QXmlStreamAttributes attrs;
    QString text; // the element's own character data
    std::vector<XmlNode> children;

    bool has(const QString& AName) const { return attrs.hasAttribute(AName); }
    QString attr(const QString& AName) const { return attrs.value(AName).toString(); }
    // Returns the first direct child of that name, or null. Later children of the same name are
    // passed over, so readers that accept repeated elements loop over children themselves.
    const XmlNode* child(const QString& AName) const
    {
        for (const auto& c : children)
            if (c.name == AName)
                return &c;
        return nullptr;
    }
};

// Writes the element's text before its children, wherever the text stood between them, and leaves
// out text that is only white space. The result names a rule in messages; it is not a
// byte-for-byte copy of the source.
void writeNode(QXmlStreamWriter& AWriter, const XmlNode& ANode)
{
    AWriter.writeStartElement(ANode.name);
    AWriter.writeAttributes(ANode.attrs);
    if (!ANode.text.trimmed().isEmpty())
        AWriter.writeCharacters(ANode.text);
    for (const auto& c : ANode.children)
        writeNode(AWriter, c);
    AWriter.writeEndElement();
}

QString xmlOf(const XmlNode& ANode)
{
    QString result;
    QXmlStreamWriter writer(&result);
    writeNode(writer, ANode);
    return result;
}

// Returns the document's root element, or throws AError(message) with the reader's position.
XmlNode parseXml(const QString& AText, const std::function<void(const QString&)>& AFail)
{
    QXmlStreamReader reader(AText);
    XmlNode document;
    // The stack holds the chain of open elements, with the artificial document node at the bottom.
    // Its raw pointers survive push_back into children, because a vector only grows when a new
    // sibling starts, and by then the earlier sibling has been popped; the parents above it do not
    // move.
    std::vector<XmlNode*> stack{&document};
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The stack counts the document node too, so with 64 elements open its size is 65 and
            // the next start tag is refused. AFail has to throw: parsing would simply go on if it
            // returned.
            if (stack.size() > std::size_t(MaxXmlDepth))
                AFail(u"XML error at line %1, column %2: elements nested more than %3 deep"_s.arg(reader.lineNumber())
                          .arg(reader.columnNumber()).arg(MaxXmlDepth));
            XmlNode node;
            node.name = reader.name().toString();
            node.attrs = reader.attributes();
            stack.back()->children.push_back(std::move(node));
            stack.push_back(&stack.back()->children.back());
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Text may arrive in several pieces, split by child elements, and is joined into one
            // string: "a", a child, then "b" gives "ab".
            stack.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    // The reader also stops at the end on malformed input, so the error is checked after the loop
    // and before the tree is used. The order matters, since a broken document may have left a
    // partial tree.
    if (reader.hasError())
        AFail(u"XML error at line %1, column %2: %3"_s.arg(reader.lineNumber()).arg(reader.columnNumber())
                  .arg(reader.errorString()));
    // Guards the front() call below, which needs at least one child. Here too AFail must not
    // return.
    if (document.children.empty())
        AFail(u"XML error: the document has no element"_s);
    return std::move(document.children.front());
}

// Reads the whole file as UTF-8. The name is trimmed and gets ".xml"; an empty directory leaves
// the path relative to the working directory. Failure raises the general Exception, which
// FetchDocument turns into the load error that fits the document.
QString readNamedFile(const QString& ADir, const QString& AName)
{
    QString dir = ADir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    QFile file(dir + AName.trimmed() + u".xml"_s);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(u"Cannot open %1: %2"_s.arg(file.fileName(), file.errorString()));
    return QString::fromUtf8(file.readAll());
}

// What is being read, for error messages.
struct LoadScope {
    QString docName;
    QString docPath;
    QString schemeName;
    QString ruleXml;
    bool isBlock = false;

    // For errors inside a scheme. The rule text is added only when ruleXml is set, so code that
    // moves on from a rule clears it, or the message would quote a rule that has nothing to do
    // with the error.
    [[noreturn]] void Fail(const QString& AMessage) const
    {
        QString message = u"Scheme loading error: \r\n"_s + AMessage + u"\r\n--------"_s
                          + u"Current document: %1, %2"_s.arg(docName, docPath) + u"\r\n"_s
                          + u"Current scheme name: %1"_s.arg(schemeName) + u"\r\n"_s;
        if (!ruleXml.isEmpty())
            message += (isBlock ? u"Current block code: "_s : u"Current rule code: "_s) + u"\r\n--------"_s
                       + ruleXml + u"\r\n--------"_s;
        throw EQZVSyntaxSchemeLoadError(message);
    }
    [[noreturn]] void FailDocument(const QString& AMessage) const
    {
        throw EQZVSyntaxSchemeLoadError(u"Schemes document loading error: \r\n"_s + AMessage + u"\r\n--------"_s
                                        + u"Current document: %1, %2"_s.arg(docName, docPath));
    }
};

// A missing attribute returns ADefault without the range check, which lets a default lie outside
// the range as a "not given" mark. With default -1 and minimum 0, leaving the attribute out gives
// -1, while writing -1 is an error. An attribute that is present but empty is malformed, not
// missing.
int intAttr(const XmlNode& ANode, const QString& AName, int ADefault, int AMin, int AMax, const LoadScope& AScope)
{
    if (!ANode.has(AName))
        return ADefault;
    bool ok = false;
    const int value = ANode.attr(AName).trimmed().toInt(&ok, 10);
    if (!ok)
        AScope.Fail(u"Malformed int attribute %1"_s.arg(AName));
    if (value < AMin || value > AMax)
        AScope.Fail(u"Int attribute %1 should be in range (%2 given instead): [%3, %4]"_s.arg(AName).arg(value).arg(AMin).arg(AMax));
    return value;
}

// Accepts 1, 0, true and false in any letter case and with surrounding blanks. Anything else, an
// empty value included, fails the load and does not fall back to the default.
bool boolAttr(const XmlNode& ANode, const QString& AName, bool ADefault, const LoadScope& AScope)
{
    if (!ANode.has(AName))
        return ADefault;
    const QString value = ANode.attr(AName).trimmed().toLower();
    if (value == u"1"_s || value == u"true"_s)
        return true;
    if (value == u"0"_s || value == u"false"_s)
        return false;
    AScope.Fail(u"Malformed Boolean attribute %1. 0/1 of \"True\"/\"False\" required"_s.arg(AName));
}

// Named colours the attributes document may use; the platform's usual identifiers.
struct NamedColor {
    const char16_t* name;
    quint32 rgb;
};
// Names must be lower case and without the "cl" prefix, because parseColor brings its input to
// that form before comparing. Values are 0xRRGGBB; the alpha byte is added on return.
constexpr NamedColor namedColors[] = {
    {u"black", 0x000000},  {u"maroon", 0x800000}, {u"green", 0x008000},   {u"olive", 0x808000},
    {u"navy", 0x000080},   {u"purple", 0x800080}, {u"teal", 0x008080},    {u"gray", 0x808080},
    {u"grey", 0x808080},   {u"silver", 0xC0C0C0}, {u"red", 0xFF0000},     {u"lime", 0x00FF00},
    {u"yellow", 0xFFFF00}, {u"blue", 0x0000FF},   {u"fuchsia", 0xFF00FF}, {u"aqua", 0x00FFFF},
    {u"white", 0xFFFFFF},  {u"orange", 0xFFA500}, {u"brown", 0xA52A2A},   {u"darkgreen", 0x006400},
    {u"darkblue", 0x00008B}, {u"darkred", 0x8B0000}, {u"darkgray", 0xA9A9A9}, {u"lightgray", 0xD3D3D3},
};

// Returns an opaque colour, alpha FF. Hex text is read as one number with no padding, so "#FF" is
// 0x0000FF, blue, and not a shorthand for white; more than six digits are refused. Names may carry
// a "cl" prefix: "clNavy" becomes "navy" and gives 0xFF000080. Use AColor only when the result is
// true.
bool parseColor(const QString& AText, quint32& AColor)
{
    const QString text = AText.trimmed();
    if (text.startsWith(u'#')) {
        bool ok = false;
        const QString digits = text.mid(1);
        if (digits.isEmpty() || digits.size() > 6)
            return false;
        const uint value = digits.toUInt(&ok, 16);
        AColor = 0xFF000000u | value;
        return ok;
    }
    QString name = text.toLower();
    if (name.startsWith(u"cl"_s))
        name = name.mid(2);
    for (const auto& c : namedColors) {
        if (name == QStringView(c.name)) {
            AColor = 0xFF000000u | c.rgb;
            return true;
        }
    }
    return false;
}

// One shared expression, compiled on first use. A run of blanks, commas and semicolons counts as
// one separator, so "bold, italic" splits into two words.
const QRegularExpression& listSeparators()
{
    static const QRegularExpression re(u"[\\s,;]+"_s);
    return re;
}

} // namespace

// ---- tokens and codes --------------------------------------------------------------------------

int TQZVEditParser::Impl::RegisterToken(const QString& AName, const TQZVEditAttributes& AAttrs)
{
    auto token = std::make_unique<TokenProps>();
    token->Name = AName;
    token->ID = int(tokens.size());
    token->Attributes = AAttrs;
    token->DefaultContentID = ++nextCode;
    tokenByName.insert(AName, token->ID);
    tokens.push_back(std::move(token));
    return int(tokens.size()) - 1;
}

// Turns a reference into an id and never fails. For "id" in document Pascal it tries "id", then
// "Pascal.id", and otherwise registers "Pascal.id" without attributes. A token of the attributes
// document therefore wins over one of the same name local to the syntax document.
int TQZVEditParser::Impl::TokenRef(const QString& ADocName, const QString& AName)
{
    int id = FindToken(AName);
    if (id < 0)
        id = FindToken(ADocName + u'.' + AName);
    if (id < 0)
        id = RegisterToken(ADocName + u'.' + AName);
    return id;
}

// "kw:begin" -> the code of "begin" within token "keyword"; "id" -> the token's default code.
int TQZVEditParser::Impl::CodeOf(const QString& ADocName, const QString& ACodeName)
{
    const qsizetype colon = ACodeName.indexOf(u':');
    QString tokenPart = (colon < 0 ? ACodeName : ACodeName.left(colon)).trimmed();
    const QString textPart = colon < 0 ? QString() : ACodeName.mid(colon + 1).trimmed();
    // Thrown without document or rule, as this method has no scope; ReadSyntaxBlock catches it and
    // raises it again with them.
    if (tokenPart.isEmpty())
        throw EQZVSyntaxSchemeLoadError(u"Malformed int-code name: "_s + ACodeName);
    // The short forms are expanded before the lookup, so "kw:begin" and "keyword:begin" share one
    // code.
    if (tokenPart == u"kw"_s)
        tokenPart = u"keyword"_s;
    else if (tokenPart == u"sym"_s)
        tokenPart = u"symbol"_s;
    // The reference stays good while more tokens are registered, because the vector holds pointers
    // and only those move when it grows.
    TokenProps& token = *tokens[std::size_t(TokenRef(ADocName, tokenPart))];
    // Both "id" and "id:" end here, since the text after the colon is empty.
    if (textPart.isEmpty())
        return token.DefaultContentID;
    if (const auto it = token.ContentMap.constFind(textPart); it != token.ContentMap.cend())
        return *it;
    // A text gets its code the first time a pattern mentions it; later mentions find it in
    // ContentMap above. The code is entered in both maps so that a text can be found as written or
    // case-folded.
    const int code = ++nextCode;
    token.ContentMap.insert(textPart, code);
    token.ContentMapCI.insert(textPart.toCaseFolded(), code);
    return code;
}

// ---- chains ------------------------------------------------------------------------------------

template <class T> void Chains<T>::Add(T* AItem, const TQZVRegExpFirstChars& AFirst)
{
    for (int c = 0; c < 256; ++c)
        if (AFirst.AcceptedAnsiChars.test(std::size_t(c)))
            buckets[std::size_t(c)].push_back(AItem);
    if (AFirst.AcceptUnicodeChars)
        buckets[256].push_back(AItem);
    empty = false;
}

// Higher priority comes first. The sort is stable, so equal priorities keep the order of the Add
// calls: items added as priorities 0, 5, 0 end up as 5, first 0, second 0. Call it after the last
// Add, because Add appends without regard to priority.
template <class T> void Chains<T>::Order()
{
    for (auto& bucket : buckets)
        std::stable_sort(bucket.begin(), bucket.end(), [](const T* A, const T* B) { return A->Priority > B->Priority; });
}

// The member templates are defined in this source alone, so the two instantiations make them
// available to other sources when linking.
template struct parser_detail::Chains<Rule>;
template struct parser_detail::Chains<SyntaxBlock>;

// ---- the loader --------------------------------------------------------------------------------

namespace {

// Reads one load: the attributes document, then the syntax documents that references reach.
class SchemeLoader {
public:
    explicit SchemeLoader(TQZVEditParser::Impl& AImpl) : m(AImpl) {}

    void LoadAttributes(const QString& AName);
    void LoadSyntax(const QString& AName, bool AIsRoot);
    void Resolve(Scheme& AScheme);
    Scheme* FindOrLoad(const QString& ARef, const QString& ACurrentDoc);

    // Set by LoadSyntax for the root document only; Load uses it to find the scheme to resolve.
    QString rootName; // qualified
    LoadScope scope;
    QHash<QString, QString> docPaths; // document name -> where it was read from

private:
    QString FetchDocument(const QString& AName, bool ASyntax, QString& APath);
    void CreateScheme(const XmlNode& ANode, const QString& ADocName);
    void ReadRegex(Scheme& AScheme, const XmlNode& ANode);
    void ReadBlock(Scheme& AScheme, const XmlNode& ANode, bool AChain);
    void ReadKeywordRegex(Scheme& AScheme, const XmlNode& ANode);
    void ReadSyntaxBlock(Scheme& AScheme, const XmlNode& ANode);
    void Compile(Scheme& AScheme, TQZVRegExp& ARegex, const QString& APattern, bool AIgnoreCase,
                 const QString& AMoreChars, const QString& AMoreSeparators, const QString& AErrorPrefix);
    void ReadTokens(Scheme& AScheme, Rule& ARule, int ARow, const XmlNode& ANode, const QString& APrefix);
    // A regex from an attribute or a child element: the pattern and how to name it in errors.
    QString RegexOf(const XmlNode& ANode, const QString& AAttr, const QString& AChild, QString& AErrorPrefix,
                    const XmlNode*& AChildNode);
    void CollectRules(Scheme& AScheme, Scheme& AFrom, QSet<Scheme*>& AVisited);
    void CollectSkips(Scheme& AScheme, Scheme& AFrom, QSet<Scheme*>& AVisited);

    TQZVEditParser::Impl& m;
    QStringList m_path; // inheritance path, for the cycle message
    int m_depth = 0;    // schemes being resolved, one inside the other
};

// A loader set by the host replaces the directories entirely, and the path is then just the name.
// Whatever platform Exception the read raises is reported as a syntax or colour scheme error, so
// callers of a load see only those two kinds for a document that cannot be fetched.
QString SchemeLoader::FetchDocument(const QString& AName, bool ASyntax, QString& APath)
{
    const auto& loader = ASyntax ? m.syntaxLoader : m.colorLoader;
    try {
        if (loader) {
            APath = AName;
            return loader(AName);
        }
        // The condition groups as (ASyntax or no attrsDir): syntax documents come from schemesDir,
        // and so do attributes documents unless they have a directory of their own.
        const QString dir = ASyntax || m.attrsDir.isEmpty() ? m.schemesDir : m.attrsDir;
        APath = (dir.isEmpty() || dir.endsWith(u'/') ? dir : dir + u'/') + AName.trimmed() + u".xml"_s;
        return readNamedFile(dir, AName);
    } catch (const Exception& e) {
        const QString text = (ASyntax ? u"Error %1 on loading syntax scheme contents. Original message: %2"_s
                                      : u"Error %1 on loading color scheme contents. Original message: %2"_s)
                                 .arg(e.ClassName(), e.Message());
        if (ASyntax) {
            scope.docName = AName;
            scope.docPath = AName;
            scope.FailDocument(text);
        }
        throw EQZVColorSchemeLoadError(text + u"\r\n"_s + u"Attributes document: %1"_s.arg(AName));
    }
}

// Runs before any syntax document, so that token references find the styled tokens and do not
// register blank ones. Children other than Token are ignored. AttributesSet records what was
// given, which tells a colour of 0 apart from no colour.
void SchemeLoader::LoadAttributes(const QString& AName)
{
    QString path;
    const QString text = FetchDocument(AName, false, path);
    const auto fail = [&](const QString& AMessage) {
        throw EQZVColorSchemeLoadError(AMessage + u"\r\n"_s + u"Attributes document: %1"_s.arg(AName));
    };
    const XmlNode root = parseXml(text, fail);
    if (root.name != u"Attributes"_s)
        fail(u"Can't find root <Attributes> node."_s);
    for (const XmlNode& node : root.children) {
        if (node.name != u"Token"_s)
            continue;
        const auto tokenFail = [&](const QString& AMessage) { fail(u"<Token> node reading error: %1"_s.arg(AMessage)); };
        const QString name = node.attr(u"name"_s).trimmed();
        if (name.isEmpty())
            tokenFail(u"<Token> node should have 'name' attribute"_s);
        // RegisterToken does not check this itself, and a duplicate would hide the earlier token
        // from lookups by name.
        if (m.FindToken(name) >= 0)
            fail(u"Attribute 'name' of node <Token> or <TokenAlias> should be unique. Found duplicate: %1"_s.arg(name));
        TQZVEditAttributes attrs;
        if (node.has(u"backgroundColor"_s)) {
            if (!parseColor(node.attr(u"backgroundColor"_s), attrs.BackgroundColor))
                tokenFail(u"Invalid color format for attribute 'backgroundColor'"_s);
            attrs.AttributesSet |= TQZVEditAttributeSet::asBackgroundColor;
        }
        if (node.has(u"textColor"_s)) {
            if (!parseColor(node.attr(u"textColor"_s), attrs.TextColor))
                tokenFail(u"Invalid color format for attribute 'textColor'"_s);
            attrs.AttributesSet |= TQZVEditAttributeSet::asTextColor;
        }
        // An empty fontStyle is valid: the loop finds no word, yet the attribute still counts as
        // given, with no style set.
        if (node.has(u"fontStyle"_s)) {
            for (const QString& word : node.attr(u"fontStyle"_s).split(listSeparators(), Qt::SkipEmptyParts)) {
                const QString w = word.toLower();
                if (w == u"bold"_s)
                    attrs.FontStyle |= TQZVFontStyle::fsBold;
                else if (w == u"italic"_s)
                    attrs.FontStyle |= TQZVFontStyle::fsItalic;
                else if (w == u"underline"_s)
                    attrs.FontStyle |= TQZVFontStyle::fsUnderline;
                else if (w == u"strikeout"_s)
                    attrs.FontStyle |= TQZVFontStyle::fsStrikeOut;
                else
                    tokenFail(u"Invalid 'fontStyle' attribute value: "_s + word);
            }
            attrs.AttributesSet |= TQZVEditAttributeSet::asFontStyle;
        }
        // Each child element is a key and its trimmed text the value; a repeated key keeps the
        // last value. The table is shared through a pointer, so copying the attributes into
        // aliases does not copy the table.
        if (const XmlNode* custom = node.child(u"CustomAttributes"_s)) {
            auto table = std::make_shared<QHash<QString, QString>>();
            for (const XmlNode& pair : custom->children)
                table->insert(pair.name, pair.text.trimmed());
            attrs.CustomAttributes = std::move(table);
            attrs.AttributesSet |= TQZVEditAttributeSet::asCustomAttributes;
        }
        m.RegisterToken(name, attrs);
    }
}

// Called for the root document and again from FindOrLoad while Resolve is under way, hence the
// saved scope. It only stores what the document says; references to other schemes stay names, so
// documents may refer to each other without recursion here.
void SchemeLoader::LoadSyntax(const QString& AName, bool AIsRoot)
{
    const LoadScope saved = scope;
    scope = LoadScope{AName, AName, {}, {}, false};
    const QString text = FetchDocument(AName, true, scope.docPath);
    docPaths.insert(AName, scope.docPath);
    // Marks the document as read. FindOrLoad checks this list, so a reference to a scheme the
    // document lacks ends in an error and does not read it again.
    m.loadedDocs << AName;
    const XmlNode root = parseXml(text, [&](const QString& AMessage) { scope.FailDocument(AMessage); });
    if (root.name != u"SchemeList"_s)
        scope.FailDocument(u"Document should have SchemeList element!"_s);
    if (AIsRoot) {
        const QString rootAttr = root.attr(u"root"_s).trimmed();
        if (rootAttr.isEmpty())
            scope.FailDocument(u"SchemeList element in document should have non-empty 'root' attribute!"_s);
        // For document "Pascal" with root "Main" this is "Pascal.Main", the key form used in the
        // schemes table.
        rootName = AName + u'.' + rootAttr;
    }
    // Aliases: check every name first so a bad one leaves no token behind.
    std::vector<std::pair<QString, QString>> aliases;
    for (const XmlNode& node : root.children) {
        if (node.name != u"TokenAlias"_s)
            continue;
        const QString name = node.attr(u"name"_s).trimmed();
        if (name.isEmpty())
            scope.FailDocument(u"Attribute 'name' of node <Token> should exist and be non-empty"_s);
        // The name must be free as a global token, as a token of this document and among the
        // aliases collected so far, which are not registered yet and so are checked separately.
        if (m.FindToken(name) >= 0 || m.FindToken(AName + u'.' + name) >= 0
            || std::any_of(aliases.begin(), aliases.end(), [&](const auto& a) { return a.first == name; }))
            scope.FailDocument(u"Attribute 'name' of node <Token> or <TokenAlias> should be unique. Found duplicate: %1"_s.arg(name));
        aliases.emplace_back(name, node.attr(u"baseToken"_s).trimmed());
    }
    // Aliases are registered in document order, so one may build on an earlier alias of the same
    // document. The base's attributes are copied, not linked. An unknown base gives an alias
    // without attributes rather than an error.
    for (const auto& [name, base] : aliases) {
        int baseId = m.FindToken(base);
        if (baseId < 0)
            baseId = m.FindToken(AName + u'.' + base);
        const TQZVEditAttributes attrs = baseId >= 0 ? m.tokens[std::size_t(baseId)]->Attributes : TQZVEditAttributes{};
        m.RegisterToken(AName + u'.' + name, attrs);
    }
    // Schemes come after the aliases, because reading a rule resolves its token references at
    // once; an alias not yet registered would be created blank under the same name.
    for (const XmlNode& node : root.children)
        if (node.name == u"Scheme"_s)
            CreateScheme(node, AName);
    // Load fetches the root with at(), which would otherwise throw an exception that names neither
    // document nor scheme.
    if (AIsRoot && !m.schemes.count(rootName))
        scope.FailDocument(u"Can't find root Scheme element with name '%1' in document!"_s.arg(root.attr(u"root"_s).trimmed()));
    scope = saved;
}

// Reads children by kind, and the order matters twice. Case and word character settings must be
// known before patterns are compiled and keywords stored, and the order in which rules are
// appended decides between rules of equal priority: Regex, then RegexBlock, ChainBlock and
// KeywordRegex.
void SchemeLoader::CreateScheme(const XmlNode& ANode, const QString& ADocName)
{
    auto scheme = std::make_unique<Scheme>();
    Scheme& s = *scheme;
    s.DocName = ADocName;
    const QString name = ANode.attr(u"name"_s).trimmed();
    scope.schemeName = name;
    scope.ruleXml.clear();
    if (name.isEmpty())
        scope.Fail(u"Scheme has no name!"_s);
    s.Name = ADocName + u'.' + name;
    scope.schemeName = s.Name;
    const auto addParent = [&](const QString& ARef) {
        if (ARef.trimmed().isEmpty())
            scope.Fail(u"Empty 'inherit' attribute! Should be valid scheme reference!"_s);
        s.ParentSchemeNames << ARef.trimmed();
    };
    if (ANode.has(u"inherit"_s))
        addParent(ANode.attr(u"inherit"_s));
    if (ANode.has(u"inherit0"_s))
        addParent(ANode.attr(u"inherit0"_s));
    // Numbered parents are read up to the first gap: with inherit1 and inherit3 given, only
    // inherit1 is taken. The order of parents matters, since their rules are tried in that order
    // when priorities are equal.
    for (int i = 1; ANode.has(u"inherit%1"_s.arg(i)); ++i)
        addParent(ANode.attr(u"inherit%1"_s.arg(i)));
    s.DefaultToken = m.TokenRef(ADocName, ANode.has(u"defaultToken"_s) ? ANode.attr(u"defaultToken"_s).trimmed() : u"default"_s);
    s.AllIgnoreCase = boolAttr(ANode, u"allIgnoreCase"_s, false, scope);
    // Follows allIgnoreCase unless given itself, so a scheme can ignore case in its patterns and
    // still compare keywords exactly, or the reverse.
    s.KeywordsIgnoreCase = boolAttr(ANode, u"keywordsIgnoreCase"_s, s.AllIgnoreCase, scope);
    // Takes a setting from the attribute or, failing that, from the child element with a capital
    // first letter, such as moreWordChars and then MoreWordChars. The attribute is kept with its
    // blanks and wins even when empty; the child's text is trimmed.
    const auto textSetting = [&](const QString& AName) {
        if (ANode.has(AName))
            return ANode.attr(AName);
        QString child = AName;
        child[0] = child[0].toUpper();
        const XmlNode* c = ANode.child(child);
        return c ? c->text.trimmed() : QString();
    };
    s.MoreWordSeparators = textSetting(u"moreWordSeparators"_s);
    s.MoreWordChars = textSetting(u"moreWordChars"_s);
    s.SyntaxTailMaxLength = intAttr(ANode, u"syntaxTailMaxLength"_s, 500, 0, MaxInt, scope);

    for (const XmlNode& c : ANode.children)
        if (c.name == u"Inherit"_s)
            addParent(c.has(u"scheme"_s) ? c.attr(u"scheme"_s) : c.text);
    for (const XmlNode& c : ANode.children)
        if (c.name == u"Regex"_s)
            ReadRegex(s, c);
    for (const XmlNode& c : ANode.children)
        if (c.name == u"RegexBlock"_s)
            ReadBlock(s, c, false);
    for (const XmlNode& c : ANode.children)
        if (c.name == u"ChainBlock"_s)
            ReadBlock(s, c, true);
    scope.ruleXml.clear();
    for (const XmlNode& c : ANode.children) {
        if (c.name == u"Keyword"_s) {
            const QString word = c.text.trimmed();
            if (word.isEmpty())
                scope.Fail(u"Empty 'Keyword' node!"_s);
            // Words are stored case-folded when case is ignored, so whoever looks one up has to
            // fold it in the same way.
            s.keywords.insert(s.KeywordsIgnoreCase ? word.toCaseFolded() : word, true);
        } else if (c.name == u"Keywords"_s) {
            const QString list = c.text.trimmed();
            if (list.isEmpty())
                scope.Fail(u"Empty keywords list in 'Keywords' node!"_s);
            for (const QString& word : list.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts))
                s.keywords.insert(s.KeywordsIgnoreCase ? word.toCaseFolded() : word, true);
        }
    }
    // Only the first KeywordRegex is read. The words collected above do nothing by themselves:
    // without this element no Keywords rule is added to the scheme.
    if (const XmlNode* c = ANode.child(u"KeywordRegex"_s))
        ReadKeywordRegex(s, *c);
    for (const XmlNode& c : ANode.children)
        if (c.name == u"SyntaxBlock"_s)
            ReadSyntaxBlock(s, c);
    scope.ruleXml.clear();
    // Names are only collected here, as tokens may still be registered later; CollectSkips turns
    // them into ids.
    for (const XmlNode& c : ANode.children)
        if (c.name == u"SkipSyntaxToken"_s)
            s.skipTokenNames << (c.has(u"token"_s) ? c.attr(u"token"_s) : c.text).split(listSeparators(), Qt::SkipEmptyParts);
    // Stored only once fully read. The rules already point at the Scheme object, which stays put
    // because only its owning pointer moves. A later scheme of the same qualified name replaces
    // the earlier one, and nothing refers to that one yet, as references are resolved after the
    // document is read.
    m.schemes[s.Name] = std::move(scheme);
}

// Combines the rule's own word characters and separators with those of the scheme, so a rule can
// add to the scheme's set but not take from it. AErrorPrefix must hold %1 for the pattern and %2
// for the message.
void SchemeLoader::Compile(Scheme& AScheme, TQZVRegExp& ARegex, const QString& APattern, bool AIgnoreCase,
                           const QString& AMoreChars, const QString& AMoreSeparators, const QString& AErrorPrefix)
{
    ARegex.SetWordChars(AMoreChars + AScheme.MoreWordChars, AMoreSeparators + AScheme.MoreWordSeparators);
    TQZVRegExpOptions options = roExtended;
    if (AIgnoreCase)
        options |= roIgnoreCase;
    try {
        ARegex.Compile(APattern, options);
    } catch (const EQZVRegExpError& e) {
        // Both values go in through a single arg call, so a "%2" inside the pattern itself is left
        // alone.
        scope.Fail(AErrorPrefix.arg(APattern, e.Message()));
    }
}

// Looks for the pattern in the attribute first. With AChild empty it then tries the node's own
// text, otherwise the text of the named child. AChildNode is non-null on return only when the
// pattern came from that child, which tells the caller where to find the settings that go with it.
// If nothing is found the load fails, so a returned pattern is never blank.
QString SchemeLoader::RegexOf(const XmlNode& ANode, const QString& AAttr, const QString& AChild, QString& AErrorPrefix,
                              const XmlNode*& AChildNode)
{
    AChildNode = nullptr;
    const QString value = ANode.attr(AAttr);
    if (!value.trimmed().isEmpty()) {
        // The "%1, error: %2" part is appended after arg has run, so those two placeholders remain
        // for the compile error to fill.
        AErrorPrefix = u"Error in '%1' attribute in %2 node: regex: "_s.arg(AAttr, ANode.name) + u"%1, error: %2"_s;
        return value;
    }
    if (AChild.isEmpty()) {
        if (!ANode.text.trimmed().isEmpty()) {
            AErrorPrefix = u"Error in regex node text in regex node '%1': regex: "_s.arg(ANode.name) + u"%1, error: %2"_s;
            return ANode.text;
        }
        scope.Fail(u"Regex attribute '%1' and node text is empty in regex node '%2'"_s.arg(AAttr, ANode.name));
    }
    AChildNode = ANode.child(AChild);
    if (AChildNode && !AChildNode->text.trimmed().isEmpty()) {
        AErrorPrefix = u"Error in '%1' subnode in %2 node: regex: "_s.arg(AChild, ANode.name) + u"%1, error: %2"_s;
        return AChildNode->text;
    }
    if (ANode.has(AAttr))
        scope.Fail(u"Regex attribute '%1' is empty in node '%2'"_s.arg(AAttr, ANode.name));
    scope.Fail(u"Regex subnode '%1' is empty in node '%2'"_s.arg(AChild, ANode.name));
}

// Needs the row's regex compiled, as its group count sets the size of the row and the attributes
// looked at: a count of 2 reads token0 and token1. A group without a token keeps -1, and HasTokens
// tells whether the row has a token at all. With APrefix "start_" the names become start_token0
// and so on.
void SchemeLoader::ReadTokens(Scheme& AScheme, Rule& ARule, int ARow, const XmlNode& ANode, const QString& APrefix)
{
    const TQZVRegExp& regex = ARow == 0 ? ARule.StartRegex : ARule.EndRegex;
    auto& row = ARule.Tokens[std::size_t(ARow)];
    row.assign(std::size_t(regex.GroupCount()), -1);
    for (int g = 0; g < regex.GroupCount(); ++g) {
        const QString attr = APrefix + u"token%1"_s.arg(g);
        if (!ANode.has(attr))
            continue;
        const QString ref = ANode.attr(attr).trimmed();
        if (ref.isEmpty())
            scope.Fail(u"Token attribute '%1' should be valid token reference!"_s.arg(attr));
        row[std::size_t(g)] = m.TokenRef(AScheme.DocName, ref);
        ARule.HasTokens[std::size_t(ARow)] = true;
    }
}

void SchemeLoader::ReadRegex(Scheme& AScheme, const XmlNode& ANode)
{
    auto rule = std::make_unique<Rule>();
    Rule& r = *rule;
    r.kind = Rule::Kind::Regex;
    r.scheme = &AScheme;
    r.xml = xmlOf(ANode);
    scope.ruleXml = r.xml;
    scope.isBlock = false;
    QString prefix;
    const XmlNode* child = nullptr;
    const QString pattern = RegexOf(ANode, u"regex"_s, {}, prefix, child);
    Compile(AScheme, r.StartRegex, pattern, AScheme.AllIgnoreCase, ANode.attr(u"moreWordChars"_s),
            ANode.attr(u"moreWordSeparators"_s), prefix);
    ReadTokens(AScheme, r, 0, ANode, {});
    // Only the name is kept; Resolve finds the scheme later, which lets rules refer to schemes
    // further down or in other documents.
    r.InnerSchemeName = ANode.attr(u"innerScheme"_s).trimmed();
    if (!r.InnerSchemeName.isEmpty() && r.HasTokens[0])
        scope.Fail(u"Regex node can't contain both 'innerScheme' and 'token' attributes!"_s);
    r.InnerContentGroup = intAttr(ANode, u"innerContentGroup"_s, -1, 0, MaxInt, scope);
    r.Priority = intAttr(ANode, u"priority"_s, 0, 0, MaxInt, scope);
    r.LineBound = boolAttr(ANode, u"lineBound"_s, false, scope);
    AScheme.rules.push_back(std::move(rule));
}

// Reads both kinds of block. A ChainBlock has no start pattern, since it is entered from another
// block that names it, so it needs a name, while its start row and inner content group stay at
// their defaults.
void SchemeLoader::ReadBlock(Scheme& AScheme, const XmlNode& ANode, bool AChain)
{
    auto rule = std::make_unique<Rule>();
    Rule& r = *rule;
    r.kind = AChain ? Rule::Kind::ChainBlock : Rule::Kind::RegexBlock;
    r.scheme = &AScheme;
    r.xml = xmlOf(ANode);
    scope.ruleXml = r.xml;
    scope.isBlock = false;
    if (AChain) {
        r.Name = ANode.attr(u"name"_s).trimmed();
        // Other rule kinds have an empty Name and this one is non-empty, so only chain blocks can
        // collide. The new rule is not in the list yet and cannot match itself.
        if (r.Name.isEmpty()
            || std::any_of(AScheme.rules.begin(), AScheme.rules.end(), [&](const auto& o) { return o->Name == r.Name; }))
            scope.Fail(u"Chain block should have unique name in scheme"_s);
    }
    // Reads the start part (row 0) or the end part (row 1). If the pattern came from a child
    // element, its word settings are read there too; otherwise they come from prefixed attributes
    // such as end_moreWordChars.
    const auto readPart = [&](int ARow, const QString& AAttr, const QString& AChild) {
        QString prefix;
        const XmlNode* child = nullptr;
        const QString pattern = RegexOf(ANode, AAttr, AChild, prefix, child);
        TQZVRegExp& regex = ARow == 0 ? r.StartRegex : r.EndRegex;
        const QString more = child ? child->attr(u"moreWordChars"_s) : ANode.attr(AAttr + u"_moreWordChars"_s);
        const QString seps = child ? child->attr(u"moreWordSeparators"_s) : ANode.attr(AAttr + u"_moreWordSeparators"_s);
        Compile(AScheme, regex, pattern, AScheme.AllIgnoreCase, more, seps, prefix);
        // Group tokens: on the child when it gives any, else <part>_token%d on the block.
        bool childHasTokens = false;
        // Attributes starting with "token" on the child switch token reading to the child for all
        // groups. The two places are not mixed: once the child has token0, an end_token1 on the
        // block is ignored.
        if (child)
            for (const auto& a : child->attrs)
                childHasTokens = childHasTokens || a.name().startsWith(u"token"_s);
        if (childHasTokens)
            ReadTokens(AScheme, r, ARow, *child, {});
        else
            ReadTokens(AScheme, r, ARow, ANode, AAttr + u'_');
    };
    if (!AChain)
        readPart(0, u"start"_s, u"Start"_s);
    readPart(1, u"end"_s, u"End"_s);
    r.InnerSchemeName = ANode.attr(u"innerScheme"_s).trimmed();
    if (r.InnerSchemeName.isEmpty())
        scope.Fail(u"innerScheme should be set and be valid scheme reference!"_s);
    r.CloseInnerSchemes = boolAttr(ANode, u"closeInnerSchemes"_s, false, scope);
    r.ChainedBlockRuleName = ANode.attr(u"chainBlock"_s).trimmed();
    if (!AChain) {
        r.InnerContentGroup = intAttr(ANode, u"innerContentGroup"_s, -1, 0, MaxInt, scope);
        // Can only be checked after the start part is compiled. A value that was left out is -1
        // and passes.
        if (r.InnerContentGroup >= r.StartRegex.GroupCount())
            scope.Fail(u"innerContentGroup should be < %1 (start regex sub-expressions count)!"_s.arg(r.StartRegex.GroupCount()));
    }
    r.Priority = intAttr(ANode, u"priority"_s, 0, 0, MaxInt, scope);
    r.LineBound = boolAttr(ANode, u"lineBound"_s, false, scope);
    AScheme.rules.push_back(std::move(rule));
}

// Compiled with the keyword case setting, not allIgnoreCase, so that pattern and word table agree
// on case.
void SchemeLoader::ReadKeywordRegex(Scheme& AScheme, const XmlNode& ANode)
{
    auto rule = std::make_unique<Rule>();
    Rule& r = *rule;
    r.kind = Rule::Kind::Keywords;
    r.scheme = &AScheme;
    r.xml = xmlOf(ANode);
    scope.ruleXml = r.xml;
    scope.isBlock = false;
    QString prefix;
    const XmlNode* child = nullptr;
    const QString pattern = RegexOf(ANode, u"regex"_s, {}, prefix, child);
    Compile(AScheme, r.StartRegex, pattern, AScheme.KeywordsIgnoreCase, ANode.attr(u"moreWordChars"_s),
            ANode.attr(u"moreWordSeparators"_s), prefix);
    // The default of -1 puts this rule behind rules of the default priority 0, which therefore get
    // the first try at a word. Unlike for other rules, negative values are allowed here.
    r.Priority = intAttr(ANode, u"priority"_s, -1, -MaxInt, MaxInt, scope);
    // This holds the token "id" (or the document's own, such as "Pascal.id"), not the "keyword"
    // token; that one is in the parser's field of the same name, set by Load.
    r.keywordToken = m.TokenRef(AScheme.DocName, u"id"_s);
    // Token attributes on the node are not read. The row is filled with -1 for each group and
    // HasTokens is still set, marking the rule as one that yields tokens.
    r.Tokens[0].assign(std::size_t(r.StartRegex.GroupCount()), -1);
    r.HasTokens[0] = true;
    AScheme.rules.push_back(std::move(rule));
}

// Unlike the other rules, these patterns match a sequence of token codes, not characters. The
// names inside a pattern are turned into codes while it compiles, which may register tokens and
// codes as a side effect.
void SchemeLoader::ReadSyntaxBlock(Scheme& AScheme, const XmlNode& ANode)
{
    auto block = std::make_unique<SyntaxBlock>();
    SyntaxBlock& b = *block;
    b.xml = xmlOf(ANode);
    scope.ruleXml = b.xml;
    scope.isBlock = true;
    const QString docName = AScheme.DocName;
    const auto compileCodes = [&](TQZVRegExp& ARegex, const QString& AAttr, const QString& AChild) {
        QString prefix;
        const XmlNode* child = nullptr;
        const QString pattern = RegexOf(ANode, AAttr, AChild, prefix, child);
        try {
            ARegex.CompileCodes(pattern, [&](const QString& AName) { return m.CodeOf(docName, AName); });
        } catch (const EQZVRegExpError& e) {
            scope.Fail(prefix.arg(pattern, e.Message()));
        } catch (const EQZVSyntaxSchemeLoadError& e) {
            scope.Fail(e.Message());
        }
    };
    compileCodes(b.StartRegex, u"start"_s, u"Start"_s);
    compileCodes(b.EndRegex, u"end"_s, u"End"_s);
    b.Capture = boolAttr(ANode, u"capture"_s, false, scope);
    b.Priority = intAttr(ANode, u"priority"_s, 0, -MaxInt, MaxInt, scope);
    // A value of 1 is accepted but raised to 2, so MinLines is never below 2.
    b.MinLines = std::max(2, intAttr(ANode, u"minLines"_s, 2, 1, MaxInt, scope));
    if (ANode.has(u"startGroupUsed"_s)) {
        bool ok = false;
        b.StartGroupUsed = ANode.attr(u"startGroupUsed"_s).trimmed().toInt(&ok);
        // The group must exist in the compiled start pattern; with a count of 3 the valid values
        // are 0 to 2. Without the attribute the field keeps its default and no check is made.
        if (!ok || b.StartGroupUsed < 0 || b.StartGroupUsed >= b.StartRegex.GroupCount())
            scope.Fail(u"startGroupUsed should be >=0  and < (regex groups count: %1)"_s.arg(b.StartRegex.GroupCount()));
    }
    if (ANode.has(u"endGroupUsed"_s)) {
        bool ok = false;
        b.EndGroupUsed = ANode.attr(u"endGroupUsed"_s).trimmed().toInt(&ok);
        if (!ok || b.EndGroupUsed < 0 || b.EndGroupUsed >= b.EndRegex.GroupCount())
            scope.Fail(u"endGroupUsed should be >=0  and < (regex groups count: %1)"_s.arg(b.EndRegex.GroupCount()));
    }
    AScheme.blocks.push_back(std::move(block));
}

// A reference without a dot means a scheme of the current document; "Html.Script" names document
// Html, split at the first dot. The document is read if it has not been, which may add many
// schemes. The returned scheme is not necessarily resolved; Resolve has to be called on it.
Scheme* SchemeLoader::FindOrLoad(const QString& ARef, const QString& ACurrentDoc)
{
    QString qualified = ARef;
    QString docName = ACurrentDoc;
    if (const qsizetype dot = ARef.indexOf(u'.'); dot >= 0) {
        docName = ARef.left(dot);
        if (docName.trimmed().isEmpty())
            scope.Fail(u"Scheme reference <%1> does not have corresponding document"_s.arg(ARef));
    } else {
        qualified = ACurrentDoc + u'.' + ARef;
    }
    auto it = m.schemes.find(qualified);
    if (it == m.schemes.end() && !m.loadedDocs.contains(docName)) {
        LoadSyntax(docName, false);
        // Looked up again because the earlier result was the end iterator, and reading the
        // document has changed the table since.
        it = m.schemes.find(qualified);
    }
    if (it == m.schemes.end())
        scope.Fail(u"Can't find referrent scheme for name '%1'!"_s.arg(ARef));
    return it->second.get();
}

// Adds the scheme's own rules and blocks, then those of each parent, depth first, so a scheme
// comes before its ancestors at equal priority. If A inherits B and C, and both inherit D, the
// order is A, B, D, C; the visited set keeps D from being added twice. The rules still belong to
// the scheme that declared them.
void SchemeLoader::CollectRules(Scheme& AScheme, Scheme& AFrom, QSet<Scheme*>& AVisited)
{
    if (AVisited.contains(&AFrom))
        return;
    AVisited.insert(&AFrom);
    for (const auto& r : AFrom.rules) {
        if (r->kind == Rule::Kind::ChainBlock)
            continue; // entered only through chainBlock, never by its own start
        AScheme.RulesHash.Add(r.get(), r->StartRegex.FirstChars());
    }
    for (const auto& b : AFrom.blocks)
        AScheme.SynBlocksHash.Add(b.get(), b->StartRegex.FirstChars());
    for (Scheme* parent : AFrom.ParentSchemes)
        CollectRules(AScheme, *parent, AVisited);
}

void SchemeLoader::CollectSkips(Scheme& AScheme, Scheme& AFrom, QSet<Scheme*>& AVisited)
{
    if (AVisited.contains(&AFrom))
        return;
    AVisited.insert(&AFrom);
    // The name is looked up exactly as written, without the document prefix, and an unknown name
    // is skipped without error.
    for (const QString& name : AFrom.skipTokenNames)
        if (const int id = m.FindToken(name); id >= 0)
            AScheme.SkipSyntaxTokens[std::size_t(id)] = true;
    for (Scheme* parent : AFrom.ParentSchemes)
        CollectSkips(AScheme, *parent, AVisited);
}

// Works in stages: parents first, then pointers to inner schemes, then the inner schemes
// themselves, and last the lookup tables, which need the parents. Two flags separate the cases:
// resolving stops the recursion when a scheme is met again, while loading marks the stage in which
// meeting it as a parent is a real cycle.
void SchemeLoader::Resolve(Scheme& AScheme)
{
    if (AScheme.resolved || AScheme.resolving)
        return; // a scheme may enter itself (or one that enters it) as an inner scheme
    AScheme.resolving = true;
    AScheme.loading = true;
    const LoadScope saved = scope;
    scope.docName = AScheme.DocName;
    scope.docPath = docPaths.value(AScheme.DocName, AScheme.DocName);
    scope.schemeName = AScheme.Name;
    // The count drops again only on success; a throw ends the whole load and the loader with it.
    if (++m_depth > MaxSchemeDepth)
        scope.Fail(u"Schemes reference each other more than %1 deep (through inherit and innerScheme)"_s.arg(MaxSchemeDepth));
    for (const QString& parentName : AScheme.ParentSchemeNames) {
        scope.schemeName = AScheme.Name;
        scope.ruleXml.clear();
        m_path << AScheme.Name;
        Scheme* parent = FindOrLoad(parentName, AScheme.DocName);
        // Must come before the Resolve call, which returns silently for a scheme already in
        // progress. If A inherits B and B inherits A, then inside B the path is A, B and the
        // parent A is still loading, so the message shows A -> B -> A.
        if (parent->loading)
            scope.Fail(u"Cyclic reference in inherit chain! ==> Chain: "_s + (m_path + QStringList{parent->Name}).join(u" -> "_s));
        Resolve(*parent);
        AScheme.ParentSchemes.push_back(parent);
        m_path.removeLast();
    }
    for (const auto& r : AScheme.rules) {
        if (r->InnerSchemeName.isEmpty())
            continue;
        scope.schemeName = AScheme.Name;
        scope.ruleXml = r->xml;
        r->InnerScheme = FindOrLoad(r->InnerSchemeName, AScheme.DocName);
    }
    AScheme.loading = false; // inner schemes may enter this one again: that is no cycle
    // An inner scheme may inherit this one while it is still unfinished. That works because the
    // parents are already in place and CollectRules reads rules and ParentSchemes directly, not
    // the parent's tables, which are filled only below.
    for (const auto& r : AScheme.rules)
        if (r->InnerScheme)
            Resolve(*r->InnerScheme);
    QSet<Scheme*> visited;
    CollectRules(AScheme, AScheme, visited);
    AScheme.RulesHash.Order();
    AScheme.SynBlocksHash.Order();
    // Indexed by token id. It has to cover the tokens known now, because CollectSkips writes into
    // it next; Load later sets every table to the final token count.
    AScheme.SkipSyntaxTokens.assign(m.tokens.size() + 64, false);
    visited.clear();
    CollectSkips(AScheme, AScheme, visited);
    scope.schemeName = AScheme.Name;
    for (const auto& r : AScheme.rules) {
        if (r->ChainedBlockRuleName.isEmpty())
            continue;
        scope.ruleXml = r->xml;
        // Only the scheme's own rules are searched, so a chain block declared in a parent cannot
        // be named here.
        const auto it = std::find_if(AScheme.rules.begin(), AScheme.rules.end(), [&](const auto& o) {
            return o->kind == Rule::Kind::ChainBlock && o->Name == r->ChainedBlockRuleName;
        });
        if (it == AScheme.rules.end())
            scope.Fail(u"Can't find chain block by name '%1'"_s.arg(r->ChainedBlockRuleName));
        r->ChainedBlockRule = it->get();
    }
    AScheme.resolved = true;
    scope = saved;
    --m_depth;
}

} // namespace

// Returns the parser to the state before any load; ids and codes handed out earlier mean nothing
// afterwards. With nextCode at -1 the next load starts again from code 0, as RegisterToken and
// CodeOf increment before use.
void TQZVEditParser::Impl::Unload()
{
    ResetParse();
    schemes.clear();
    tokens.clear();
    tokenByName.clear();
    loadedDocs.clear();
    root = nullptr;
    nextCode = -1;
    keywordToken = -1;
    defaultToken = -1;
}

// Either everything succeeds or nothing stays loaded: the old schemes go first, and any exception
// clears the partial result before it is passed on. The old schemes are not brought back after a
// failure.
void TQZVEditParser::Impl::Load(const QString& ADocName, const QString& AAttrsDocName)
{
    Unload();
    try {
        SchemeLoader loader(*this);
        loader.LoadAttributes(AAttrsDocName);
        loader.LoadSyntax(ADocName, true);
        Scheme* rootScheme = schemes.at(loader.rootName).get();
        loader.Resolve(*rootScheme);
        // Looks for the plain name only, so a document's own "Pascal.keyword" does not count, and
        // registers a token without attributes if there is none. This has to happen before the
        // skip tables are resized below, as it can add tokens.
        keywordToken = FindToken(u"keyword"_s) >= 0 ? FindToken(u"keyword"_s) : RegisterToken(u"keyword"_s);
        defaultToken = FindToken(u"default"_s) >= 0 ? FindToken(u"default"_s) : RegisterToken(u"default"_s);
        // Tokens registered while resolving (a later document's) widen every skip table.
        for (auto& [name, scheme] : schemes)
            scheme->SkipSyntaxTokens.resize(tokens.size(), false);
        // Set last, so root stays null until every step that can fail is done.
        root = rootScheme;
    } catch (...) {
        Unload();
        throw;
    }
}

} // namespace qzv
