// The script control family's message table.
#include "QZVSctScripterErrors.h"

namespace qzv {

QString scripterMessage(ScripterMessage AId, const QString& AArg)
{
    static const char* const texts[] = {
#define QZV_SCRIPTER_MESSAGE_TEXT(id, text) text,
        QZV_SCRIPTER_MESSAGES(QZV_SCRIPTER_MESSAGE_TEXT)
#undef QZV_SCRIPTER_MESSAGE_TEXT
    };
    // Ids and texts expand from the same list, so an id's value is its text's index; NameExists
    // with "x" gives "Object or value named 'x' already exists."
    QString text = QString::fromUtf8(texts[static_cast<int>(AId)]);
    return text.contains(u"%1") ? text.arg(AArg) : text;
}

void raiseScriptControl(ScripterMessage AId, const QString& AArg)
{
    throw EQZVScriptControl(scripterMessage(AId, AArg));
}

} // namespace qzv
