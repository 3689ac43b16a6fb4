// The text the runner prints for an error of any kind, and where it prints it.
#include "ErrorMessage.h"

#include <binding/QZVSctExceptWrappers.h>

#include <iostream>

namespace qzv {

QString errorMessageOf(const std::exception_ptr& AError)
{
    return ExceptionMessage(AError);
}

void printError(const QString& ALine)
{
    std::cout.flush();
    std::cerr << ALine.toStdString() << '\n' << std::flush;
}

} // namespace qzv
