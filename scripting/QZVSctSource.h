// Source utilities: list a script unit's top-level procedures and add or rename event handlers.
//
// Not a compiler. Each language has a small hand-written scanner (its traits, QZVSctSource_p.h)
// that skips strings and comments, follows the block structure far enough to tell top-level
// procedures from everything else, and records where each name stands. Listing is lenient: a
// declaration that does not fit the handler form is simply not listed. Editing is not: when the
// last scan met something it could not read (an unterminated string or comment, unbalanced
// blocks), every operation that would change the text refuses and leaves it as it was, because a
// position computed from a misread text would land in the wrong place.
//
// Positions are 1-based offsets in UTF-16 code units into the scanned text, which is the source's
// lines joined with CR LF.
#pragma once

#include "Fwd.h"
#include "QZVSctLanguage.h"

#include <platform/base/Exception.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qzv {

QZV_DECLARE_EXCEPTION(EQZVSourceUtils, Exception)

// Messages of the source utilities, one table. ORDER SOURCE_MESSAGES: ids and texts come from here.
#define QZV_SOURCE_MESSAGES(X)                                                                     \
    X(ListIndexOutOfBounds, "List index out of bounds (%1)")                                       \
    X(NotCompatible, "Property and method %1 are not compatible.")                                 \
    X(IncompatibleReference,                                                                       \
      "The %1 procedure referenced by %2.%3 has an incompatible parameter list. Remove the "       \
      "reference?")                                                                                \
    X(MissingReference,                                                                            \
      "The %1 procedure referenced by %2.%3 does not exist. Remove the reference?")                \
    X(CannotChangeSource, "The source cannot be changed: %1 (line %2, column %3).")                \
    X(InvalidProcName, "'%1' is not a valid procedure name.")                                      \
    X(EditNotFound, "The procedure %1 could not be found after the change; the source was kept.")  \
    X(NoTraits, "There are no source utilities for this script language.")                         \
    X(UnterminatedString, "Unterminated string")                                                   \
    X(UnterminatedComment, "Unterminated comment")                                                 \
    X(UnterminatedIdentifier, "Unterminated identifier")                                           \
    X(Unmatched, "'%1' without matching '%2'")                                                     \
    X(Missing, "Missing '%1'")                                                                     \
    X(NameExpected, "Procedure name expected")

enum class SourceMessage {
#define QZV_SOURCE_MESSAGE_ID(id, text) id,
    QZV_SOURCE_MESSAGES(QZV_SOURCE_MESSAGE_ID)
#undef QZV_SOURCE_MESSAGE_ID
};

// The fixed text of a message, with its %1-style placeholders.
QString sourceMessageText(SourceMessage AId);

// How a parameter was written in the source. The handler match needs only ByRef; the kind keeps
// what the declaration said for callers that show it.
enum class TQZVSrcUtilsParamKind { spkNone, spkVar, spkConst, spkOut, spkByRef, spkByVal };

struct TQZVSrcUtilsParam {
    QString Name;
    bool ByRef = false;
    TQZVSrcUtilsParamKind Kind = TQZVSrcUtilsParamKind::spkNone;

    friend bool operator==(const TQZVSrcUtilsParam&, const TQZVSrcUtilsParam&) = default;
};

// One top-level procedure as found by the last scan.
class TQZVSrcUtilsProc {
public:
    TQZVSrcUtilsProc() = default;
    explicit TQZVSrcUtilsProc(QString AName) : FName(std::move(AName)) {}

    const QString& Name() const noexcept { return FName; }
    int NameBeginPos() const noexcept { return FNameBeginPos; }
    int NameEndPos() const noexcept { return FNameEndPos; }
    int ParamCount() const noexcept { return int(FParams.size()); }
    // Raises EQZVSourceUtils "List index out of bounds (%d)" outside 0..ParamCount-1.
    const TQZVSrcUtilsParam& Params(int AIndex) const;

    void SetName(QString AName, int ABeginPos, int AEndPos);
    void AddParam(TQZVSrcUtilsParam AParam) { FParams.push_back(std::move(AParam)); }

private:
    QString FName;
    std::vector<TQZVSrcUtilsParam> FParams;
    int FNameBeginPos = 0;
    int FNameEndPos = 0;
};

// The parameter list of an event's method type. A parameter counts as by reference when it is
// declared var or out.
enum class TQZVEventParamKind { epkValue, epkVar, epkConst, epkOut };

