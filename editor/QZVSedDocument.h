// The edit document: text of one code unit with its lines, undo history, marks and encoding.
//
// Sources by concern: QZVSedDocument.cpp (editing, queries, events), QZVSedDocument_Undo.cpp,
// QZVSedDocument_Marks.cpp, QZVSedDocument_File.cpp (encodings, load and save).
// The document has no user interface; views and the highlighting parser listen to it.
#pragma once

#include "Fwd.h"
#include "QZVSedStorage.h"

#include <platform/base/Messages.h>
#include <platform/base/Exception.h>
#include <platform/regexp/Fwd.h>

#include <QFlags>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;

namespace qzv {

QZV_DECLARE_EXCEPTION(EQZVEditDocError, Exception)

// Messages of EQZVEditDocError.
#define QZV_DOC_MESSAGES(X)                                                                        \
    X(InvalidCharIndex, u"Invalid Char index: %1. Valid range: [%2, %3].")                         \
    X(InvalidInsertIndex, u"Invalid Char index for insert: %1. Valid range: [%2, %3].")            \
    X(InvalidRange, u"Range start should be less or equal to range end: range: [%1, %2]")          \
    X(InvalidSegment, u"Invalid segment passed to document method")                                \
    X(InvalidLineIndex, u"Invalid line index: %1. Valid range: [%2, %3]")                          \
    X(ReadOnly, u"The document is read-only")                                                      \
    X(UnknownCodePage, u"Unknown code page: %1")                                                   \
    X(InvalidBytes, u"File %1 is not valid in code page %2: invalid byte sequence near byte %3. "  \
                    u"Nothing was loaded.")                                                        \
    X(Unencodable, u"Text cannot be saved in code page %1: line %2, column %3 holds a character "  \
                   u"it cannot represent.")                                                        \
    X(OpenFailed, u"Cannot open file %1: %2")                                                      \
    X(SaveFailed, u"Cannot save file %1: %2")
QZV_DECLARE_MESSAGES(DocMessage, QZV_DOC_MESSAGES)

// A run of characters of Source, named without copying (QString shares its data).
struct TQZVSegment {
    QString Source;
    int Start = 0;
    int Count = 0;

    QStringView View() const { return QStringView(Source).mid(Start, Count); }
    QString Text() const { return Source.mid(Start, Count); }
    bool IsValid() const { return Start >= 0 && Count >= 0 && Start + Count <= Source.size(); }
};

// Code pages the document reads and writes. Others are looked up by their platform name.
namespace codepage {
inline constexpr int Default = 0;      // the system's default: UTF-8 on this platform
inline constexpr int Utf16LE = 1200;
inline constexpr int Utf16BE = 1201;
inline constexpr int Utf32LE = 12000;
inline constexpr int Utf32BE = 12001;
inline constexpr int Latin1 = 28591;
inline constexpr int Utf8 = 65001;
} // namespace codepage

// A text file read as Unicode only, strictly as the document reads a marked file: a byte order
// mark names its code page (UTF-8, UTF-16 or UTF-32, either order), else it must be UTF-8. For
// readers that must not guess (a script run on the command line): a zero byte is text like any
// other, and invalid bytes are reported with where they are instead of read as Latin-1.
struct TQZVUnicodeText {
    QString Text;                     // without the mark
    int CodePage = codepage::Utf8;    // what the bytes were read as
    // Where the bytes stop being valid, when they do: the offset of the first bad byte in the
    // file (mark included) and its 1-based line and column in the text before it; else -1.
    qsizetype ErrorAt = -1;
    int ErrorLine = 0;
    int ErrorColumn = 0;
};
TQZVUnicodeText DecodeUnicodeText(const QByteArray& ABytes);

// Line-end kinds reported by GetLineEndKind.
enum class TQZVLineEndKind { leCR = 0, leLF = 1, leCRLF = 2, leNone = 3 };
enum class TQZVLineSeparator { lsCR, lsLF, lsCRLF };

enum class TQZVDocStatusChange {
    dcInsert = 0x01,
    dcDelete = 0x02,
    dcCompoundChange = 0x04,
    dcMarkersCreated = 0x08,
    dcMarkSettingsChanged = 0x10,
    dcMarkersDeleted = 0x20,
    dcCodePagePropsChanged = 0x40,
    dcModifiedPropertyChanged = 0x80,
};
Q_DECLARE_FLAGS(TQZVDocStatusChanges, TQZVDocStatusChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVDocStatusChanges)

enum TQZVBreakpointKind : quint8 { mkBreakActive, mkBreakDisabled, mkBreakInactive };
enum TQZVDebugFrameKind : quint8 { fkFrame, fkFrameTop, fkFrameActive };

// View state (caret, selection) saved with an undo step so undo can put it back.
class TQZVDocUndoInfo {
public:
    virtual ~TQZVDocUndoInfo() = default;
    virtual std::unique_ptr<TQZVDocUndoInfo> Clone() const = 0;
    // Whether a custom step carrying ANext may be folded into the step carrying this info.
    virtual bool Merge(const TQZVDocUndoInfo& ANext) { Q_UNUSED(ANext); return false; }
};

// Who makes an edit: views pass their id and their state before the change. Author -1 is the
// document itself; text steps of every author may be undone by anyone.
struct TQZVEditAuthor {
    int AuthorID = -1;
    const TQZVDocUndoInfo* Info = nullptr;
};

// A position in the text that follows edits. Clients keep the shared pointer and check Valid():
// a mark deleted with its text stays a valid object but reports Valid() false.
class TQZVMark {
public:
    int Pos() const noexcept { return FPos; }
    int Line() const;   // computed from the position
    int Column() const;
    bool Valid() const noexcept { return FValid; }
    TQZVMarkCollection* Collection() const noexcept { return FCollection; }

