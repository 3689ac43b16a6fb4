// A project's language name mapped to the editor's scheme and the script language.
#include "QZVStdLanguage.h"

#include <platform/base/Exception.h>
#include <scripting/QZVSctScripter.h>

using namespace Qt::StringLiterals;

namespace qzv {

StudioLanguage studioLanguageOf(const QString& ALanguageName)
{
    TQZVScriptLanguage language = TQZVScriptLanguage::slPascal;
    try {
        if (!ALanguageName.trimmed().isEmpty())
            language = ScriptLanguageFromName(ALanguageName.trimmed());
    } catch (const Exception&) {
        language = TQZVScriptLanguage::slPascal;
    }
    switch (language) {
    case TQZVScriptLanguage::slVBScript:
    case TQZVScriptLanguage::slNativeVb:
        return {u"VBScript"_s, language};
    case TQZVScriptLanguage::slJScript:
        return {u"JScript"_s, language};
    default:
        // Languages without a scheme of their own are shown as plain Pascal-like text.
        return {u"Pascal"_s, language};
    }
}

} // namespace qzv
