// The namespace base, the compile error base and the out-of-line destructors of the interfaces.
#include "QZVSctVMCompBase.h"

namespace qzv {

namespace {

// Replaces %1 .. %99 by AArgs[0] .. in one pass; a placeholder without an argument stays.
QString formatMessage(const QString& AFormat, const QStringList& AArgs)
{
    QString result;
    result.reserve(AFormat.size());
    for (qsizetype i = 0; i < AFormat.size(); ++i) {
        const QChar c = AFormat[i];
        qsizetype digits = 0;
        int number = 0;
        while (c == u'%' && digits < 2 && i + 1 + digits < AFormat.size() &&
               AFormat[i + 1 + digits].isDigit()) {
            number = number * 10 + AFormat[i + 1 + digits].digitValue();
            ++digits;
        }
        if (digits && number >= 1 && number <= AArgs.size()) {
            result += AArgs[number - 1];
            i += digits;
        } else {
            result += c;
        }
    }
    return result;
}

} // namespace

TQZVAbstractNamespace::~TQZVAbstractNamespace() = default;

TQZVNameSearchRes TQZVAbstractNamespace::CompileTimeFind(int)
{
    return {};
}

EQZVCompileBase::EQZVCompileBase(QString AMessage, int ASourcePos)
    : Exception(std::move(AMessage)), FSourcePos(ASourcePos)
{}

EQZVCompileBase::EQZVCompileBase(const QString& AFormat, const QStringList& AArgs, int ASourcePos)
    : Exception(formatMessage(AFormat, AArgs)), FSourcePos(ASourcePos)
{}

IQZVEmitable::~IQZVEmitable() = default;
IQZVParserCallbacks::~IQZVParserCallbacks() = default;
IQZVParserBase::~IQZVParserBase() = default;
TQZVVMBase::~TQZVVMBase() = default;

} // namespace qzv
