// Forward declarations of the base layer: exceptions and class references.
#pragma once

namespace qzv {
struct ClassInfo;
class Exception;
} // namespace qzv
