// The text the runner prints for an error of any kind, and where it prints it.
#include "ErrorMessage.h"

#include "Console.h"

#include <binding/QZVSctExceptWrappers.h>

namespace qzv {

QString errorMessageOf(const std::exception_ptr& AError)
{
    return ExceptionMessage(AError);
}

void printError(const QString& ALine)
{
    writeErrorLine(ALine);
}

} // namespace qzv
