// Forward declarations of the values-and-late-binding layer.
#pragma once

namespace qzv {
class Variant;
class VarArray;
struct StringBox;
struct Decimal;
struct ArrayBound;
struct GUID;
class IUnknown;
class IDispatch;
struct DISPPARAMS;
struct EXCEPINFO;
template <class T> class ComPtr;
class RefCountedObject;
} // namespace qzv
