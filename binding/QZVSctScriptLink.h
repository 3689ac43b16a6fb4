// What the binding needs from a script control (TQZVScriptControlLink) and the control's event
// handler objects. Apart from the wrapper framework so that the script control's public header
// does not pull the whole framework into every user.
#pragma once

#include "Fwd.h"

#include <platform/ole/Variant.h>
#include <platform/rtl/Method.h>

#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace qzv {

// Implemented by the script control (scripting layer); the binding calls up through it.
class TQZVScriptControlLink {
public:
    virtual ~TQZVScriptControlLink();
    // Runs a script procedure; var parameters are VT_BYREF|VT_VARIANT cells in AArgs.
    virtual Variant RunProc(const QString& AProcName, std::span<Variant> AArgs) = 0;
    // The method that runs AProcName for events of AEventType: the control's handler object
    // for that (name, type), made on first use and reused (TQZVEventHandlers does this).
    virtual TMethod GetEventHandler(const QString& AProcName,
                                    const TQZVEventWrapperClass& AEventType) = 0;
    // The control's instance of a unit wrapper (made on first request).
    virtual Variant GetUnitInstance(const TQZVUnitWrapperClass& AUnit) = 0;
    // The exception the running script is handling, as a script value; no object when none.
    virtual Variant ExceptObject();
};

// Handler objects of one script control: one per (procedure name, case-insensitive; event type).
// Method values handed out stay valid until Clear (the control's ClearEventHandlers); after that
// host events holding them must not be fired.
class TQZVEventHandlers {
public:
    TQZVEventHandlers();
    ~TQZVEventHandlers();
    TMethod Get(TQZVScriptControlLink& AControl, const QString& AProcName,
                const TQZVEventWrapperClass& AEventType);
    void Clear();
    int Count() const { return int(m_handlers.size()); }

private:
    class Handler;
    std::vector<std::unique_ptr<Handler>> m_handlers;
};

} // namespace qzv
