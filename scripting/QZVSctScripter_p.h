// Internals of the script control shared by its sources: the named values holder.
#pragma once

#include "QZVSctScripter.h"

#include <platform/ole/Dispatch.h>

#include <QHash>
#include <QString>

#include <vector>

namespace qzv {

// The control's named values as one dispatch object whose members are the values (dispatch ids
// 1, 2, ... in registration order). It reads and writes the control's TNamedItem::Value cells
// in place, so a value the script assigns is what TryReadValue returns. The machine publishes it
// with its members, so each value is a bare global name of the script.
class TNamedValuesHolder final : public DispatchObject {
public:
    // The name of the extern object under which the machine holds it.
    static constexpr char16_t kObjectName[] = u"QZVVALHLDR_AC3E_247A909A71EC";

    // Registers AValue under AName; a known name keeps its dispatch id and takes the new cell.
    void Add(const QString& AName, Variant* AValue);
    // Forgets every cell; calls made afterwards find no member. The control detaches the
    // holder when it closes, since its items may go while a reference to the holder lives on.
    void Detach();

    HRESULT GetIDsOfNames(const QString* ANames, unsigned ACount, DISPID* AIds) override;
    HRESULT Invoke(DISPID AId, WORD AFlags, DISPPARAMS* AParams, Variant* AResult,
                   EXCEPINFO* AExcepInfo, unsigned* AArgErr) override;

private:
    struct Item {
        QString UppName;
        DISPID DispId = 0;
        Variant* Value = nullptr;
    };
    QHash<QString, DISPID> FNameMap; // upper-cased name -> dispatch id
    std::vector<Item> FDispIdIndex{Item{}}; // entry 0 stays empty: ids start at 1
};

// AMessage with where the error happened appended ("Source: $<control> [line: L, pos: P]"),
// unless it already says so. ALine is 0-based.
QString AddExceptionSourceInfo(const QString& AMessage, const void* AControl, int ALine,
                               int ALinePos);

} // namespace qzv
