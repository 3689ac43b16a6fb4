// Compile errors and the namespace base.
#include <engine/QZVSctVMCompBase.h>

#include <gtest/gtest.h>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

// A class of its own below EQZVCompileBase lets the rethrow test tell the thrown type from the
// base type that its catch clause names.
QZV_DECLARE_EXCEPTION(ETestCompiler, EQZVCompileBase)

// A namespace that knows one name at run time and leaves compile-time lookup to the base.
class RunTimeOnlyNamespace : public TQZVAbstractNamespace {
public:
    RunTimeOnlyNamespace() : TQZVAbstractNamespace(nullptr) {}
    // Answers name id 1 and gives a default result, which counts as not found, for other ids.
    // CompileTimeFind is left alone here, so asking it for id 1 shows whether the base falls back
    // on this method.
    TQZVNameSearchRes Find(TQZVThread&, int AName, const QString&) override
    {
        return AName == 1 ? TQZVNameSearchRes::ForLocalVar(5) : TQZVNameSearchRes();
    }
    void EnumDebugVars(bool, const TQZVDebugVarProc&) override {}
};

} // namespace

TEST(CompileError, FormatSubstitutesInOnePass)
{
    const struct {
        QString format;
        QStringList args;
        QString expected;
    } cases[] = {
        {u"Undeclared identifier: '%1'"_s, {u"Foo"_s}, u"Undeclared identifier: 'Foo'"_s},
        // An argument holding a placeholder is text, not a second placeholder.
        {u"Illegal character: '%1' ($%2)"_s,
         {u"%2"_s, u"25"_s},
         u"Illegal character: '%2' ($25)"_s},
        {u"%2 before %1"_s, {u"a"_s, u"b"_s}, u"b before a"_s},
        {u"%1%1"_s, {u"x"_s}, u"xx"_s},
        {u"100% sure, %3 missing"_s, {u"a"_s}, u"100% sure, %3 missing"_s},
        {u"ends with %"_s, {}, u"ends with %"_s},
        {u"%10 of ten"_s,
         {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"ten"_s},
         u"ten of ten"_s},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.format.toStdString());
        // The position 7 must not show up in the message. In the "%10" row the two digits are read
        // as one number and pick the tenth argument; reading "%1" and then "0" would give "10 of
        // ten". A number past the arguments stays as text.
        EXPECT_EQ(EQZVCompileBase(row.format, row.args, 7).Message(), row.expected);
    }
}

TEST(CompileError, LanguageErrorsKeepClassAndPositionThroughRethrow)
{
    std::exception_ptr caught;
    try {
        throw ETestCompiler(u"Unterminated string"_s, 42);
    } catch (...) {
        caught = std::current_exception();
    }
    Exception* object = exceptionObject(caught);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->InheritsFrom(EQZVCompileBase::staticClass()));
    EXPECT_EQ(object->ClassName(), u"ETestCompiler"_s);

    // The machine catches compile errors by their base to read the position.
    try {
        std::rethrow_exception(caught);
    } catch (const EQZVCompileBase& e) {
        // Compares addresses: the handler must see the same object that exceptionObject returned,
        // not a copy of it.
        EXPECT_EQ(&e, object);
        EXPECT_EQ(e.SourcePos(), 42);
        EXPECT_EQ(e.Message(), u"Unterminated string"_s);
    }
    // The clone is a separate exception that has to keep the position and also the dynamic class.
    // A copy made as the base type would pass the cast below but fail the classType check.
    std::exception_ptr copy = object->clone();
    auto* cloned = dynamic_cast<EQZVCompileBase*>(exceptionObject(copy));
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->SourcePos(), 42);
    EXPECT_EQ(cloned->classType(), ETestCompiler::staticClass());
}

TEST(Namespace, CompileTimeLookupStopsAtRunTimeOnlyNamespaces)
{
    RunTimeOnlyNamespace globals;
    EXPECT_EQ(globals.Parent(), nullptr);
    // Id 1 is the one that Find would answer, so a hit here would mean that the compile-time
    // lookup had reached the run-time one.
    EXPECT_EQ(globals.CompileTimeFind(1).ObjKind, srNotFound);
    EXPECT_FALSE(globals.CompileTimeFind(1).Found());
}

TEST(Namespace, SearchResultsCarryTheirPayload)
{
    TQZVVarObject variable(1, u"V"_s);
    Variant value;
    const TQZVNameSearchRes object = TQZVNameSearchRes::ForObject(srExternalMember, &variable, 12);
    // The results carry plain addresses, so the checks compare pointers with the locals above.
    EXPECT_EQ(object.NamedObject, &variable);
    EXPECT_EQ(object.DispId, 12);
    EXPECT_EQ(TQZVNameSearchRes::ForLocalVar(3).LocalVarIndex, 3);
    EXPECT_EQ(TQZVNameSearchRes::ForLocalConst(&value).LocalConst, &value);
    EXPECT_EQ(TQZVNameSearchRes::ForDebugVar(&value).DebugVar, &value);
    const TQZVNameSearchRes param = TQZVNameSearchRes::ForParam({2, pkByRef});
    EXPECT_EQ(param.ObjKind, srParam);
    EXPECT_EQ(param.ParamInfo.Index, 2);
    EXPECT_EQ(param.ParamInfo.Kind, pkByRef);
    EXPECT_EQ(TQZVNameSearchRes::ForResult().ObjKind, srResult);
    EXPECT_FALSE(TQZVNameSearchRes().Found());
}
