// The text the runner prints for an error of any kind, and where it prints it.
#include "ErrorMessage.h"

#include <platform/base/Exception.h>

#include <iostream>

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

void printError(const QString& ALine)
{
    std::cout.flush();
    std::cerr << ALine.toStdString() << '\n' << std::flush;
}

} // namespace qzv