    QString FName;
    void* FData = nullptr; // the client's, never touched by the document
    quint8 FKind = 0;

private:
    friend class TQZVMarkCollection;
    TQZVMarkCollection* FCollection = nullptr;
    int FPos = 0;
    bool FValid = true;
};
using TQZVMarkPtr = std::shared_ptr<TQZVMark>;

// Marks of one kind, sorted by position (equal positions in creation order).
class TQZVMarkCollection {
public:
    TQZVMarkCollection(TQZVEditDocument& ADocument, bool AKeepMarks, bool ALineBound, bool AProduceEvents);
    ~TQZVMarkCollection();
    TQZVMarkCollection(const TQZVMarkCollection&) = delete;
    TQZVMarkCollection& operator=(const TQZVMarkCollection&) = delete;

    bool LineBound() const noexcept { return FLineBound; }
    bool KeepMarks() const noexcept { return FKeepMarks; }
    bool ProduceEvents() const noexcept { return FProduceEvents; }
    TQZVEditDocument& Document() const noexcept { return FDocument; }

    TQZVMarkPtr CreateMark(int APos, const QString& AName = {}, void* AData = nullptr);
    TQZVMarkPtr CreateMarkAt(int ALine, int AColumn, const QString& AName = {}, void* AData = nullptr);
    void DeleteMark(const TQZVMark* AMark);
    void DeleteLineMarks(int ALine);
    void DeleteLastLineMark(int ALine);
    void Clear();

    int Count() const noexcept { return int(FMarks.size()); }
    // Marks in offset order.
    const TQZVMarkPtr& At(int AIndex) const { return FMarks[std::size_t(AIndex)]; }
    std::vector<TQZVMarkPtr> MarksOfSegment(int AStart, int ACount) const;
    std::vector<TQZVMarkPtr> MarksOfLines(int AFirstLine, int ALastLine) const;
    TQZVMarkPtr FirstMarkOfLine(int ALine) const;

private:
    friend class TQZVEditDocument;
    int LowerBound(int APos) const;
    int UpperBound(int APos) const;
    void Remove(int AIndex, bool AReport);
    void AdjustInsert(int AStart, int ACount, bool AEndsAtLineStart);
    void ReportDeleting(int AStart, int ACount, bool AWholeText);
    void AdjustDelete(int AStart, int ACount, bool ASpansLines);

    TQZVEditDocument& FDocument;
    std::vector<TQZVMarkPtr> FMarks;
    bool FKeepMarks;
    bool FLineBound;
    bool FProduceEvents;
};

// Options of a text search.
enum class TQZVSearchOption { soMatchCase = 0x1, soWholeWord = 0x2, soRegExp = 0x4, soBackward = 0x8 };
Q_DECLARE_FLAGS(TQZVSearchOptions, TQZVSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQZVSearchOptions)

// A running search or replace over a document (FindPatternFirst ... FindPatternClose). It holds
// the compiled pattern and the last match; an edit made between calls is fine, the search goes
// on from the end (backward: the start) of the last match.
class TQZVSearchState {
public:
    ~TQZVSearchState();
    bool Found() const noexcept { return FFound; }
    int MatchStart() const noexcept { return FMatchStart; }
    int MatchLength() const noexcept { return FMatchLength; }

private:
    friend class TQZVEditDocument;
    TQZVSearchState();
    QString FPattern;
    QString FReplacement;
    TQZVSearchOptions FOptions;
    std::unique_ptr<TQZVRegExp> FRegExp;
    int FRangeStart = 0;
    int FRangeEnd = -1; // -1: to the end of the text
    bool FFound = false;
    int FMatchStart = -1;
    int FMatchLength = 0;
    int FNext = 0; // where the next search starts (backward: ends)
};

namespace undo_detail {
struct UndoAction;
struct UndoList;
} // namespace undo_detail

class TQZVEditDocument : public QObject {
    Q_OBJECT
public:
    explicit TQZVEditDocument(QObject* AParent = nullptr);
    ~TQZVEditDocument() override;

