// An optional interface of dispatch objects that share their name-to-id mapping with a whole
// class of objects, so that a caller may look a name up once per class rather than per call.
#pragma once

#include "Dispatch.h"

namespace qzv {

// {5B0D6F2E-8C1A-4E37-9D42-71A3C6E0B915}
inline constexpr IID IID_IDispatchTypeKey{
    0x5b0d6f2e, 0x8c1a, 0x4e37, {0x9d, 0x42, 0x71, 0xa3, 0xc6, 0xe0, 0xb9, 0x15}};

class IDispatchTypeKey : public IUnknown {
public:
    // Identifies the mapping: objects answering the same key give the same dispatch id for the
    // same name, now and later. A key is never reused for another mapping while the process
    // runs (the address of a class's static member table qualifies; a freed and reallocated
    // one does not). Null: no promise, look names up every time.
    virtual const void* DispatchTypeKey() = 0;
};

} // namespace qzv
