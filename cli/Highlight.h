// qzv-script --highlight: prints a file coloured the way the code editor shows it.
#pragma once

#include <QString>

namespace qzv {

enum class THighlightFormat { Html, Ansi };

struct THighlightOptions {
    QString File;
    QString Scheme; // empty: chosen from the file's extension
    THighlightFormat Format = THighlightFormat::Html;
};

// The format named on the command line ("html", "ansi"); false when unknown.
bool highlightFormatNamed(const QString& AName, THighlightFormat& AFormat);

// Writes the coloured file to standard output; errors go to standard error as
// "FILE: error: MESSAGE". Returns the process exit status (0 or 1); a failed write to standard
// output stops the output early and is left to finishConsole (Console.h) to report.
int runHighlight(const THighlightOptions& AOptions);

} // namespace qzv
