// qzv-script's host: console dialogs and error positions.
#include "QZVScriptHost.h"

#include "Console.h"
#include "InputFile.h"

#include <binding/QZVSctSysWrappers.h>
#include <dialects/pascal/QZVSctPasIntrinsics.h>
#include <dialects/vb/QZVSctVbIntrinsics.h>
#include <engine/QZVSctVM.h>

#include <platform/base/Exception.h>
#include <platform/rtl/StringList.h>

#include <algorithm>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace qzv {

using namespace Qt::StringLiterals;

void TQZVScriptHost::Attach(TQZVVirtMachine& AVM)
{
    AVM.OnFormatException = [this](TQZVVirtMachine&, int ALine, int ALinePos, Exception& E) {
        // The machine reports every frame an exception passes, innermost first: keep the
        // first report of each exception object.
        std::exception_ptr current = std::current_exception();
        if (exceptionObject(current) != &E)
            return;
        if (FRecorded && exceptionObject(FRecorded) == &E)
            return;
        FRecorded = std::move(current);
        FRecordedPos = ALine >= 0 ? TScriptErrorPos{ALine + 1, ALinePos} : TScriptErrorPos{};
    };
}

TScriptErrorPos TQZVScriptHost::PositionOf(const std::exception_ptr& AError) const
{
    const Exception* error = exceptionObject(AError);
    if (error && FRecorded && exceptionObject(FRecorded) == error)
        return FRecordedPos;
    return {};
}

TScriptErrorPos TQZVScriptHost::SourcePosition(const TStrings& ASource, const QString& AFileText,
                                               int APos)
{
    const QString text = ASource.Text();
    TScriptErrorPos result{1, 1};
    const qsizetype end = std::min<qsizetype>(std::max(APos, 1) - 1, text.size());
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) {
            ++result.Line;
            result.Column = 1;
        } else if (c != u'\r') {
            ++result.Column;
        }
    }
    const bool endsWithBreak = AFileText.endsWith(u'\n') || AFileText.endsWith(u'\r');
    if (result.Line > ASource.Count() && !endsWithBreak && ASource.Count() > 0)
        result = {ASource.Count(), int(ASource.Get(ASource.Count() - 1).size()) + 1};
    return result;
}

namespace {

// A message on a line of its own. One that cannot be written stops the script where it is
// (its finally blocks run, a handler may take it): going on would compute output nobody gets.
void showConsoleMessage(const QString& AText)
{
    if (!writeOutput(AText + u'\n'))
        throw EInOutError(u"Cannot write to standard output: %1"_s.arg(outputError()));
}

// A line of standard input for an input dialog; false at the end of the input. The prompt goes
// to the terminal only: piped output stays what the script wrote.
bool readConsoleLine(const QString& ACaption, const QString& APrompt, QString& AValue)
{
    if (isatty(STDIN_FILENO)) {
        flushOutput();
        std::cerr << (ACaption.isEmpty() ? APrompt : ACaption + u": "_s + APrompt).toStdString()
                  << ' ' << std::flush;
    }
    // A line is bounded like an input file: from /dev/zero it would never end.
    std::string line;
    int c = 0;
    while ((c = std::getc(stdin)) != EOF && c != '\n') {
        if (line.size() >= std::size_t(kMaxInputFileSize))
            throw EInOutError(u"Cannot read standard input: a line longer than %1 MiB"_s.arg(
                kMaxInputFileSize >> 20));
        line.push_back(char(c));
    }
    if (c == EOF && line.empty())
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    AValue = QString::fromStdString(line);
    return true;
}

} // namespace

void TQZVScriptHost::InstallConsoleHooks()
{
    TQZVPasHostHooks hooks;
    hooks.ShowMessage = showConsoleMessage;
    hooks.InputQuery = readConsoleLine;
    // The terminal's bell; a redirected error stream is for error lines only.
    hooks.Beep = [] {
        if (isatty(STDERR_FILENO))
            std::cerr << '\a' << std::flush;
    };
    SetPasHostHooks(std::move(hooks));

    // A message box of the VB dialect is its text on a line of its own, confirmed with OK.
    TQZVVbHostHooks vbHooks;
    vbHooks.MsgBox = [](const QString& APrompt, const QString&, TQZVVbMsgButtons, TQZVVbMsgIcon) {
        showConsoleMessage(APrompt);
        return int(vbrOK);
    };
    vbHooks.InputBox = readConsoleLine;
    SetVbHostHooks(std::move(vbHooks));
}

} // namespace qzv
