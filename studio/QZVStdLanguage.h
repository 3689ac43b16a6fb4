// What the studio takes from a project's language name: the editor's syntax scheme and the
// script language of the source utilities and the run.
#pragma once

#include <scripting/QZVSctLanguage.h>

#include <QString>

namespace qzv {

struct StudioLanguage {
    QString SchemeName;           // a syntax scheme of data/schemes ("Pascal", "VBScript", ...)
    TQZVScriptLanguage Language;  // for the source utilities and the script controls
};

// The language of a project by its LanguageName (case-insensitive). The VB dialects share the
// "VBScript" scheme; an empty or unknown name is the studio's default, Pascal.
StudioLanguage studioLanguageOf(const QString& ALanguageName);

} // namespace qzv
