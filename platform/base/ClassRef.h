// Class references for classes that are not QObjects (QObject classes use their meta-object).
//
// A class reference is a pointer to the class's one static ClassInfo. It names the class, links to
// the parent class, and may carry class-level operations such as a virtual constructor. Scripts
// test classes through it ("E is EConvertError"), and wrappers map it to their wrapper classes.
#pragma once

#include <QString>

namespace qzv {

struct ClassInfo {
    const char16_t* name;     // the bare class name scripts and messages see, "EConvertError"
    const ClassInfo* parent;  // null only for a root class

    QString className() const { return QString::fromUtf16(name); }
    // True when this class is `other` or derives from it.
    bool inheritsFrom(const ClassInfo* other) const noexcept
    {
        for (const ClassInfo* c = this; c; c = c->parent)
            if (c == other)
                return true;
        return false;
    }
};

using ClassRef = const ClassInfo*;

} // namespace qzv
