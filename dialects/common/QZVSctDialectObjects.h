// Objects every dialect builds alike: the language object's COM side and the namespace of an
// exception handler's variable.
#pragma once

#include <engine/QZVSctVMCompBase.h>

#include <platform/ole/Dispatch.h>

#include <QString>

namespace qzv::dialect {

// The counting and interface answers of a language object; ALanguage is the dialect's final
// class, deleted when the last reference goes.
template <class ALanguage> class TQZVLanguageObject : public IQZVLanguage, public RefCountedObject {
public:
    HRESULT QueryInterface(const IID& AIid, void** AObject) override
    {
        if (AIid == IID_IUnknown || AIid == IID_IQZVLanguage) {
            AddRef();
            *AObject = static_cast<IQZVLanguage*>(this);
            return S_OK;
        }
        *AObject = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return addRefImpl(); }
    ULONG Release() override
    {
        const ULONG left = releaseImpl();
        if (left == 0)
            delete static_cast<ALanguage*>(this);
        return left;
    }

protected:
    TQZVLanguageObject() = default;
    ~TQZVLanguageObject() = default;
};

// The variable of an exception handler (a Catch clause, an `on E: T do` branch), held in a
// local cell of the running code unit and seen inside the handler only.
class TQZVHandlerVarNamespace : public TQZVAbstractNamespace {
public:
    TQZVHandlerVarNamespace(int AVarName, QString AVarSName, int AVarIndex,
                            TQZVAbstractNamespace* AParent)
        : TQZVAbstractNamespace(AParent), FVarName(AVarName), FVarSName(std::move(AVarSName)),
          FVarIndex(AVarIndex)
    {
    }
    TQZVNameSearchRes Find(TQZVThread& AThread, int AName, const QString& AStrName) override;
    void EnumDebugVars(bool ALocalsOnly, const TQZVDebugVarProc& AProc) override;
    TQZVNameSearchRes CompileTimeFind(int AName) override;
    bool KeepsAnswers() const override { return !FParent || FParent->KeepsAnswers(); }

    int FVarName;
    QString FVarSName;
    int FVarIndex;
};

} // namespace qzv::dialect
