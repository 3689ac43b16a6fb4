// The text the runner prints for an error of any kind.
#pragma once

#include <QString>

#include <exception>

namespace qzv {

// The message of our exceptions, what() of the standard ones, else "unknown error".
QString errorMessageOf(const std::exception_ptr& AError);

} // namespace qzv
