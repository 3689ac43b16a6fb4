// Conversions between the binary and the text form of the component stream, by syntax alone.
#include "ObjectText.h"

#include "RtlConsts.h"
#include "Stream.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Two recursive converters do the work: BinaryToText walks the binary form with one byte of
// lookahead and gathers the text in memory, while TextToBinary scans a decoded string and hands
// each token to a TWriter. Both share the identifier and float helpers at the top, so the first
// can refuse a name or number that the second would read differently. Each keeps its position and
// nesting depth in members, so an instance serves one conversion. The functions at the end wrap
// them for streams; ReadComponentFromStream detects the format, converts text to a temporary
// binary and passes the map of offsets to source lines to the reader.
constexpr char utf8Bom[] = "\xEF\xBB\xBF";
constexpr int stringPieceLength = 64;  // characters of a string per text line
constexpr int binaryBytesPerLine = 32;

// ======================================================================================
// What the text reader reads back: both directions use these, so that the writer can refuse
// what the reader would read as something else.

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_'; }
// Neither this test nor isIdentStart accepts a dot. A keyword followed by a dot therefore still
// counts as a whole word in peekKeyword, which is why startsWithWord exists.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// ident := letter (letter | digit)*; with ADots, ident ('.' ident)*
bool isTextIdent(QStringView AText, bool ADots)
{
    // True at the beginning and again after a dot, where a letter or underscore must follow.
    // "Font.Name" passes with ADots; "Font..Name" fails at the second dot, and "Font." and the
    // empty string fail at the final return because a part is still awaited.
    bool atStart = true;
    for (const QChar c : AText) {
        if (atStart) {
            if (!isIdentStart(c))
                return false;
            atStart = false;
        } else if (c == u'.' && ADots) {
            atStart = true;
        } else if (!isIdentChar(c)) {
            return false;
        }
    }
    return !atStart;
}

// The first part of a dotted name equals one of AWords: the reader takes such a name for the word.
bool startsWithWord(QStringView AName, std::initializer_list<QStringView> AWords)
{
    // Without a dot indexOf gives -1, and left(-1) returns the whole name. For "End.Left" the
    // first part is "End", which the text reader would take for the closing keyword of the object.
    const QStringView first = AName.left(AName.indexOf(u'.'));
    return std::any_of(AWords.begin(), AWords.end(),
                       [&](QStringView AWord) { return first.compare(AWord, Qt::CaseInsensitive) == 0; });
}

// INF and NAN, with the suffix s (single) or d (date) where the type is not extended.
bool isSpecialFloatWord(QStringView AWord, char16_t* ASuffix = nullptr)
{
    QStringView word = AWord;
    char16_t suffix = 0;
    // The suffix is recognised by length: "INFS" becomes "INF" with suffix s, and "NAN" stays as
    // it is. A four-letter word such as "INFX" keeps its length and fails the comparison below.
    // ASuffix is written on a match alone, so a caller must not rely on it after false.
    if (word.size() == 4 && (word.back() == u's' || word.back() == u'S' || word.back() == u'd' || word.back() == u'D')) {
        suffix = char16_t(word.back().toLower().unicode());
        word.chop(1);
    }
    if (word.compare(u"INF", Qt::CaseInsensitive) != 0 && word.compare(u"NAN", Qt::CaseInsensitive) != 0)
        return false;
    if (ASuffix)
        *ASuffix = suffix;
    return true;
}

