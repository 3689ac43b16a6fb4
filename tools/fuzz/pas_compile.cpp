// The Pascal compiler over arbitrary text: scanning, parsing and code generation must end in
// code or in a compile error, never in a crash, a hang or another kind of exception.
#include "FuzzSupport.h"

#include <dialects/pascal/QZVSctPasCompiler.h>
#include <engine/QZVSctVM.h>

#include <platform/base/Exception.h>
#include <platform/ole/Dispatch.h>

using namespace qzv;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    const QString source = QString::fromUtf8(fuzz::Bytes(AData, ASize));
    TQZVVirtMachine vm{makeCom<TQZVPasLanguage>()};
    try {
        vm.Initialize(source);
    } catch (const EQZVCompileBase&) {
    }
    return 0;
}
