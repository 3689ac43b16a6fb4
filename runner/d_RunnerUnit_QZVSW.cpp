// The runner unit's wrappers, in the generated units' shape.
#include "d_RunnerUnit_QZVSW.h"

#include "d_RunnerUnit.h"

#include <binding/QZVSctSysWrappers.h>
#include <binding/units/Vcl_QZVSW.h>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// TScriptApplication.Create(ARunner): the new object belongs to the script that made it.
Variant scriptApplicationCreate(void*, const TQZVInvokeItem& AItem, const TQZVDispArgs& AArgs,
                                bool)
{
    // The count is checked before AArgs[0] is read, so a call with no argument raises under the
    // called name instead of reading past the end.
    if (AArgs.size() != 1)
        RaiseWrongArgCount(AItem.Name);
    auto* runner = TQZVTraitsOf<TProjectRunner*>::FromVar(AArgs[0]);
    // A nil runner raises here, before a TScriptApplication is allocated.
    if (!runner)
        throw EInvalidPointer(u"The runner is nil."_s);
    return ObjectToVar(new TScriptApplication(runner));
}

// A script calling Terminate runs inside one of the machines the termination frees: the run
// ends once the script call has returned.
void runnerTerminate(TProjectRunner* ARunner)
{
    ARunner->TerminateLater();
}

} // namespace

QZV_CLASS_WRAPPER_CLASS(TRuntimeForm_sw, TRuntimeForm, TForm_sw, u"TRuntimeForm")
void TRuntimeForm_sw::DoInit(TQZVClassWrapperData& D)
{
    AddPublishedProperties(D);
    AddProperty<&TRuntimeForm::Code>(D, u"Code"_s);
}

QZV_CLASS_WRAPPER_CLASS(TScriptApplication_sw, TScriptApplication, TObject_sw,
                        u"TScriptApplication")
void TScriptApplication_sw::DoInit(TQZVClassWrapperData& D)
{
    AddMethod<&TScriptApplication::CreateForm>(D, u"CreateForm"_s);
    AddProperty<&TScriptApplication::MainForm>(D, u"MainForm"_s);
    AddProperty<&TScriptApplication::FormCount>(D, u"FormCount"_s);
    AddProperty<&TScriptApplication::Forms>(D, u"Forms"_s);
    // The 1 matches the argument count that scriptApplicationCreate checks; change both together.
    D.AddConstructor(u"Create"_s, &scriptApplicationCreate, 1);
}

QZV_CLASS_WRAPPER_CLASS(TProjectRunner_sw, TProjectRunner, TObject_sw, u"TProjectRunner")
void TProjectRunner_sw::DoInit(TQZVClassWrapperData& D)
{
    AddMethod<&TProjectRunner::Run>(D, u"Run"_s);
    // Bound to the free function above, so a script's Terminate goes through TerminateLater and
    // the machine it runs in outlives the call.
    AddMethod<&runnerTerminate>(D, u"Terminate"_s);
    AddPublishedProperties(D);
}

namespace {

// Lists the same three classes that RegisterRunnerWrappers registers one by one; a class added to
// the unit belongs in both places.
void runnerUnitInit(TQZVUnitWrapperData& D)
{
    D.AddType(TRuntimeForm_sw::Class());
    D.AddType(TScriptApplication_sw::Class());
    D.AddType(TProjectRunner_sw::Class());
}

} // namespace

const TQZVUnitWrapperClass& d_RunnerUnit_sw::Class()
{
    // Built on the first call and kept for the life of the process, so each caller gets a
    // reference to the same object.
    static const TQZVUnitWrapperClass info(u"d_RunnerUnit", &runnerUnitInit);
    return info;
}

void RegisterRunnerWrappers()
{
    RegisterVclWrappers();
    RegisterUnitWrapper(d_RunnerUnit_sw::Class());
    RegisterClassWrapper(TRuntimeForm_sw::Class());
    RegisterClassWrapper(TScriptApplication_sw::Class());
    RegisterClassWrapper(TProjectRunner_sw::Class());
}

} // namespace qzv
