// Internals shared by the project manager's sources; included by nobody else.
#pragma once

#include "QZVIdeProjMgr.h"

namespace qzv::projmgr_detail {

// A call the model's own rules forbid (a second Open, loading an opened document, ...): raised
// rather than asserted, so that a caller's mistake cannot take the studio and its unsaved work
// down with it.
[[noreturn]] inline void internalError(const QString& AWhat)
{
    throw EQZVProjectManager(projMgrMessageText(ProjMgrMessage::InternalError).arg(AWhat));
}

} // namespace qzv::projmgr_detail
