// The namespace of an exception handler's variable.
#include "QZVSctDialectObjects.h"

namespace qzv::dialect {

// Adds one name to a chain of namespaces: a lookup that matches the handler variable's name id
// answers with its local cell, hiding an equal name further out, and any other name goes to the
// parent.
TQZVNameSearchRes TQZVHandlerVarNamespace::Find(TQZVThread& AThread, int AName,
                                                const QString& AStrName)
{
    if (AName == FVarName)
        return TQZVNameSearchRes::ForLocalVar(FVarIndex);
    return FParent ? FParent->Find(AThread, AName, AStrName) : TQZVNameSearchRes{};
}

TQZVNameSearchRes TQZVHandlerVarNamespace::CompileTimeFind(int AName)
{
    if (AName == FVarName)
        return TQZVNameSearchRes::ForLocalVar(FVarIndex);
    return FParent ? FParent->CompileTimeFind(AName) : TQZVNameSearchRes{};
}

void TQZVHandlerVarNamespace::EnumDebugVars(bool ALocalsOnly, const TQZVDebugVarProc& AProc)
{
    // Outer variables are reported first, this one last.
    if (FParent)
        FParent->EnumDebugVars(ALocalsOnly, AProc);
    AProc(FVarSName, TQZVNameSearchRes::ForLocalVar(FVarIndex));
}

} // namespace qzv::dialect