    // ---- editing: every offset is a UTF-16 code-unit index ----
    void Insert(int AOffset, const QString& AText, const TQZVEditAuthor& AAuthor = {});
    void InsertSeg(int AOffset, const TQZVSegment& ASeg, const TQZVEditAuthor& AAuthor = {});
    void InsertLine(int ALine, const QString& AText, const TQZVEditAuthor& AAuthor = {});
    void AppendLine(const QString& AText, const TQZVEditAuthor& AAuthor = {});
    void Delete(int AStart, int ACount, const TQZVEditAuthor& AAuthor = {});
    void DeleteLine(int ALine, const TQZVEditAuthor& AAuthor = {});
    void Replace(int AStart, int ACount, const QString& AText, const TQZVEditAuthor& AAuthor = {});
    void ReplaceSeg(int AStart, int ACount, const TQZVSegment& ASeg, const TQZVEditAuthor& AAuthor = {});
    void Clear();
    void ClearNoUndo();
    void SetText(const QString& AText);

    void BeginCompoundEdit(bool AFreezeViews = false);
    void EndCompoundEdit(bool AFreezeViews = false);
    void BeginUpdate();
    void EndUpdate(bool AGenerateEvents = true);

    // ---- queries ----
    QString GetChars(int AStart, int ACount) const;
    QString Text() const { return FStorage.Text(); }
    int GetCharsCount() const noexcept { return FStorage.Count(); }
    char16_t CharAt(int AOffset) const;
    int GetLinesCount() const noexcept { return FLines.Count(); }
    TQZVSegment GetLine(int ALine) const;        // without its break
    TQZVSegment GetLineWithCr(int ALine) const;  // with its break
    int GetLineStart(int ALine) const;
    int GetLineLength(int ALine) const;          // without its break
    // The line's text, valid until the next change of the document: no copy is made.
    QStringView LineView(int ALine) const;
    int GetLineByOffset(int AOffset) const;
    TQZVLineEndKind GetLineEndKind(int ALine) const;
    QStringList Lines() const;

    // ---- words and search (QZVSedDocument_Search.cpp) ----
    // Separators between words; the full set adds white space and line breaks.
    QString WordSeparators() const { return FWordSeparators; }
    void SetWordSeparators(const QString& AValue);
    bool IsWordChar(char16_t AChar) const;
    // Offsets of word starts and ends after (before) AOffset; -1 when there is none.
    int FindNextWordStart(int AOffset) const;
    int FindPrevWordStart(int AOffset) const;
    int FindNextWordEnd(int AOffset) const;
    int FindPrevWordEnd(int AOffset) const;
    // The next (previous) word: its start and length; false when there is none.
    bool FindNextWord(int AOffset, int& AStart, int& ACount) const;
    bool FindPrevWord(int AOffset, int& AStart, int& ACount) const;
    // The word containing AOffset, or ending at it.
    bool FindNearWord(int AOffset, int& AStart, int& ACount) const;
    // Searches from AFrom (backward: up to AFrom) within [AStart, AEnd) (AEnd -1: the end).
    // Raises EQZVRegExpError for a pattern that does not compile.
    std::unique_ptr<TQZVSearchState> FindPatternFirst(const QString& APattern, TQZVSearchOptions AOptions,
                                                      int AFrom = 0, int AStart = 0, int AEnd = -1);
    bool FindPatternNext(TQZVSearchState& AState);
    void FindPatternClose(std::unique_ptr<TQZVSearchState>& AState) { AState.reset(); }
    // Replace: First finds; Next replaces the found match and finds the next one. With soRegExp
    // the replacement may name groups ($1, \1, $&).
    std::unique_ptr<TQZVSearchState> ReplacePatternFirst(const QString& APattern, const QString& AReplacement,
                                                         TQZVSearchOptions AOptions, int AFrom = 0, int AStart = 0,
                                                         int AEnd = -1);
    bool ReplacePatternNext(TQZVSearchState& AState, const TQZVEditAuthor& AAuthor = {});
    void ReplacePatternClose(std::unique_ptr<TQZVSearchState>& AState) { AState.reset(); }
    // Replaces every match in the range as one undo step; returns how many.
    int ReplacePatternAll(const QString& APattern, const QString& AReplacement, TQZVSearchOptions AOptions,
                          int AStart = 0, int AEnd = -1, const TQZVEditAuthor& AAuthor = {});