// Identifier values that the reader turns into other value types.
bool isReservedIdent(QStringView AIdent)
{
    // This covers the suffixed forms too, so an identifier spelled NAND is reserved: the text
    // reader would take it for a date NaN.
    if (isSpecialFloatWord(AIdent))
        return true;
    for (const QStringView word : {u"True", u"False", u"nil", u"Null"})
        if (AIdent.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// AWord comes without its sign but may carry a suffix, so three characters decide between the two
// values. Anything other than INF gives NaN, so callers check the word first. Negating a NaN flips
// its sign bit, which keeps -NAN distinct from NAN.
template <class F> F specialFloat(QStringView AWord, bool ANegative)
{
    const F value = AWord.left(3).compare(u"INF", Qt::CaseInsensitive) == 0
        ? std::numeric_limits<F>::infinity() : std::numeric_limits<F>::quiet_NaN();
    return ANegative ? -value : value;
}

// A decimal literal as the reader takes it. from_chars refuses long double results that
// underflow into the subnormal range; the C library's strto* gives them correctly rounded.
// Overflow and underflow to zero stay errors.
template <class F> bool parseFloat(const QByteArray& AText, F& AValue)
{
    const char* first = AText.constData();
    const char* last = first + AText.size();
    const auto result = std::from_chars(first, last, AValue);
    // The whole literal must be consumed; a number followed by other characters is refused here,
    // before the range fallback is considered.
    if (result.ptr != last)
        return false;
    if (result.ec == std::errc())
        return true;
    if (result.ec != std::errc::result_out_of_range)
        return false;
    // strtof and its relatives take the decimal point from the current locale, so a C locale is
    // created once and kept for the life of the process. They also need a terminated string, which
    // QByteArray supplies.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    F value;
    if constexpr (std::is_same_v<F, float>)
        value = strtof_l(first, &end, cLocale);
    else if constexpr (std::is_same_v<F, double>)
        value = strtod_l(first, &end, cLocale);
    else
        value = strtold_l(first, &end, cLocale);
    // After a range error an infinite result means overflow and a zero means underflow to nothing.
    // Both are refused, so "1e999" read as a double fails. A literal zero does not get this far,
    // since from_chars accepts it.
    if (end != last || !std::isfinite(value) || value == 0)
        return false;
    AValue = value;
    return true;
}

// The bytes a value is stored in (10 for extended).
template <class F> QByteArray floatBytes(F AValue)
{
    // Comparing bytes rather than values lets convertFloat tell -0.0 from 0.0 and match a NaN with
    // itself, neither of which == can do. A long double is cut to 10 bytes because the padding
    // after them has no defined content.
    unsigned char bytes[sizeof(F)] = {};
    std::memcpy(bytes, &AValue, sizeof(F));
    return QByteArray(reinterpret_cast<const char*>(bytes), std::is_same_v<F, long double> ? 10 : qsizetype(sizeof(F)));
}

// ======================================================================================
// Binary to text

class BinaryToText {
public:
    // Holds a reference, so the stream must outlive the converter. The input must also be seekable
    // and know its size: the lookahead steps back one byte, and lengths are checked against the
    // bytes that remain.
    explicit BinaryToText(TStream& AInput) : m_input(AInput) {}

    // Starts at the stream's current position, reads the signature and one root object, and
    // requires the stream to end there. The text is returned whole, so a caller that writes it
    // afterwards produces no partial output when the conversion throws.
    QString convert()
    {
        char signature[4];
        if (m_input.Read(signature, 4) != 4 || std::memcmp(signature, FilerSignature, 4) != 0)
            throw EInvalidImage(message(RtlMessage::InvalidImage));
        convertObject(0);
        if (const qint64 at = m_input.Position(); at < m_input.Size())
            throw EReadError(atByte(messageText(RtlMessage::DataAfterEnd), at));
        return m_text;
    }

private:
    // What a name is in the text, and so what the reader accepts there.
    enum class NameKind { Class, Component, Property, ItemProperty, Ident, SetElement };

    static QString atByte(const QString& AMessage, qint64 AOffset)
    {
        return message(RtlMessage::ByteInfo, AMessage, AOffset);
    }
    static QString atByte(const char16_t* AMessage, qint64 AOffset)
    {
        return atByte(QString::fromUtf16(AMessage), AOffset);
    }
    // Used where the bytes run out or a length cannot be right. It raises a read error, whereas
    // notText raises a write error for data that is well formed but has no text that reads back
    // the same.
    [[noreturn]] static void damaged(qint64 AOffset)
    {
        throw EReadError(atByte(messageText(RtlMessage::ReadError), AOffset));
    }
    [[noreturn]] static void notText(qint64 AOffset)
    {
        throw EWriteError(atByte(messageText(RtlMessage::ValueNotText), AOffset));
    }

    void read(void* AData, qint64 ACount)
    {
        // The offset is taken before reading, so the error names the start of the item that was
        // cut short and not the end of the stream.
        const qint64 at = m_input.Position();
        if (m_input.Read(AData, ACount) != ACount)
            damaged(at);
    }
    template <class T> T readLE()
    {
        T value;
        read(&value, sizeof value);
        return qFromLittleEndian(value);
    }
    quint8 readByte() { return readLE<quint8>(); }
    // Reads a 32-bit count and refuses one that is negative or needs more bytes than remain, so a
    // damaged count cannot cause a huge allocation. AUnit is the size of one element: a count of
    // 10 with AUnit 2 needs 20 bytes after the count.
    qint64 readLength(qint64 AUnit = 1)
    {
        const qint64 at = m_input.Position();
        const qint32 length = readLE<qint32>();
        if (length < 0 || qint64(length) * AUnit > m_input.Size() - m_input.Position())
            damaged(at);
        return length;
    }
    QByteArray readBytes(qint64 ACount)
    {
        QByteArray bytes(ACount, Qt::Uninitialized);
        read(bytes.data(), ACount);
        return bytes;
    }
    // A short string, refused when the reader would not read the same name back.
    QString readName(NameKind AKind)
    {
        const qint64 at = m_input.Position();
        const QByteArray bytes = readBytes(readByte());
        const QString name = QString::fromUtf8(bytes);
        // The decoded name must encode back to the same bytes, because invalid UTF-8 becomes
        // replacement characters. The switch then applies the rules of the place where the name
        // stands in the text.
        bool readsBack = name.toUtf8() == bytes;
        switch (AKind) {
        case NameKind::Class: readsBack = readsBack && isTextIdent(name, false); break;
        case NameKind::Component:
        case NameKind::SetElement:  // empty: the end of the set
            readsBack = readsBack && (name.isEmpty() || isTextIdent(name, false));
            break;
        case NameKind::Property:
            // After an object's properties the text reader looks for these four words to see where
            // the properties stop, so a property whose first part is one of them would be taken
            // for a child object or the end.
            readsBack = readsBack && isTextIdent(name, true)
                && !startsWithWord(name, {u"end", u"object", u"inherited", u"inline"});
            break;
        case NameKind::ItemProperty:
            // Inside a collection item the reader's property loop tests for "end" alone, so a
            // property named "Object" is acceptable here though not directly in an object.
            readsBack = readsBack && isTextIdent(name, true) && !startsWithWord(name, {u"end"});
            break;
        case NameKind::Ident: readsBack = readsBack && isTextIdent(name, true) && !isReservedIdent(name); break;
        }
        if (!readsBack) {
            const QString quoted = name.isEmpty() ? u"''"_s : quotePiece(name);
            throw EWriteError(atByte(message(RtlMessage::NameNotText, quoted), at));
        }
        return name;
    }
    TValueType readValue()
    {
        const qint64 at = m_input.Position();
        const quint8 type = readByte();
        // The bound makes the cast valid, so the switches on TValueType do not meet a number
        // outside the enumeration.
        if (type >= ValueTypeCount)
            throw EReadError(atByte(messageText(RtlMessage::InvalidImage), at));
        return TValueType(type);
    }
    // Looks at the type of the next value and steps back, so the next read sees the same byte. It
    // throws on an unknown type; nextByte does not check, since it also looks at name lengths and
    // prefix bytes.
    TValueType nextValue()
    {
        const TValueType type = readValue();
        m_input.Seek(-1, soCurrent);
        return type;
    }
    quint8 nextByte()
    {
        const quint8 byte = readByte();
        m_input.Seek(-1, soCurrent);
        return byte;
    }
    static bool isInteger(TValueType AType)
    {
        return AType == vaInt8 || AType == vaInt16 || AType == vaInt32 || AType == vaInt64;
    }
    // Accepts the four integer widths and widens to 64 bits. The type byte must still be unread,
    // so a caller that has already consumed it seeks back first.
    qint64 readInteger()
    {
        const qint64 at = m_input.Position();
        switch (readValue()) {
        case vaInt8: return readLE<qint8>();
        case vaInt16: return readLE<qint16>();
        case vaInt32: return readLE<qint32>();
        case vaInt64: return readLE<qint64>();
        default:
            throw EReadError(atByte(messageText(RtlMessage::InvalidPropertyValue), at));
        }
    }

    // Counts nested objects and values together, and is paired with the decrement at the end of
    // convertObject and convertValue. The limit keeps hostile or damaged nesting from exhausting
    // the stack. TextToBinary counts the same levels, so the two directions agree on what is too
    // deep.
    void enter()
    {
        if (++m_depth > MaxNesting)
            throw EReadError(atByte(messageText(RtlMessage::NestingTooDeep), m_input.Position()));
    }

    void newLine(int AIndent)
    {
        m_text += u"\r\n"_s;
        m_text += QString(AIndent, u' ');
    }

    // object := [prefix] class name property* 0 object* 0
    void convertObject(int AIndent)
    {
        enter();
        int flags = 0;
        qint64 childPos = -1;
        // A byte with its high four bits set is an optional prefix whose low four bits are flags;
        // another value is already the length of the class name and stays unread. A byte of 0xF0
        // is thus a prefix without flags and leaves no trace in the text.
        if (const qint64 at = m_input.Position(); (nextByte() & 0xF0) == 0xF0) {
            flags = readByte() & 0x0F;
            if (flags & ffChildPos) {
                childPos = readInteger();
                // The text reader refuses a child position outside the int range, so a wider one
                // is refused here as well instead of producing text that cannot be converted back.
                if (childPos < std::numeric_limits<int>::min() || childPos > std::numeric_limits<int>::max())
                    notText(at);
            }
            // The text has a word for inherited and one for inline, not one for both.
            if ((flags & ~(ffInherited | ffInline | ffChildPos)) || ((flags & ffInherited) && (flags & ffInline)))
                notText(at);
        }
        // The binary form stores the class before the component name and the text puts the name
        // first, so both are read before either is written. An empty name leaves out the name and
        // its colon.
        const QString className = readName(NameKind::Class);
        const QString name = readName(NameKind::Component);
        m_text += QString(AIndent, u' ');
        m_text += (flags & ffInherited) ? u"inherited "_s : (flags & ffInline) ? u"inline "_s : u"object "_s;
        if (!name.isEmpty())
            m_text += name + u": "_s;
        m_text += className;
        if (flags & ffChildPos)
            m_text += u" [%1]"_s.arg(childPos);
        m_text += u"\r\n"_s;
        // A property begins with the length of its name, which is not zero, so a zero byte marks
        // the end of the properties. The readValue call after the loop consumes that byte. The
        // child objects below are closed in the same way.
        while (nextByte() != 0)
            convertProperty(AIndent + 2, NameKind::Property);
        readValue();
        while (nextByte() != 0)
            convertObject(AIndent + 2);
        readValue();
        m_text += QString(AIndent, u' ') + u"end\r\n"_s;
        --m_depth;
    }

    void convertProperty(int AIndent, NameKind AKind)
    {
        // No blank follows the equals sign here. convertValue adds it, because a long string moves
        // to the next line instead and would leave a trailing blank.
        m_text += QString(AIndent, u' ') + readName(AKind) + u" ="_s;
        convertValue(AIndent, true);
        m_text += u"\r\n"_s;
    }

    // A floating-point value, refused unless the reader reads the text back to the same bits.
    template <class F> void convertFloat(F AValue, const char16_t* ASuffix, qint64 AOffset)
    {
        const QString text = formatFloat(AValue);
        F back{};
        // formatFloat's words for infinities and NaNs are not decimal literals, so they go back
        // through specialFloat, without the sign and with the sign passed separately. The byte
        // comparison below then refuses a NaN whose payload the word cannot express.
        if (std::isnan(AValue) || std::isinf(AValue))
            back = specialFloat<F>(QStringView(text).mid(text.startsWith(u'-') ? 1 : 0), text.startsWith(u'-'));
        else if (!parseFloat(text.toLatin1(), back))
            notText(AOffset);
        if (floatBytes(back) != floatBytes(AValue))
            notText(AOffset);
        m_text += text;
        m_text += QStringView(ASuffix);
    }

    // Writes a value; APropertyLine means the text so far is "Name =" on the current line.
    void convertValue(int AIndent, bool APropertyLine)
    {
        enter();
        const auto space = [&] {
            if (APropertyLine)
                m_text += u' ';
        };
        // Offset of the type byte, kept so that errors found after the value has been read still
        // point at its start.
        const qint64 at = m_input.Position();
        const TValueType type = readValue();
        switch (type) {
        case vaList: {
            space();
            m_text += u'(';
            // A null value closes the list, so a list cannot hold Null as an element; the text
            // reader refuses that word in a list for the same reason. The elements are separated
            // by line breaks alone.
            while (nextValue() != vaNull) {
                newLine(AIndent + 2);
                convertValue(AIndent + 2, false);
            }
            readValue();
            m_text += u')';
            break;
        }
        case vaInt8: case vaInt16: case vaInt32: case vaInt64:
            // Puts the type byte back, since readInteger reads it again to choose the width.
            m_input.Seek(-1, soCurrent);
            space();
            m_text += QString::number(readInteger());
            break;
        case vaExtended: {
            // The stream holds 10 bytes, but the copy below takes sizeof(long double), which is
            // larger where the type is padded. The zeroed array supplies the remaining bytes, so
            // no uninitialised memory is read.
            unsigned char bytes[16] = {};
            read(bytes, 10);
            long double value;
            std::memcpy(&value, bytes, sizeof value);
            space();
            convertFloat(value, u"", at);
            break;
        }
        case vaDouble:
            space();
            convertFloat(std::bit_cast<double>(readLE<quint64>()), u"", at);
            break;
        case vaSingle:
            space();
            convertFloat(std::bit_cast<float>(readLE<quint32>()), u"s", at);
            break;
        case vaDate:
            space();
            convertFloat(std::bit_cast<double>(readLE<quint64>()), u"d", at);
            break;
        case vaCurrency:
            space();
            m_text += formatCurrency(readLE<qint64>()) + u'c';
            break;
        case vaString: convertString(QString::fromLatin1(readBytes(readByte())), AIndent, APropertyLine); break;
        case vaLString: convertString(QString::fromLatin1(readBytes(readLength())), AIndent, APropertyLine); break;
        case vaUTF8String: {
            const QByteArray bytes = readBytes(readLength());
            const QString text = QString::fromUtf8(bytes);
            if (text.toUtf8() != bytes)
                notText(at);  // not UTF-8: the text would hold replacement characters
            convertString(text, AIndent, APropertyLine);
            break;
        }
        case vaWString: {
            // The count is in UTF-16 units, hence the unit of 2 for the size check. The units are
            // read one by one so that their byte order is converted.
            const qint64 length = readLength(2);
            QString text(length, Qt::Uninitialized);
            for (qint64 i = 0; i < length; ++i)
                text[i] = QChar(readLE<quint16>());
            convertString(text, AIndent, APropertyLine);
            break;
        }
        case vaIdent: space(); m_text += readName(NameKind::Ident); break;
        case vaFalse: space(); m_text += u"False"_s; break;
        case vaTrue: space(); m_text += u"True"_s; break;
        case vaNil: space(); m_text += u"nil"_s; break;
        case vaNull: space(); m_text += u"Null"_s; break;
        case vaBinary: {
            const QByteArray bytes = readBytes(readLength());
            space();
            m_text += u'{';
            // A line takes 32 bytes, or 64 hexadecimal digits: 70 bytes give lines of 32, 32 and 6
            // bytes. An empty value gives {} on the property's own line.
            for (qsizetype i = 0; i < bytes.size(); i += binaryBytesPerLine) {
                newLine(AIndent + 2);
                m_text += QString::fromLatin1(bytes.mid(i, binaryBytesPerLine).toHex().toUpper());
            }
            m_text += u'}';
            break;
        }
        case vaSet: {
            space();
            m_text += u'[';
            bool first = true;
            // The set has no count: names follow one another until an empty one, which readName
            // permits for this kind of name.
            for (QString name = readName(NameKind::SetElement); !name.isEmpty(); name = readName(NameKind::SetElement)) {
                if (!first)
                    m_text += u", "_s;
                m_text += name;
                first = false;
            }
            m_text += u']';
            break;
        }
        case vaCollection: {
            space();
            m_text += u'<';
            while (nextValue() != vaNull) {
                newLine(AIndent + 2);
                m_text += u"item"_s;
                // An item may start with an integer, written in brackets after the word. The
                // property list that follows must open with vaList, so an integer here cannot be
                // mistaken for part of it.
                if (isInteger(nextValue()))
                    m_text += u" [%1]"_s.arg(readInteger());
                if (const qint64 listAt = m_input.Position(); readValue() != vaList)
                    throw EReadError(atByte(messageText(RtlMessage::InvalidPropertyValue), listAt));
                m_text += u"\r\n"_s;
                while (nextByte() != 0)
                    convertProperty(AIndent + 4, NameKind::ItemProperty);
                readValue();
                // No line break follows, so the next item's newLine or the closing bracket
                // continues directly after "end".
                m_text += QString(AIndent + 2, u' ') + u"end"_s;
            }
            readValue();
            m_text += u'>';
            break;
        }
        }
        --m_depth;
    }

    // 'quoted runs' and #codes; pieces of 64 characters on lines of their own joined by " +".
    void convertString(const QString& AText, int AIndent, bool APropertyLine)
    {
        if (AText.isEmpty()) {
            m_text += APropertyLine ? u" ''"_s : u"''"_s;
            return;
        }
        // A string of 130 characters becomes pieces of 64, 64 and 2. After a property name even
        // the first piece gets a new line; in a list it stays, because the list has already
        // started a line for the element.
        const bool broken = AText.size() > stringPieceLength;
        for (qsizetype start = 0; start < AText.size(); start += stringPieceLength) {
            if (start > 0)
                m_text += u" +"_s;
            if (broken && (start > 0 || APropertyLine))
                newLine(AIndent + 2);
            else if (APropertyLine)
                m_text += u' ';
            m_text += quotePiece(QStringView(AText).mid(start, stringPieceLength));
        }
    }

    static QString quotePiece(QStringView APiece)
    {
        QString result;
        bool quoted = false;
        // Printable ASCII goes inside quotes with the quote itself doubled, and other units become
        // decimal codes, so It's followed by a carriage return is written 'It''s'#13. A character
        // beyond U+FFFF yields two codes, one per surrogate, and may therefore be split between
        // two pieces without harm.
        for (const QChar c : APiece) {
            const char16_t code = c.unicode();
            if (code >= 32 && code < 127) {
                if (!quoted) {
                    result += u'\'';
                    quoted = true;
                }
                result += c;
                if (code == u'\'')
                    result += c;
            } else {
                if (quoted) {
                    result += u'\'';
                    quoted = false;
                }
                result += u'#' + QString::number(code);
            }
        }
        if (quoted)
            result += u'\'';
        return result;
    }

    template <class F> static QString formatFloat(F AValue)
    {
        if (std::isnan(AValue))
            return std::signbit(AValue) ? u"-NAN"_s : u"NAN"_s;
        if (std::isinf(AValue))
            return AValue < 0 ? u"-INF"_s : u"INF"_s;
        char buffer[512];
        const F magnitude = std::fabs(AValue);
        // Zero and magnitudes from 1e-6 up to but excluding 1e18 are written in plain digits, the
        // rest with an exponent. Without a precision to_chars gives the shortest digits that read
        // back to the same value of this type.
        const bool fixed = magnitude == 0 || (magnitude >= F(1e-6) && magnitude < F(1e18));
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue,
                                          fixed ? std::chars_format::fixed : std::chars_format::scientific);
        QString text = QString::fromLatin1(buffer, result.ptr - buffer).toUpper();
        // A bare row of digits would be read back as an integer, so 3 is written as 3.0. An
        // exponent already marks the literal as floating point, so 1E+18 stays unchanged.
        if (!text.contains(u'.') && !text.contains(u'E'))
            text += u".0"_s;
        return text;
    }

    static QString formatCurrency(qint64 AScaled)
    {
        const bool negative = AScaled < 0;
        // Negating in unsigned arithmetic gives the right magnitude even for the smallest qint64,
        // whose positive counterpart does not fit the signed type.
        const quint64 magnitude = negative ? quint64(0) - quint64(AScaled) : quint64(AScaled);
        QString text = QString::number(magnitude / 10000);
        if (const quint64 fraction = magnitude % 10000) {
            // The fraction is padded to four digits before trailing zeros are cut: a scaled value
            // of 120500 has fraction 500, padded to 0500 and cut to 05, giving 12.05.
            QString digits = u"%1"_s.arg(fraction, 4, 10, QChar(u'0'));
            while (digits.endsWith(u'0'))
                digits.chop(1);
            text += u'.' + digits;
        }
        return negative ? u'-' + text : text;
    }

    TStream& m_input;
    QString m_text;
    int m_depth = 0;
};

// ======================================================================================
// Text to binary

class TextToBinary {
public:
    // ALineMap may be null when no lines are wanted. m_start remembers where the output began, so
    // the map's offsets count from the signature even if the stream already held data.
    TextToBinary(QString AText, TStream& AOutput, TLineMap* ALineMap)
        : m_text(std::move(AText)), m_output(AOutput), m_writer(AOutput), m_lineMap(ALineMap),
          m_start(AOutput.Position())
    {
    }

    // Unlike the other direction this writes while it parses, so a syntax error can leave an
    // incomplete binary in the output stream.
    void convert()
    {
        m_writer.WriteSignature();
        skipBlanks();
        convertObject();
        skipBlanks();
        if (m_pos < m_text.size())
            error(message(RtlMessage::TextAfterEnd));
    }

private:
    [[noreturn]] void error(const QString& AMessage) const
    {
        throw EParserError(message(RtlMessage::LineInfo, AMessage, m_line));
    }

    // Ties the current output offset to the current source line. Callers skip blanks first, so the
    // line is that of the object or property, and call it before writing, so the offset is its
    // first byte. m_writer must have passed on its earlier bytes by then.
    void mark()
    {
        if (m_lineMap)
            m_lineMap->push_back({m_output.Position() - m_start, m_line});
    }

    void enter()
    {
        if (++m_depth > MaxNesting)
            error(message(RtlMessage::NestingTooDeep));
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // At the end of the text this gives a null character, which equals none of the characters the
    // parser tests for. Loops that wait for a closing character need their own check for the end.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }

    void skipBlanks()
    {
        // Line breaks are counted here alone, which is enough because no token may contain one. A
        // carriage return directly before a line feed is not counted, so CR LF adds one line, as
        // does either character by itself.
        while (!atEnd() && m_text[m_pos] <= u' ') {
            if (m_text[m_pos] == u'\n')
                ++m_line;
            else if (m_text[m_pos] == u'\r' && !(m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\n'))
                ++m_line;
            ++m_pos;
        }
    }

    // ident := letter (letter | digit)*; with ADots, ident ('.' ident)*
    QString readIdent(bool ADots)
    {
        skipBlanks();
        if (!isIdentStart(peek()))
            error(message(RtlMessage::IdentifierExpected));
        const qsizetype start = m_pos;
        for (;;) {
            while (!atEnd() && isIdentChar(m_text[m_pos]))
                ++m_pos;
            // A dot belongs to the name if a letter or underscore follows it; otherwise it is left
            // for the caller, which then finds an unexpected character.
            if (ADots && peek() == u'.' && m_pos + 1 < m_text.size() && isIdentStart(m_text[m_pos + 1])) {
                ++m_pos;
                continue;
            }
            break;
        }
        return m_text.mid(start, m_pos - start);
    }

    // Skips blanks but does not consume the word; callers do that with readIdent. The check of the
    // character after it keeps "Ending" from matching "end".
    bool peekKeyword(QStringView AWord)
    {
        skipBlanks();
        if (m_text.size() - m_pos < AWord.size())
            return false;
        if (QStringView(m_text).mid(m_pos, AWord.size()).compare(AWord, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype after = m_pos + AWord.size();
        return after >= m_text.size() || !isIdentChar(m_text[after]);
    }

    void expect(QChar AChar)
    {
        skipBlanks();
        if (peek() != AChar)
            error(message(RtlMessage::CharExpected, AChar));
        ++m_pos;
    }

    void writeStr(const QString& AIdent)
    {
        // The writer knows nothing of source lines, so its refusal of a name is raised again as a
        // parser error that carries the current line.
        try {
            m_writer.WriteStr(AIdent);
        } catch (const EWriteError& e) {
            error(e.Message());
        }
    }

    // object := ('object' | 'inherited' | 'inline') [name ':'] class ['[' integer ']']
    //           property* object* 'end'
    void convertObject()
    {
        enter();
        skipBlanks();
        mark();
        int flags = 0;
        if (peekKeyword(u"inherited"))
            flags = ffInherited;
        else if (peekKeyword(u"inline"))
            flags = ffInline;
        else if (!peekKeyword(u"object"))
            error(message(RtlMessage::ObjectExpected));
        readIdent(false);
        QString name;
        // The first identifier may be the name or the class; a colon after it settles that. In
        // "object Button1: TButton" it moves to name and TButton becomes the class, while in
        // "object TButton" the name stays empty.
        QString className = readIdent(false);
        skipBlanks();
        if (peek() == u':') {
            ++m_pos;
            name = className;
            className = readIdent(false);
        }
        skipBlanks();
        qint64 childPos = 0;
        if (peek() == u'[') {
            ++m_pos;
            childPos = readInteger();
            if (childPos < std::numeric_limits<int>::min() || childPos > std::numeric_limits<int>::max())
                error(message(RtlMessage::InvalidNumber));
            expect(u']');
            flags |= ffChildPos;
        }
        try {
            m_writer.WriteComponentHeader(flags, int(childPos), className, name);
        } catch (const EWriteError& e) {
            error(e.Message());
        }
        // Properties come before child objects. Once a child has been seen, the second loop
        // accepts nothing but further objects and "end", so a property placed after a child is
        // reported as a missing object keyword.
        while (!peekKeyword(u"end") && !peekKeyword(u"object") && !peekKeyword(u"inherited")
               && !peekKeyword(u"inline")) {
            if (atEnd())
                error(message(RtlMessage::CharExpected, u"end"_s));
            convertProperty();
        }
        m_writer.WriteListEnd();
        while (!peekKeyword(u"end")) {
            if (atEnd())
                error(message(RtlMessage::CharExpected, u"end"_s));
            convertObject();
        }
        readIdent(false);
        m_writer.WriteListEnd();
        --m_depth;
    }

    // property := name ('.' name)* '=' value
    void convertProperty()
    {
        skipBlanks();
        mark();
        writeStr(readIdent(true));
        expect(u'=');
        convertValue();
    }

    qint64 readInteger()
    {
        skipBlanks();
        const Number number = readNumber();
        if (number.isFloat)
            error(message(RtlMessage::NumberExpected));
        return number.integer;
    }

    struct Number {
        bool isFloat = false;
        qint64 integer = 0;
        QByteArray text;  // the literal without suffix, for exact float parsing
        char suffix = 0;
    };

    // number := ['-' | '+'] (digits ['.' digits] [('e'|'E') ['+'|'-'] digits] [s|c|d] | '$' hex)
    Number readNumber()
    {
        Number number;
        const qsizetype start = m_pos;
        if (peek() == u'-' || peek() == u'+')
            ++m_pos;
        if (peek() == u'$') {
            ++m_pos;
            const qsizetype digits = m_pos;
            while (!atEnd() && isxdigit(m_text[m_pos].toLatin1()) && m_text[m_pos].unicode() < 128)
                ++m_pos;
            // Up to 16 digits are taken as a 64-bit pattern, so $FFFFFFFFFFFFFFFF is -1. A dollar
            // sign with no digits leaves ok false and is refused, and a leading minus negates the
            // value, so -$10 is -16.
            bool ok = false;
            const quint64 value = QStringView(m_text).mid(digits, m_pos - digits).toULongLong(&ok, 16);
            if (!ok || m_pos - digits > 16)
                error(message(RtlMessage::InvalidNumber));
            number.integer = m_text[start] == u'-' ? -qint64(value) : qint64(value);
            return number;
        }
        const auto digits = [this] {
            const qsizetype from = m_pos;
            while (!atEnd() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9')
                ++m_pos;
            return m_pos > from;
        };
        if (!digits())
            error(message(RtlMessage::NumberExpected));
        if (peek() == u'.' && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit()) {
            ++m_pos;
            digits();
            number.isFloat = true;
        }
        if ((peek() == u'e' || peek() == u'E')) {
            // An e without digits is given back. It is then still in front of the parser, and the
            // identifier check below refuses a literal such as "1e+".
            const qsizetype save = m_pos;
            ++m_pos;
            if (peek() == u'+' || peek() == u'-')
                ++m_pos;
            if (digits())
                number.isFloat = true;
            else
                m_pos = save;
        }
        // The text is taken before the suffix, so the float parsers see digits alone. The plus
        // sign is removed because from_chars does not accept one.
        number.text = m_text.mid(start, m_pos - start).toLatin1();
        if (number.text.startsWith('+'))
            number.text.remove(0, 1);
        // A suffix counts if no identifier character follows. It makes even a whole number
        // floating point: "2d" becomes a date of 2.0, whereas "2days" is refused by the check
        // below.
        const QChar suffix = peek().toLower();
        if (suffix == u's' || suffix == u'c' || suffix == u'd') {
            if (m_pos + 1 >= m_text.size() || !isIdentChar(m_text[m_pos + 1])) {
                number.suffix = char(suffix.unicode());
                number.isFloat = true;
                ++m_pos;
            }
        }
        if (isIdentChar(peek()))
            error(message(RtlMessage::InvalidNumber));
        if (!number.isFloat) {
            // The text is an optional minus and digits at this point, so the error code tells all:
            // it reports a value outside qint64. The sign is parsed along with the digits, so the
            // smallest qint64 is accepted.
            const auto result = std::from_chars(number.text.constData(),
                                                number.text.constData() + number.text.size(), number.integer);
            if (result.ec != std::errc())
                error(message(RtlMessage::InvalidNumber));
        }
        return number;
    }

    void writeNumber(const Number& ANumber)
    {
        if (!ANumber.isFloat) {
            m_writer.WriteInteger(ANumber.integer);
            return;
        }
        const auto parse = [&](auto& AValue) {
            if (!parseFloat(ANumber.text, AValue))
                error(message(RtlMessage::InvalidNumber));
        };
        // The literal is parsed directly in the type that will be stored. Going through a wider
        // type first could round twice and change the last bit.
        switch (ANumber.suffix) {
        case 's': { float value; parse(value); m_writer.WriteSingle(value); return; }
        case 'd': { double value; parse(value); m_writer.WriteDate({value}); return; }
        case 'c': m_writer.WriteCurrency({parseCurrency(ANumber.text)}); return;
        default: { long double value; parse(value); m_writer.WriteFloat(value); return; }
        }
    }

    // Exact: "12.3456" is 123456 without passing through binary floating point.
    qint64 parseCurrency(const QByteArray& AText)
    {
        if (AText.contains('e') || AText.contains('E')) {
            long double value = 0;
            std::from_chars(AText.constData(), AText.constData() + AText.size(), value);
            // With an exponent the value is scaled in floating point: 1.5e2 becomes 1500000. The
            // bound lies slightly below 2^63, so the cast to qint64 stays in range.
            value = std::round(value * 10000.0L);
            if (!(std::fabs(value) < 9.2e18L))
                error(message(RtlMessage::InvalidNumber));
            return qint64(value);
        }
        const bool negative = AText.startsWith('-');
        const QByteArray digits = negative ? AText.mid(1) : AText;
        const qsizetype dot = digits.indexOf('.');
        const QByteArray whole = dot < 0 ? digits : digits.left(dot);
        QByteArray fraction = dot < 0 ? QByteArray() : digits.mid(dot + 1);
        // The fifth decimal decides the rounding, away from zero for either sign. "1.00005" has
        // fraction 00005, so the first four digits give 0 and one is added, for 10001. A short
        // fraction is padded on the right, so "1.5" gives 15000.
        const bool roundUp = fraction.size() > 4 && fraction[4] >= '5';
        fraction = fraction.left(4).leftJustified(4, '0');
        bool ok = false;
        const quint64 units = whole.toULongLong(&ok);
        // The magnitude may reach 2^63 only for the most negative value.
        const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
        // Checking the whole units before multiplying keeps the unsigned sum below from wrapping.
        // The second check catches a fraction or rounding step that passes the limit.
        if (!ok || units > limit / 10000)
            error(message(RtlMessage::InvalidNumber));
        const quint64 scaled = units * 10000 + fraction.toULongLong() + (roundUp ? 1 : 0);
        if (scaled > limit)
            error(message(RtlMessage::InvalidNumber));
        return negative ? qint64(0 - scaled) : qint64(scaled);
    }

    // string := ( "'" chars "'" | '#' number )+ ('+' string)*
    QString readString()
    {
        QString result;
        for (;;) {
            skipBlanks();
            // At least one quoted run or code must follow, both at the start and after a plus
            // sign, so a trailing plus is an error.
            bool any = false;
            while (peek() == u'\'' || peek() == u'#') {
                any = true;
                if (peek() == u'\'') {
                    ++m_pos;
                    for (;;) {
                        // A quoted run must close on its own line. This catches a missing quote
                        // where it occurs, and it keeps the line count right, since line breaks
                        // are counted in skipBlanks.
                        if (atEnd() || m_text[m_pos] == u'\r' || m_text[m_pos] == u'\n')
                            error(message(RtlMessage::InvalidString));
                        if (m_text[m_pos] == u'\'') {
                            if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\'') {
                                result += u'\'';
                                m_pos += 2;
                                continue;
                            }
                            ++m_pos;
                            break;
                        }
                        result += m_text[m_pos++];
                    }
                } else {
                    ++m_pos;
                    // The code goes through the common number parser, so hexadecimal works too:
                    // #$41 is the letter A. The range check keeps it to one UTF-16 unit.
                    const Number code = readNumber();
                    if (code.isFloat || code.integer < 0 || code.integer > 0xFFFF)
                        error(message(RtlMessage::InvalidString));
                    result += QChar(char16_t(code.integer));
                }
            }
            if (!any)
                error(message(RtlMessage::StringExpected));
            skipBlanks();
            // Without a plus the string ends, even if another quote follows. In a list, 'a' and
            // 'b' on separate lines are therefore two elements, not one string.
            if (peek() != u'+')
                return result;
            ++m_pos;
        }
    }

    // INF or NAN, signed or not, with the suffix of a single or a date where the type is one.
    void writeSpecialFloat(QStringView AWord, bool ANegative)
    {
        char16_t suffix = 0;
        if (!isSpecialFloatWord(AWord, &suffix))
            error(message(RtlMessage::InvalidNumber));
        if (suffix == u's')
            m_writer.WriteSingle(specialFloat<float>(AWord, ANegative));
        else if (suffix == u'd')
            m_writer.WriteDate({specialFloat<double>(AWord, ANegative)});
        else
            m_writer.WriteFloat(specialFloat<long double>(AWord, ANegative));
    }

    // value := number | string | ident | set | list | collection | binary
    // AInList: Null would end the list it stands in, so it is no value there.
    void convertValue(bool AInList = false)
    {
        enter();
        skipBlanks();
        const QChar c = peek();
        // A sign before a letter can only introduce an infinity or NaN; writeSpecialFloat refuses
        // other words. With a digit after the sign the number branch below takes over.
        const bool signedWord = (c == u'-' || c == u'+') && m_pos + 1 < m_text.size() && isIdentStart(m_text[m_pos + 1]);
        if (signedWord) {
            ++m_pos;
            writeSpecialFloat(readIdent(false), c == u'-');
        } else if (c == u'-' || c == u'+' || c == u'$' || (c >= u'0' && c <= u'9')) {
            writeNumber(readNumber());
        } else if (c == u'\'' || c == u'#') {
            m_writer.WriteString(readString());
        } else if (isIdentStart(c)) {
            const QString ident = readIdent(true);
            // Tested before WriteIdent, because INF and NAN are numbers here. An unsigned word
            // arrives in this branch and a signed one in the first.
            if (isSpecialFloatWord(ident))
                writeSpecialFloat(ident, false);
            else if (AInList && ident.compare(u"Null", Qt::CaseInsensitive) == 0)
                error(message(RtlMessage::InvalidPropertyValue));
            else
                try {
                    m_writer.WriteIdent(ident);
                } catch (const EWriteError& e) {
                    error(e.Message());
                }
        } else if (c == u'[') {
            ++m_pos;
            m_writer.WriteValue(vaSet);
            skipBlanks();
            if (peek() != u']') {
                for (;;) {
                    writeStr(readIdent(false));
                    skipBlanks();
                    if (peek() == u']')
                        break;
                    expect(u',');
                }
            }
            ++m_pos;
            // The empty name ends the set, just as BinaryToText expects. An empty pair of brackets
            // writes nothing but the type and this terminator.
            m_writer.WriteStr(QString());
        } else if (c == u'(') {
            ++m_pos;
            m_writer.WriteListBegin();
            for (skipBlanks(); peek() != u')'; skipBlanks()) {
                if (atEnd())
                    error(message(RtlMessage::CharExpected, u")"_s));
                convertValue(true);
            }
            ++m_pos;
            m_writer.WriteListEnd();
        } else if (c == u'{') {
            ++m_pos;
            QByteArray hex;
            // Blanks are skipped between digits, so lines may break anywhere, even inside a byte.
            // The digits must be even in number once the closing brace is reached.
            for (skipBlanks(); peek() != u'}'; skipBlanks()) {
                if (atEnd() || !isxdigit(peek().toLatin1()) || peek().unicode() >= 128)
                    error(message(RtlMessage::InvalidBinary));
                hex += char(m_text[m_pos++].unicode());
            }
            ++m_pos;
            if (hex.size() % 2 != 0)
                error(message(RtlMessage::InvalidBinary));
            m_writer.WriteBinary(QByteArray::fromHex(hex));
        } else if (c == u'<') {
            ++m_pos;
            m_writer.WriteValue(vaCollection);
            for (skipBlanks(); peek() != u'>'; skipBlanks()) {
                if (!peekKeyword(u"item"))
                    error(message(RtlMessage::CharExpected, u"item"_s));
                readIdent(false);
                skipBlanks();
                if (peek() == u'[') {
                    ++m_pos;
                    skipBlanks();
                    // The optional index is written before the list begins, the order in which
                    // BinaryToText looks for it.
                    m_writer.WriteInteger(readInteger());
                    expect(u']');
                }
                m_writer.WriteListBegin();
                while (!peekKeyword(u"end")) {
                    if (atEnd())
                        error(message(RtlMessage::CharExpected, u"end"_s));
                    // Item properties are converted without the list flag, so Null is a permitted
                    // value here even when the collection itself stands inside a list.
                    convertProperty();
                }
                readIdent(false);
                m_writer.WriteListEnd();
            }
            ++m_pos;
            m_writer.WriteListEnd();
        } else {
            error(message(RtlMessage::InvalidPropertyValue));
        }
        --m_depth;
    }

    QString m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    int m_depth = 0;
    TStream& m_output;
    TWriter m_writer;
    TLineMap* m_lineMap;
    qint64 m_start;
};

// Reads from the current position to the end. A position beyond the end counts as nothing left
// rather than as a negative size.
QByteArray readRest(TStream& AStream)
{
    const qint64 size = std::max<qint64>(AStream.Size() - AStream.Position(), 0);
    QByteArray bytes(size, Qt::Uninitialized);
    AStream.ReadBuffer(bytes.data(), size);
    return bytes;
}

// UTF-8 when the bytes are valid UTF-8 (a byte order mark or not), else one character per byte.
QString decodeText(QByteArray ABytes)
{
    // The mark is removed before decoding, so that the Latin-1 fallback does not begin with three
    // stray characters.
    if (ABytes.startsWith(utf8Bom))
        ABytes.remove(0, 3);
    // Stateless makes a sequence cut off at the end of the data an error; a stateful decoder would
    // hold it back for more input. The assignment to a QString runs the decoding, so hasError is
    // meaningful only after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(ABytes);
    if (decoder.hasError())
        text = QString::fromLatin1(ABytes);
    return text;
}

} // namespace

void ObjectBinaryToText(TStream& AInput, TStream& AOutput)
{
    const QString text = BinaryToText(AInput).convert();
    // Strings are written in ASCII with # codes, so characters beyond it come from names. The mark
    // is then added to show that the text is UTF-8; plain ASCII goes out without one.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii)
        AOutput.WriteBuffer(utf8Bom, 3);
    AOutput.WriteBuffer(text.toUtf8());
}

void ObjectTextToBinary(TStream& AInput, TStream& AOutput, TLineMap* ALineMap)
{
    TextToBinary(decodeText(readRest(AInput)), AOutput, ALineMap).convert();
}

TStreamOriginalFormat TestStreamFormat(TStream& AStream)
{
    // The format is judged from up to 64 bytes and the position is restored, so the caller can
    // read from the same place. The stream must therefore be seekable.
    const qint64 position = AStream.Position();
    char head[64] = {};
    const qint64 count = AStream.Read(head, sizeof head);
    AStream.SetPosition(position);
    const QByteArray bytes(head, count);
    if (bytes.startsWith(QByteArray(FilerSignature, 4)) || bytes.startsWith('\xFF'))
        return sofBinary;
    const bool bom = bytes.startsWith(utf8Bom);
    // Leading blanks are ignored and case does not matter, but the keyword has to lie within the
    // bytes examined. This is a prefix test, not a parse, so text accepted here can still fail to
    // convert.
    const QByteArray rest = (bom ? bytes.mid(3) : bytes).trimmed().toLower();
    for (const char* keyword : {"object", "inherited", "inline"})
        if (rest.startsWith(keyword))
            return bom ? sofUTF8Text : sofText;
    return sofUnknown;
}

TComponent* ReadComponentFromStream(TStream& AStream, TComponent* AInstance,
                                    const std::function<void(TReader&)>& ASetup)
{
    const TStreamOriginalFormat format = TestStreamFormat(AStream);
    if (format == sofText || format == sofUTF8Text) {
        TMemoryStream binary;
        TLineMap lines;
        ObjectTextToBinary(AStream, binary, &lines);
        // The conversion leaves the position at the end of the temporary stream, and the reader
        // starts at the current position.
        binary.SetPosition(0);
        TReader reader(binary);
        // The map is handed over before ASetup and before reading, so it is in place while the
        // component is read. Its offsets fit because the temporary binary starts at zero.
        reader.SetLineMap(std::move(lines));
        if (ASetup)
            ASetup(reader);
        return reader.ReadRootComponent(AInstance);
    }
    // Binary data is read directly from the caller's stream, without a line map. Input of unknown
    // format takes this path too.
    TReader reader(AStream);
    if (ASetup)
        ASetup(reader);
    return reader.ReadRootComponent(AInstance);
}

void WriteComponentText(TStream& AStream, TComponent* AInstance)
{
    TMemoryStream binary;
    binary.WriteComponent(AInstance);
    // ObjectBinaryToText reads from the current position, so the freshly written binary must be
    // rewound; otherwise the signature check would find no bytes.
    binary.SetPosition(0);
    ObjectBinaryToText(binary, AStream);
}

} // namespace qzv
