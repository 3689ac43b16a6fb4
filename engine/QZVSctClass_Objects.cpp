// Global objects: the kinds, dispatch flags and result masks each class fixes.
#include "QZVSctClass.h"

#include "QZVSctVMByteCode.h"

namespace qzv {

// Builds a module's global objects by passing a fixed kind, dispatch flags and result mask up the
// constructor chain, so a caller gives little more than a name id and a spelling. Variables accept
// get, put and putref, constants only get, and procedures only method calls. Extern objects derive
// directly from the plain global, so they carry no flags or mask.
TQZVGlobalObject::TQZVGlobalObject(int AName, QString AStrName, TQZVGlobalObjType AType)
    : TQZVNamedItem(AName), FGlobalObjType(AType), FStrName(std::move(AStrName))
{}

TQZVGlobalObject::~TQZVGlobalObject() = default;

// The dispatch id is not a constructor argument: GlobalObjParsed sets it once the object is
// accepted into the module.
TQZVDispIdObject::TQZVDispIdObject(int AName, QString AStrName, TQZVGlobalObjType AType,
                                   WORD AInvokeFlags, int AResMask)
    : TQZVGlobalObject(AName, std::move(AStrName), AType), FInvokeFlags(AInvokeFlags),
      FResMask(AResMask)
{}

TQZVDispIdObject::~TQZVDispIdObject() = default;

TQZVGlobalValuedObject::~TQZVGlobalValuedObject() = default;

TQZVVarObject::TQZVVarObject(int AName, QString AStrName)
    : TQZVGlobalValuedObject(AName, std::move(AStrName), Kind,
                             DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF,
                             ResMaskValue)
{}

TQZVConstObject::TQZVConstObject(int AName, QString AStrName)
    : TQZVGlobalValuedObject(AName, std::move(AStrName), Kind, DISPATCH_PROPERTYGET, ResMaskValue)
{}

// The code unit is allocated here, so a procedure owns one before anything is emitted.
TQZVProcObject::TQZVProcObject(int AName, QString AStrName)
    : TQZVDispIdObject(AName, std::move(AStrName), Kind, DISPATCH_METHOD, ResMaskNone),
      FByteCode(std::make_unique<TQZVByteCode>())
{}

TQZVProcObject::~TQZVProcObject() = default;

TIntrinsic::~TIntrinsic() = default;

TQZVExternObject::TQZVExternObject(int AName, QString AStrName, ComPtr<IDispatch> AObj,
                                   bool APublishMembers, TQZVCodeObject* ACodeObject)
    : TQZVGlobalObject(AName, std::move(AStrName), Kind), FObj(std::move(AObj)),
      FCodeObject(ACodeObject), FPublishMembers(APublishMembers)
{}

TQZVExternObject::~TQZVExternObject() = default;

} // namespace qzv