struct TQZVEventParam {
    QString Name;
    TQZVEventParamKind Kind = TQZVEventParamKind::epkValue;

    bool IsByRef() const noexcept
    {
        return Kind == TQZVEventParamKind::epkVar || Kind == TQZVEventParamKind::epkOut;
    }
};

struct TQZVEventTypeInfo {
    QString Name; // the method type's name, "TNotifyEvent"
    QList<TQZVEventParam> Params;
};

enum class TQZVEnsureProcRes { sprExist, sprCreated, sprRenamed };
enum class TQZVValidateProcAction { vpaDoNothing, vpaResetEvent, vpaCancel };

// What a scan could not read: the first problem met and where it starts.
struct TQZVSourceError {
    QString Message;
    int Pos = 0;    // 1-based position in the scanned text
    int Line = 0;   // 1-based
    int Column = 0; // 1-based
};

// The answer to the question ValidateProc asks (an error box with Yes, No and Cancel).
enum class QueryAnswer { Yes, No, Cancel };

class TQZVSourceUtils {
public:
    using NotifyEvent = std::function<void(TQZVSourceUtils& ASender)>;
    // Shows the message as an error box with Yes, No and Cancel and returns the button pressed.
    using QueryHandler = std::function<QueryAnswer(const QString& AMessage)>;

    TQZVSourceUtils();
    ~TQZVSourceUtils();
    TQZVSourceUtils(const TQZVSourceUtils&) = delete;
    TQZVSourceUtils& operator=(const TQZVSourceUtils&) = delete;

    QString About() const { return FAbout; }
    void SetAbout(const QString&) {} // display only

    TQZVScriptLanguage Language() const noexcept { return FLanguage; }
    // Changing the language clears the procedures and replaces the traits. A language without
    // traits raises EQZVSourceUtils and leaves the current language in place.
    void SetLanguage(TQZVScriptLanguage AValue);

    const NotifyEvent& AfterRefresh() const { return FAfterRefresh; }
    void SetAfterRefresh(NotifyEvent AValue) { FAfterRefresh = std::move(AValue); }
    void SetQueryHandler(QueryHandler AValue) { FQueryHandler = std::move(AValue); }

    int ProcCount() const noexcept { return int(FProcs.size()); }
    const TQZVSrcUtilsProc& Procs(int AIndex) const;

    // The problem the last scan met, or none when the text was read whole.
    const std::optional<TQZVSourceError>& ParseError() const noexcept { return FParseError; }

    void Refresh(const QStringList& ASource);
    void Refresh(const QString& AText);
    void Clear();
    const TQZVSrcUtilsProc* FindProc(const QString& AName) const;
    void GetProcList(const TQZVEventTypeInfo& AEventTypeInfo, QStringList& AResult) const;
    bool IsCompatibleProc(const TQZVSrcUtilsProc& AProc,
                          const TQZVEventTypeInfo& AEventTypeInfo) const;
    TQZVEnsureProcRes EnsureProcAndRefresh(QStringList& ASource, const QString& AName,
                                           const QString& AOldName,
                                           const TQZVEventTypeInfo& AEventTypeInfo);
    // AInstancePath is the instance's name path ("Form1.Panel1"), APropName the event property.
    TQZVValidateProcAction ValidateProc(const QString& AInstancePath, const QString& APropName,
                                        const TQZVEventTypeInfo& AEventTypeInfo,
                                        const QString& AName) const;

    // The text Refresh scans for these lines: each line followed by CR LF.
    static QString JoinLines(const QStringList& ALines);
    // Lines of a text with CR LF, LF or CR breaks; a final break adds no empty line.
    static QStringList SplitLines(const QString& AText);

private:
    void Scan(const QString& AText);
    void CheckEditable() const;
    void CheckNewName(const QString& AName) const;

    QString FAbout;
    std::vector<std::unique_ptr<TQZVSrcUtilsProc>> FProcs;
    QStringList FUnlistedNames;
    TQZVScriptLanguage FLanguage = TQZVScriptLanguage::slVBScript;
    std::unique_ptr<TLangTraits> FTraits;
    NotifyEvent FAfterRefresh;
    QueryHandler FQueryHandler;
    std::optional<TQZVSourceError> FParseError;
};

} // namespace qzv
