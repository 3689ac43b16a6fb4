// The machine's exception families: lifecycle misuse, faulty emitted code and errors of running
// code.
#pragma once

#include <platform/base/Exception.h>

#include <QString>

namespace qzv {

// Errors of running script code, with their fixed texts. %1 is the name as written.
#define QZV_RUNTIME_ERRORS(X)                                                                      \
    X(retUndeclaredId, "Undeclared identifier: '%1'")                                              \
    X(retOutsideOfLoop, "BREAK or CONTINUE outside of loop")                                       \
    X(retEBCFromFinally, "Cannot BREAK, CONTINUE or EXIT out of a FINALLY clause")                 \
    X(retCannotAssign, "Invalid assignment")                                                       \
    X(retInvalidParamCount, "Invalid argument count")                                              \
    X(retTypeMismatch, "Invalid type cast or type mismatch")                                       \
    X(retObjectRequired, "Object required but nil found")                                          \
    X(retLoopVar, "For loop control variable must be simple local variable")                       \
    X(retForNoProgress, "For loop step does not advance the counter")                              \
    X(retCannotRaiseNil, "Cannot raise nil exception")                                             \
    X(retCannotRaiseLocked, "Cannot raise locked exception")                                       \
    X(retLowOnlyArray, "Low can be applied only to an array")                                      \
    X(retHighOnlyArray, "High can be applied only to an array")                                    \
    X(retViolatesBounds, "Constant expression violates subrange bounds")                           \
    X(retInvalidDispId, "Invalid DispId")                                                          \
    X(retProcRequired, "Procedural type required.")                                                \
    X(retValObjRequired, "Variable or constant required.")                                         \
    X(retAborted, "Script execution has been aborted.")                                            \
    X(retIEInvalidObjKind, "Internal error: Invalid object kind")                                  \
    X(retIEInvalidBracketType, "Internal error: Invalid bracket type")                             \
    X(retIEInvalidInstr, "Internal error: Invalid instruction code")                               \
    X(retIENoBreakpointInfo, "Internal error: No breakpoint info found")

// The enumerators come from the first column of QZV_RUNTIME_ERRORS, numbered from 0 in list order:
// retUndeclaredId is 0, retOutsideOfLoop 1, and retIENoBreakpointInfo, the last, 21. Inserting or
// moving a row renumbers the ones after it. No value stands for "no error", as 0 is already a real
// one.
enum TQZVRuntimeErrorType : int {
// Keeps the name and drops the text; the comma after the last name is legal in an enum. The macro
// is undefined right after use, so it does not leak into the files that include this header.
#define QZV_RUNTIME_ERROR_ENUM(name, text) name,
    QZV_RUNTIME_ERRORS(QZV_RUNTIME_ERROR_ENUM)
#undef QZV_RUNTIME_ERROR_ENUM
};

// The message of a runtime error; AName fills the %1 of "Undeclared identifier".
QString RuntimeErrorMessage(int AErrorType, const QString& AName = {});

// Carries the error type beside the finished message, so a handler can tell, say, retAborted from
// retTypeMismatch without comparing texts.
class EQZVVMRuntime : public Exception {
public:
    // The base is constructed before FErrorType, so the message has to be built from the parameter
    // and not from the field. AName matters only for retUndeclaredId, the one text with a %1; the
    // other types can leave it out.
    EQZVVMRuntime(TQZVRuntimeErrorType AErrorType, const QString& AName = {})
        : Exception(RuntimeErrorMessage(AErrorType, AName)), FErrorType(AErrorType)
    {
    }
    TQZVRuntimeErrorType ErrorType() const noexcept { return FErrorType; }
    QZV_EXCEPTION_CLASS(EQZVVMRuntime, Exception)

private:
    // Set only by the constructor; there is no setter, so it stays in step with the message built
    // from the same value.
    TQZVRuntimeErrorType FErrorType;
};

// Must leave by an exception: because of [[noreturn]], callers may omit a return value after the
// call, and coming back from it would be undefined behaviour.
[[noreturn]] void RaiseRuntimeError(TQZVRuntimeErrorType AErrorType, const QString& AName = {});

// Misuse of the machine's lifecycle.
QZV_DECLARE_EXCEPTION(EQZVVirtMachine, Exception)

// Emitted code whose stack depths do not add up (TQZVByteCode::EndEmit).
QZV_DECLARE_EXCEPTION(EQZVByteCode, Exception)

namespace vm_msg {
inline constexpr char16_t NotUninitialized[] = u"Virtual machine should be not initialized.";
inline constexpr char16_t NotInitialized[] = u"Virtual machine should be initialized.";
inline constexpr char16_t NotActive[] = u"Virtual machine should be active.";
inline constexpr char16_t EvalNotBreakedThread[] =
    u"Debug evaluation is only allowed from the breaked thread.";
// Code a compiler emitted that cannot run: a fault of the compiler, not of the script.
inline constexpr char16_t StackDepthsDiffer[] =
    u"Internal error in %1: instruction %2 is reached with %3 and with %4 stack cells "
    u"(from instruction %5)";
// The placeholders are numbered by argument, not by their place in the sentence: %4, the cells
// needed, is read before %3, the cells present. With 7, 1 and 2 as the second to fourth arguments
// it reads "instruction 7 takes 2 stack cells but finds 1".
inline constexpr char16_t StackUnderflow[] =
    u"Internal error in %1: instruction %2 takes %4 stack cells but finds %3";
inline constexpr char16_t DataTipCallsRoutine[] =
    u"A data tip does not call script routines.";
} // namespace vm_msg

} // namespace qzv
