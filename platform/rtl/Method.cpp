// Method pointers: the code record shared by all handler objects.
#include "Method.h"

namespace qzv {

TMethodHandler::~TMethodHandler() = default;

namespace {
void invokeHandler(const TMethodCode*, void* AData, void** AArgs)
{
    static_cast<TMethodHandler*>(AData)->InvokeMethod(AArgs);
}
constexpr TMethodCode handlerCode{&invokeHandler};
} // namespace

TMethod TMethod::FromHandler(TMethodHandler* AHandler)
{
    if (!AHandler)
        return {};
    return {&handlerCode, AHandler};
}

} // namespace qzv

#include "moc_Method.cpp"
