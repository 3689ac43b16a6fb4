// The text the runner prints for an error of any kind.
#include "ErrorMessage.h"

#include <platform/base/Exception.h>

using namespace Qt::StringLiterals;

namespace qzv {

QString errorMessageOf(const std::exception_ptr& AError)
{
    if (const Exception* error = exceptionObject(AError))
        return error->Message();
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

} // namespace qzv
