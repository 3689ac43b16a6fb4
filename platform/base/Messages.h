// Message tables: the fixed texts of an error family and how they are filled.
//
// A family lists its messages once, as an X-macro of id and text (QZV_RTL_MESSAGES(X) with
// rows such as X(ClassNotFound, u"Class %1 not found")), and
// QZV_DECLARE_MESSAGES(RtlMessage, QZV_RTL_MESSAGES) declares `enum class RtlMessage` with the
// ids and `messageText(RtlMessage)` with the texts. Code names a message by id:
// `throw EReadError(message(RtlMessage::ClassNotFound, name))`.
// Placeholders are %1 to %9, filled in one pass, so an argument that itself holds "%1" (a file
// name, a value read from a stream) is copied as it is and never filled again.
#pragma once

#include <QString>
#include <QStringView>

#include <concepts>
#include <span>
#include <type_traits>

namespace qzv {

#define QZV_MESSAGE_ID(id, text) id,
#define QZV_MESSAGE_TEXT(id, text) text,

#define QZV_DECLARE_MESSAGES(Family, TABLE)                                                        \
    enum class Family { TABLE(QZV_MESSAGE_ID) };                                                   \
    inline const char16_t* messageText(Family AId) noexcept                                        \
    {                                                                                              \
        static constexpr const char16_t* texts[] = {TABLE(QZV_MESSAGE_TEXT)};                      \
        return texts[static_cast<int>(AId)];                                                       \
    }

// AText with %1..%9 replaced by AArgs in one pass; a placeholder without an argument stays.
QString fillMessage(QStringView AText, std::span<const QString> AArgs);

namespace detail {
// Message arguments: text as it is, integers in decimal (as QString::arg writes them).
inline QString messageArg(const QString& AValue)
{
    return AValue;
}
inline QString messageArg(QStringView AValue)
{
    return AValue.toString();
}
inline QString messageArg(const char16_t* AValue)
{
    return QString::fromUtf16(AValue);
}
inline QString messageArg(QChar AValue)
{
    return QString(AValue);
}
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char16_t>) QString
    messageArg(T AValue)
{
    return QString::number(AValue);
}
} // namespace detail

// The text of AId with its placeholders filled by AArgs.
template <class Id, class... Args>
requires std::is_enum_v<Id> QString message(Id AId, const Args&... AArgs)
{
    if constexpr (sizeof...(Args) == 0) {
        return QString::fromUtf16(messageText(AId));
    } else {
        const QString args[] = {detail::messageArg(AArgs)...};
        return fillMessage(QStringView(messageText(AId)), args);
    }
}

} // namespace qzv