    // ---- undo ----
    bool Undo(int AAuthorID = -1, const TQZVDocUndoInfo* ANewInfo = nullptr,
              std::unique_ptr<TQZVDocUndoInfo>* AOldInfo = nullptr);
    bool Redo(int AAuthorID = -1, const TQZVDocUndoInfo* ANewInfo = nullptr,
              std::unique_ptr<TQZVDocUndoInfo>* AOldInfo = nullptr);
    bool CanUndo(int AAuthorID = -1) const;
    bool CanRedo(int AAuthorID = -1) const;
    void ClearUndo();
    int UndoCount() const;
    int RedoCount() const;
    int UndoLimit() const noexcept { return FUndoLimit; }
    void SetUndoLimit(int AValue);
    // A step that changes no text but carries a view's state (custom step of one author).
    void AddCustomUndoStep(int AAuthorID, std::unique_ptr<TQZVDocUndoInfo> AInfo);
    // Ends the current typing step: the next change starts a new undo step.
    void CutUndoMerge();

    // ---- modified state ----
    bool GetModified() const noexcept { return FModifiedFixed || FModified; }
    void SetModified(bool AValue);
    bool ReadOnly() const noexcept { return FReadOnly; }
    void SetReadOnly(bool AValue) { FReadOnly = AValue; }
    TQZVLineSeparator LineSeparator() const noexcept { return FLineSeparator; }
    void SetLineSeparator(TQZVLineSeparator AValue) { FLineSeparator = AValue; }
    QString LineSeparatorText() const;

    // ---- marks ----
    TQZVMarkCollection& Bookmarks() { return *FBookmarks; }
    TQZVMarkCollection& Breakpoints() { return *FBreakpoints; }
    TQZVMarkCollection& DebugFrameLines() { return *FDebugFrameLines; }
    TQZVBreakpointKind GetBreakpointKind(const TQZVMark& ABreak) const;
    void SetBreakpointKind(TQZVMark& ABreak, TQZVBreakpointKind AKind);
    TQZVDebugFrameKind GetDebugFrameKind(const TQZVMark& AFrameMark) const;
    void SetDebugFrameKind(TQZVMark& AFrameMark, TQZVDebugFrameKind AKind);
    TQZVMarkCollection* CreateCustomMarkers(bool AKeepMarks, bool ALineBound, bool AProduceEvents);
    TQZVMarkCollection* CreateCustomLineMarkers(bool AKeepMarks, bool AProduceEvents)
    {
        return CreateCustomMarkers(AKeepMarks, true, AProduceEvents);
    }
    void DetachCustomMarkers(TQZVMarkCollection* ACollection);

    // ---- files ----
    int CodePage() const noexcept { return FEncoding; }
    void SetCodePage(int ACodePage);
    bool CodePageUsePreamble() const noexcept { return FCodePageUsePreamble; }
    void SetCodePageUsePreamble(bool AValue);
    // Set when the last auto-detecting load found bytes invalid in the detected encoding and
    // loaded them as Latin-1, so that saving unchanged writes the same bytes.
    bool LoadedAsRawBytes() const noexcept { return FLoadedAsRawBytes; }
    // With a code page: the bytes must be valid in it, else EQZVEditDocError and the document
    // is left as it was. Without one: byte order mark or content decides.
    void LoadFromStream(QIODevice& AStream, int ACodePage, const QString& AName = {});
    void LoadFromStreamDetect(QIODevice& AStream, int ADefaultCodePage = codepage::Default,
                              const QString& AName = {});
    void LoadFromFile(const QString& AFileName, int ACodePage);
    void LoadFromFileDetect(const QString& AFileName, int ADefaultCodePage = codepage::Default);
    void SaveToStream(QIODevice& AStream);
    void SaveToStream(QIODevice& AStream, int ACodePage, bool AWritePreamble);
    // Writes a temporary file beside AFileName and renames it into place: a failure leaves the
    // old file whole.
    void SaveToFile(const QString& AFileName);
    void SaveToFile(const QString& AFileName, int ACodePage, bool AWritePreamble);
    // The bytes SaveToStream would write.
    QByteArray Encode(int ACodePage, bool AWritePreamble) const;

