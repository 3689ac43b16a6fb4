// The runner unit's wrappers: scripts of a running project reach TScriptApplication (as
// "ScriptApplication"), their live forms as TRuntimeForm, and TProjectRunner.
#pragma once

#include <binding/QZVSctWrapperBind.h>
#include <binding/QZVSctWrappers.h>

namespace qzv {

struct TRuntimeForm_sw {
    static const TQZVClassWrapperClass& Class();
    static void DoInit(TQZVClassWrapperData& D);
};

struct TScriptApplication_sw {
    static const TQZVClassWrapperClass& Class();
    static void DoInit(TQZVClassWrapperData& D);
};

struct TProjectRunner_sw {
    static const TQZVClassWrapperClass& Class();
    static void DoInit(TQZVClassWrapperData& D);
};

struct d_RunnerUnit_sw {
    static const TQZVUnitWrapperClass& Class();
};

// Registers the class library's units first (a TRuntimeForm is a TForm), then this unit and
// its three class wrappers. Registering again does nothing.
void RegisterRunnerWrappers();

} // namespace qzv
