// Debugging support of the machine: what a thread does when it meets icBreak.
#include "QZVSctVM_p.h"

namespace qzv {

const TQZVInstr* VMSlow::DebugBreak(TQZVActivation&, const TQZVInstr* AIP)
{
    // No breakpoint record: a real icBreak here is a patch nobody accounts for; anything else
    // was a stop request that found nothing to do, and the instruction runs normally.
    if ((AIP->Code & 127) == icBreak)
        RaiseRuntimeError(retIENoBreakpointInfo);
    return AIP;
}

} // namespace qzv