    // ---- parser and schemes ----
    // The document's parser reads its scheme documents from here (by name), not from files.
    void SetParser(TQZVEditParserBase* AParser);
    TQZVEditParserBase* Parser() const noexcept { return FParser; }
    QMap<QString, QString>& SyntaxSchemes() noexcept { return FSyntaxSchemes; }
    QMap<QString, QString>& ColorSchemes() noexcept { return FColorSchemes; }
    QString SyntaxSchemeName() const { return FSyntaxSchemeName; }
    QString ColorSchemeName() const { return FColorSchemeName; }
    // While a form holding the document is read, scheme errors are not raised (the names that
    // failed are cleared) and each outermost compound edit leaves no undo history.
    bool FormLoading() const noexcept { return FFormLoading; }
    void SetFormLoading(bool AValue) { FFormLoading = AValue; }
    // Loading errors propagate; the name that failed is cleared and the parser left unloaded.
    void SetSyntaxSchemeName(const QString& AName);
    void SetColorSchemeName(const QString& AName);

    // Memory held by text and line index, for the benches.
    std::size_t MemoryUsed() const noexcept;

signals:
    void DocChanged(qzv::TQZVDocStatusChanges AChanges);
    void Inserted(int AStart, int ACount);
    void Deleting(int AStart, int ACount);
    // Lines from AFirstLine changed; ALineDelta lines were added (negative: removed).
    void LinesChanged(int AFirstLine, int ALineDelta);
    void MarkCreating(qzv::TQZVMark* AMark);
    void MarkDeleting(qzv::TQZVMark* AMark);

private:
    friend class TQZVMarkCollection;
    void CheckIndex(int AIndex) const;
    void CheckInsertIndex(int AIndex) const;
    void CheckRange(int AStart, int ACount) const;
    void CheckLine(int ALine) const;
    void CheckWritable() const;
    // Edits that never split a CR LF pair; they record undo, move marks and tell listeners.
    void RawInsert(int AOffset, const QString& AText, const TQZVEditAuthor& AAuthor);
    void RawDelete(int AStart, int ACount, const TQZVEditAuthor& AAuthor);
    void AddChange(TQZVDocStatusChange AChange);
    void Changed();
    void SetModifiedFlag(bool AModified, bool AFixed);
    std::vector<TQZVMarkCollection*> AllMarkCollections() const;

    // undo internals (QZVSedDocument_Undo.cpp)
    void RecordInsert(int AStart, int ACount, const TQZVEditAuthor& AAuthor);
    void RecordDelete(int AStart, int ACount, const TQZVEditAuthor& AAuthor);
    void Record(std::unique_ptr<undo_detail::UndoAction> AAction);
    std::unique_ptr<undo_detail::UndoAction> Execute(undo_detail::UndoAction& AAction);
    bool UndoRedo(bool AUndo, int AAuthorID, const TQZVDocUndoInfo* ANewInfo,
                  std::unique_ptr<TQZVDocUndoInfo>* AOldInfo);
    void TrimUndo();

    void LoadBytes(const QByteArray& ABytes, int ACodePage, bool APreamble, bool ARaw);

    mutable TGapStorage FStorage{1024};
    TLineManager FLines;
    std::unique_ptr<undo_detail::UndoList> FUndo;
    int FUndoLimit = 1024;
    int FCompoundEditCnt = 0;
    bool FInUndo = false;
    int FDelayedEventLock = 0;
    TQZVDocStatusChanges FChanges;

    bool FReadOnly = false;
    TQZVLineSeparator FLineSeparator = TQZVLineSeparator::lsCRLF;
    bool FModified = false;
    bool FModifiedFixed = false;
    // Undo count of the saved text; -1 once that text cannot be reached by undo or redo.
    int FUndoCountNoMod = 0;

    int FEncoding = codepage::Default;
    bool FCodePageUsePreamble = false;
    bool FLoadedAsRawBytes = false;

    std::unique_ptr<TQZVMarkCollection> FBookmarks;
    std::unique_ptr<TQZVMarkCollection> FBreakpoints;
    std::unique_ptr<TQZVMarkCollection> FDebugFrameLines;
    std::vector<std::unique_ptr<TQZVMarkCollection>> FCustomMarkers;

    void ApplySchemes();
    bool SearchStep(TQZVSearchState& AState);

    QString FWordSeparators;
    QString FFullWordSeparators;

    TQZVEditParserBase* FParser = nullptr;
    QMap<QString, QString> FSyntaxSchemes;
    QMap<QString, QString> FColorSchemes;
    QString FSyntaxSchemeName;
    QString FColorSchemeName;
    bool FFormLoading = false;
};

} // namespace qzv
