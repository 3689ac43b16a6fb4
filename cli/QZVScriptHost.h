// What qzv-script gives the scripts it runs: exceptions as objects with their classes, the
// message box and input dialog on standard output and input, and error positions.
//
// Exceptions and their classes are the binding layer's (binding/QZVSctExceptWrappers.h): the
// classes are the types of the SysUtils unit, published with its members as global names
// (`raise Exception.Create('x')`, `on E: EConvertError do ShowMessage(E.Message)`); a raised
// string becomes an Exception with that message.
#pragma once

#include <engine/Fwd.h>
#include <engine/QZVSctVMCompBase.h>

#include <QString>

#include <exception>

namespace qzv {

// Where an error happened, as the machine reported it (1-based line and column; 0 when no
// position is known).
struct TScriptErrorPos {
    int Line = 0;
    int Column = 0;
};

class TQZVScriptHost {
public:
    explicit TQZVScriptHost(TQZVVirtMachine& AVM);
    TQZVScriptHost(const TQZVScriptHost&) = delete;
    TQZVScriptHost& operator=(const TQZVScriptHost&) = delete;

    // Publishes the exception classes; the machine takes host objects once it is initialized.
    void PublishExceptionClasses();

    // The position of the innermost place the exception passed, for the error it became.
    TScriptErrorPos PositionOf(const std::exception_ptr& AError) const;

    // Installs ShowMessage, InputQuery and Beep on standard output, input and error.
    static void InstallConsoleHooks();

private:
    TQZVVirtMachine& FVM;
    // The exception whose position is recorded; holding it keeps its address from being
    // reused by a later one while the position is kept.
    std::exception_ptr FRecorded;
    TScriptErrorPos FRecordedPos;
};

} // namespace qzv
