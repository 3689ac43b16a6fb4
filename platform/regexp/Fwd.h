// Forward declarations of the regular-expression layer.
#pragma once

namespace qzv {
class TQZVRegExp;
class EQZVRegExpError;
struct TQZVRegExpFirstChars;
} // namespace qzv
