// What qzv-script adds to a script control's run: the message box and input dialog on standard
// output and input, and the position each runtime error is reported at.
#pragma once

#include <engine/Fwd.h>

#include <QString>

#include <exception>

namespace qzv {

// Where an error happened, as the machine reported it (1-based line and column; 0 when no
// position is known).
struct TScriptErrorPos {
    int Line = 0;
    int Column = 0;
};

class TStrings;

class TQZVScriptHost {
public:
    TQZVScriptHost() = default;
    TQZVScriptHost(const TQZVScriptHost&) = delete;
    TQZVScriptHost& operator=(const TQZVScriptHost&) = delete;

    // Records where exceptions of AVM's scripts happen; the machine must not outlive this host.
    void Attach(TQZVVirtMachine& AVM);

    // The position of the innermost place the exception passed, for the error it became.
    TScriptErrorPos PositionOf(const std::exception_ptr& AError) const;

    // The 1-based line and column of a 1-based compile position in the text a control compiled
    // from ASource (its lines each followed by CR LF). A position past the end sits after the
    // file's last character when AFileText does not end with a line break.
    static TScriptErrorPos SourcePosition(const TStrings& ASource, const QString& AFileText,
                                          int APos);

    // Installs ShowMessage, InputQuery and Beep on standard output, input and error.
    static void InstallConsoleHooks();

private:
    // The exception whose position is recorded; holding it keeps its address from being
    // reused by a later one while the position is kept.
    std::exception_ptr FRecorded;
    TScriptErrorPos FRecordedPos;
};

} // namespace qzv
