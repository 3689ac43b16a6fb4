// A project's language name decides the editor's scheme and the script language.
#include <studio/QZVStdLanguage.h>

#include <gtest/gtest.h>

using namespace qzv;
using namespace Qt::StringLiterals;

// Each name goes through studioLanguageOf once and both parts of the result are checked, because
// the scheme alone does not identify the language: "nativevb" and "VBScript" both give the scheme
// "VBScript", but the first must select slNativeVb and the second slVBScript. An empty or unknown
// name still has to give a usable pair, Pascal with slPascal.
TEST(StudioLanguage, FollowsTheProjectLanguage)
{
    const struct {
        QString name;
        QString scheme;
        TQZVScriptLanguage language;
        const char* why;
    } cases[] = {
        {u"Pascal"_s, u"Pascal"_s, TQZVScriptLanguage::slPascal, "the default dialect"},
        {u"NativeVb"_s, u"VBScript"_s, TQZVScriptLanguage::slNativeVb,
         "a VB project is highlighted as VB, not as Pascal"},
        {u"nativevb"_s, u"VBScript"_s, TQZVScriptLanguage::slNativeVb, "names compare without case"},
        {u"VBScript"_s, u"VBScript"_s, TQZVScriptLanguage::slVBScript, "the hosted VB engine"},
        {u"JScript"_s, u"JScript"_s, TQZVScriptLanguage::slJScript, "JScript has its own scheme"},
        {u""_s, u"Pascal"_s, TQZVScriptLanguage::slPascal, "a project file without a language"},
        {u"Cobol"_s, u"Pascal"_s, TQZVScriptLanguage::slPascal, "an unknown name falls back to Pascal"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        const StudioLanguage language = studioLanguageOf(row.name);
        // EXPECT rather than ASSERT, so a wrong scheme neither hides a wrong language nor stops
        // the remaining rows.
        EXPECT_EQ(language.SchemeName, row.scheme);
        EXPECT_EQ(language.Language, row.language);
    }
}
