// The exception base class.
#include "Exception.h"

namespace qzv {

Exception::Exception(QString AMessage) : FMessage(std::move(AMessage)), FWhat(FMessage.toStdString())
{
}

Exception::~Exception() = default;

const ClassInfo* Exception::staticClass() noexcept
{
    static const ClassInfo info{u"Exception", nullptr};
    return &info;
}

void Exception::SetMessage(QString AMessage)
{
    FMessage = std::move(AMessage);
    FWhat = FMessage.toStdString();
}

Exception* exceptionObject(const std::exception_ptr& AException) noexcept
{
    if (!AException)
        return nullptr;
    // The only portable way to reach the object behind an exception_ptr; used on error paths only.
    try {
        std::rethrow_exception(AException);
    } catch (Exception& e) {
        return &e;
    } catch (...) {
        return nullptr;
    }
}

} // namespace qzv
