// Edit document: editing primitives, line queries and change events.
#include "QZVSedDocument.h"
#include "QZVSedDocument_p.h"
#include "QZVSedParserBase.h"

namespace qzv {

using namespace Qt::StringLiterals;

// Keeps an edited text, its line index, its marks and its undo records in step, and reports
// changes to the parser and to listeners. Public edits check their arguments and end in RawInsert
// or RawDelete, which update these parts in a fixed order. Kinds of change gather in FChanges and
// leave as one DocChanged signal when the outermost update lock opens. Compound edits hold that
// lock too and close the open undo group at their end. An edit that would cut a CR LF pair becomes
// a delete and a reinsert. Syntax and colour schemes held here are loaded into the bound parser.
TQZVEditDocument::TQZVEditDocument(QObject* AParent)
    : QObject(AParent)
    , FUndo(std::make_unique<undo_detail::UndoList>())
    , FBookmarks(std::make_unique<TQZVMarkCollection>(*this, true, true, true))
    , FBreakpoints(std::make_unique<TQZVMarkCollection>(*this, false, true, true))
    , FDebugFrameLines(std::make_unique<TQZVMarkCollection>(*this, false, true, true))
{
    // The operators and brackets of the script languages end words, so that word movement
    // stops at "Foo" in "Foo.Bar(1)".
    SetWordSeparators(u".,;:'\"!?()[]{}<>=+-*/\\|&^%$#@~`"_s);
}

// The parser is not owned here and may live longer, so it is unbound and does not keep pointing at
// a dead document.
TQZVEditDocument::~TQZVEditDocument() { SetParser(nullptr); }

// ---- checks ------------------------------------------------------------------------------------

void TQZVEditDocument::CheckIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex >= GetCharsCount())
        throw EQZVEditDocError(
            message(DocMessage::InvalidCharIndex, AIndex, 0, GetCharsCount() - 1));
}

void TQZVEditDocument::CheckInsertIndex(int AIndex) const
{
    if (AIndex < 0 || AIndex > GetCharsCount())
        throw EQZVEditDocError(message(DocMessage::InvalidInsertIndex, AIndex, 0, GetCharsCount()));
}

void TQZVEditDocument::CheckRange(int AStart, int ACount) const
{
    if (ACount < 0)
        throw EQZVEditDocError(message(DocMessage::InvalidRange, AStart, AStart + ACount));
    // An empty range may start at the very end of the text, where no character exists, so it is
    // checked as an insert position. With 10 characters, (10, 0) passes while (10, 1) throws.
    if (ACount == 0) {
        CheckInsertIndex(AStart);
        return;
    }
    CheckIndex(AStart);
    CheckIndex(AStart + ACount - 1);
}

void TQZVEditDocument::CheckLine(int ALine) const
{
    if (ALine < 0 || ALine >= GetLinesCount())
        throw EQZVEditDocError(
            message(DocMessage::InvalidLineIndex, ALine, 0, GetLinesCount() - 1));
}

// Insert, Delete and Replace call this; RawInsert and RawDelete do not, so ClearNoUndo also
// empties a read-only document.
void TQZVEditDocument::CheckWritable() const
{
    if (FReadOnly)
        throw EQZVEditDocError(message(DocMessage::ReadOnly));
}

// ---- events ------------------------------------------------------------------------------------

void TQZVEditDocument::AddChange(TQZVDocStatusChange AChange) { FChanges |= AChange; }

void TQZVEditDocument::Changed()
{
    if (FDelayedEventLock > 0 || !FChanges)
        return;
    // The set is taken and cleared before the signal, so a slot that edits the document starts a
    // fresh set and nothing is reported twice.
    const TQZVDocStatusChanges changes = FChanges;
    FChanges = {};
    emit DocChanged(changes);
}

void TQZVEditDocument::BeginUpdate() { ++FDelayedEventLock; }

// AGenerateEvents counts only for the call that opens the outermost lock. False there discards the
// changes gathered at the inner levels as well.
void TQZVEditDocument::EndUpdate(bool AGenerateEvents)
{
    Q_ASSERT(FDelayedEventLock > 0);
    if (--FDelayedEventLock > 0)
        return;
    if (AGenerateEvents)
        Changed();
    else
        FChanges = {};
}

void TQZVEditDocument::BeginCompoundEdit(bool AFreezeViews)
{
    Q_UNUSED(AFreezeViews);
    BeginUpdate();
    ++FCompoundEditCnt;
}

void TQZVEditDocument::EndCompoundEdit(bool AFreezeViews)
{
    Q_UNUSED(AFreezeViews);
    Q_ASSERT(FCompoundEditCnt > 0);
    if (--FCompoundEditCnt == 0 && FUndo->openCompound) {
        // Later edits must not merge into the finished group, or one undo would take back more
        // than this compound edit.
        FUndo->openCompound->CanMerge = false;
        FUndo->openCompound = nullptr;
        AddChange(TQZVDocStatusChange::dcCompoundChange);
        if (FFormLoading)
            ClearUndo(); // the text read from the form is where the user's history starts
    }
    // Last, so that DocChanged goes out with the group already closed and with dcCompoundChange in
    // its set.
    EndUpdate();
}

namespace {
// Pairs Begin/EndCompoundEdit on every exit path.
class CompoundGuard {
public:
    explicit CompoundGuard(TQZVEditDocument& ADoc) : m_doc(ADoc) { m_doc.BeginCompoundEdit(); }
    ~CompoundGuard() { m_doc.EndCompoundEdit(); }
    // A copy would end the same compound edit twice and unbalance the counters.
    CompoundGuard(const CompoundGuard&) = delete;
    CompoundGuard& operator=(const CompoundGuard&) = delete;

private:
    TQZVEditDocument& m_doc;
};

class UpdateGuard {
public:
    explicit UpdateGuard(TQZVEditDocument& ADoc) : m_doc(ADoc) { m_doc.BeginUpdate(); }
    ~UpdateGuard() { m_doc.EndUpdate(); }
    UpdateGuard(const UpdateGuard&) = delete;
    UpdateGuard& operator=(const UpdateGuard&) = delete;

private:
    TQZVEditDocument& m_doc;
};
} // namespace

void TQZVEditDocument::SetModifiedFlag(bool AModified, bool AFixed)
{
    // Compares what GetModified() reports before and after, so a call that does not change the
    // answer causes no event.
    const bool before = GetModified();
    FModified = AModified;
    FModifiedFixed = AFixed;
    if (before != GetModified()) {
        AddChange(TQZVDocStatusChange::dcModifiedPropertyChanged);
        Changed();
    }
}

void TQZVEditDocument::SetModified(bool AValue)
{
    if (AValue) {
        SetModifiedFlag(true, FModifiedFixed);
        return;
    }
    // The saved text is the current one: undoing back to this count reads as unmodified.
    FUndoCountNoMod = UndoCount();
    // Without this, the next typing could join the step just counted. The count would then still
    // equal the saved one although the text differs.
    CutUndoMerge();
    SetModifiedFlag(false, false);
}

// ---- editing primitives ------------------------------------------------------------------------

std::vector<TQZVMarkCollection*> TQZVEditDocument::AllMarkCollections() const
{
    std::vector<TQZVMarkCollection*> result{FBookmarks.get(), FBreakpoints.get(), FDebugFrameLines.get()};
    for (const auto& c : FCustomMarkers)
        result.push_back(c.get());
    return result;
}

// The common end of insertions. It checks neither range nor write protection nor CR LF pairs;
// callers do that first. The guard holds DocChanged back until text, lines, marks and parser
// agree.
void TQZVEditDocument::RawInsert(int AOffset, const QString& AText, const TQZVEditAuthor& AAuthor)
{
    const auto count = int(AText.size());
    if (count == 0)
        return;
    UpdateGuard update(*this);
    FStorage.Insert(AOffset, AText);
    // The line index reads the new text from the storage, so the storage has to be changed first.
    // The result is the number of line breaks gained.
    const int breaks = FLines.Inserted(FStorage, AOffset, count);
    // Changes made while undoing are not recorded again.
    if (!FInUndo)
        RecordInsert(AOffset, count, AAuthor);
    const int end = AOffset + count;
    const bool endsAtLineStart = FLines.LineStart(FLines.LineOfOffset(end)) == end;
    for (auto* c : AllMarkCollections())
        c->AdjustInsert(AOffset, count, endsAtLineStart);
    int firstLine = FLines.LineOfOffset(AOffset);
    if (AOffset > 0 && FStorage.At(AOffset - 1) == u'\r')
        firstLine = FLines.LineOfOffset(AOffset - 1);
    // The parser first: listeners of the signals below ask it for tokens at once.
    if (FParser) {
        if (breaks == 0)
            FParser->LineChanged(firstLine);
        else
            FParser->LinesChangedFrom(firstLine);
    }
    // These two signals go out at once, even inside an update lock; DocChanged is the one that
    // waits.
    emit LinesChanged(firstLine, breaks);
    emit Inserted(AOffset, count);
    AddChange(TQZVDocStatusChange::dcInsert);
    SetModifiedFlag(true, FModifiedFixed);
}

// Works in the reverse order of RawInsert: marks and listeners are told and the undo record is
// made while the doomed text can still be read. Callers have checked the range, which must not cut
// a CR LF pair.
void TQZVEditDocument::RawDelete(int AStart, int ACount, const TQZVEditAuthor& AAuthor)
{
    if (ACount == 0)
        return;
    UpdateGuard update(*this);
    const bool wholeText = AStart == 0 && ACount == GetCharsCount();
    for (auto* c : AllMarkCollections())
        c->ReportDeleting(AStart, ACount, wholeText);
    emit Deleting(AStart, ACount);
    if (!FInUndo)
        RecordDelete(AStart, ACount, AAuthor);
    const bool spansLines = FLines.LineOfOffset(AStart) != FLines.LineOfOffset(AStart + ACount);
    for (auto* c : AllMarkCollections()) {
        if (wholeText && c->KeepMarks())
            c->Clear();
        else
            c->AdjustDelete(AStart, ACount, spansLines);
    }
    int firstLine = FLines.LineOfOffset(AStart);
    if (AStart > 0 && FStorage.At(AStart - 1) == u'\r')
        firstLine = FLines.LineOfOffset(AStart - 1);
    // The line index finds the breaks to drop in the storage, so it must run before the characters
    // go.
    const int removed = FLines.Deleting(FStorage, AStart, ACount);
    FStorage.Delete(AStart, ACount);
    AddChange(TQZVDocStatusChange::dcDelete);
    SetModifiedFlag(true, FModifiedFixed);
    if (FParser) {
        if (removed == 0)
            FParser->LineChanged(firstLine);
        else
            FParser->LinesChangedFrom(firstLine);
    }
    emit LinesChanged(firstLine, -removed);
}

// ---- editing -----------------------------------------------------------------------------------

void TQZVEditDocument::Insert(int AOffset, const QString& AText, const TQZVEditAuthor& AAuthor)
{
    CheckWritable();
    CheckInsertIndex(AOffset);
    if (AText.isEmpty())
        return;
    // A line break is never split: text typed between CR and LF goes between two breaks.
    if (AOffset > 0 && AOffset < GetCharsCount() && FStorage.At(AOffset - 1) == u'\r'
        && FStorage.At(AOffset) == u'\n') {
        // Delete and reinsert form one undo step. Inserting "X" at 2 in "a\r\nb" first leaves
        // "ab", then "\rX\n" goes in at 1 and gives "a\rX\nb".
        CompoundGuard compound(*this);
        RawDelete(AOffset - 1, 2, AAuthor);
        RawInsert(AOffset - 1, u"\r"_s + AText + u"\n"_s, AAuthor);
        return;
    }
    RawInsert(AOffset, AText, AAuthor);
}

void TQZVEditDocument::InsertSeg(int AOffset, const TQZVSegment& ASeg, const TQZVEditAuthor& AAuthor)
{
    if (!ASeg.IsValid())
        throw EQZVEditDocError(message(DocMessage::InvalidSegment));
    // Text() copies, so a segment of our own text stays valid while we change.
    Insert(AOffset, ASeg.Text(), AAuthor);
}

void TQZVEditDocument::InsertLine(int ALine, const QString& AText, const TQZVEditAuthor& AAuthor)
{
    // The line count itself is accepted as an index and means a new line after the last one.
    if (ALine == GetLinesCount()) {
        AppendLine(AText, AAuthor);
        return;
    }
    CheckLine(ALine);
    Insert(GetLineStart(ALine), AText + LineSeparatorText(), AAuthor);
}

void TQZVEditDocument::AppendLine(const QString& AText, const TQZVEditAuthor& AAuthor)
{
    // The last line has no break: the separator goes in front unless the text is empty.
    if (GetCharsCount() == 0)
        Insert(0, AText, AAuthor);
    else
        Insert(GetCharsCount(), LineSeparatorText() + AText, AAuthor);
}

void TQZVEditDocument::Delete(int AStart, int ACount, const TQZVEditAuthor& AAuthor)
{
    CheckWritable();
    CheckRange(AStart, ACount);
    if (ACount == 0)
        return;
    const int count = GetCharsCount();
    const int end = AStart + ACount;
    const bool startsInPair = AStart > 0 && FStorage.At(AStart - 1) == u'\r' && FStorage.At(AStart) == u'\n';
    // The test against count keeps At(end) inside the text when the range reaches its end.
    const bool endsInPair = end < count && FStorage.At(end - 1) == u'\r' && FStorage.At(end) == u'\n';
    if (!startsInPair && !endsInPair) {
        RawDelete(AStart, ACount, AAuthor);
        return;
    }
    // Half a CR LF pair is removed as the whole pair and the surviving half is put back, so the
    // line index never sees a split break.
    CompoundGuard compound(*this);
    int start = AStart;
    int length = ACount;
    // Deleting the LF at 2 from "a\r\nb" widens the range to start 1, length 2, and puts "\r"
    // back: "a\rb". With both ends inside pairs, deleting (1, 2) from "\r\n\r\n" removes four
    // characters and puts "\r\n" back as a single break.
    if (startsInPair) {
        --start;
        ++length;
    }
    if (endsInPair)
        ++length;
    RawDelete(start, length, AAuthor);
    QString back;
    if (startsInPair)
        back += u'\r';
    if (endsInPair)
        back += u'\n';
    RawInsert(start, back, AAuthor);
}

void TQZVEditDocument::DeleteLine(int ALine, const TQZVEditAuthor& AAuthor)
{
    CheckLine(ALine);
    const int start = GetLineStart(ALine);
    // Asks the line index directly, because GetLineStart rejects the index after the last line.
    // For the last line this gives the end of the text.
    const int next = FLines.LineStart(ALine + 1);
    if (ALine + 1 < GetLinesCount() || ALine == 0) {
        Delete(start, next - start, AAuthor);
        return;
    }
    // The last line takes the break in front of it along.
    const int previousEnd = GetLineStart(ALine - 1) + GetLineLength(ALine - 1);
    Delete(previousEnd, next - previousEnd, AAuthor);
}

void TQZVEditDocument::Replace(int AStart, int ACount, const QString& AText, const TQZVEditAuthor& AAuthor)
{
    // Checked before the compound edit opens, so a refused call changes nothing, neither text nor
    // undo history.
    CheckWritable();
    CheckRange(AStart, ACount);
    CompoundGuard compound(*this);
    Delete(AStart, ACount, AAuthor);
    Insert(AStart, AText, AAuthor);
}

void TQZVEditDocument::ReplaceSeg(int AStart, int ACount, const TQZVSegment& ASeg, const TQZVEditAuthor& AAuthor)
{
    if (!ASeg.IsValid())
        throw EQZVEditDocError(message(DocMessage::InvalidSegment));
    Replace(AStart, ACount, ASeg.Text(), AAuthor);
}

void TQZVEditDocument::Clear()
{
    if (GetCharsCount() > 0)
        Delete(0, GetCharsCount());
}

void TQZVEditDocument::ClearNoUndo()
{
    const bool wasInUndo = FInUndo;
    // Borrows the undo flag to keep RawDelete from recording. It is restored on an exception too,
    // as later edits would otherwise go unrecorded. The old undo steps are dropped at the end
    // because they refer to text that is gone.
    FInUndo = true;
    try {
        if (GetCharsCount() > 0)
            RawDelete(0, GetCharsCount(), {});
    } catch (...) {
        FInUndo = wasInUndo;
        throw;
    }
    FInUndo = wasInUndo;
    ClearUndo();
}

void TQZVEditDocument::SetText(const QString& AText)
{
    // Makes clearing and inserting one undo step with one DocChanged signal.
    CompoundGuard compound(*this);
    Clear();
    Insert(0, AText);
}

// ---- queries -----------------------------------------------------------------------------------

QString TQZVEditDocument::GetChars(int AStart, int ACount) const
{
    CheckRange(AStart, ACount);
    return FStorage.Text(AStart, ACount);
}

char16_t TQZVEditDocument::CharAt(int AOffset) const
{
    CheckIndex(AOffset);
    return FStorage.At(AOffset);
}

int TQZVEditDocument::GetLineStart(int ALine) const
{
    CheckLine(ALine);
    return FLines.LineStart(ALine);
}

int TQZVEditDocument::GetLineLength(int ALine) const
{
    CheckLine(ALine);
    const int start = FLines.LineStart(ALine);
    int end = FLines.LineStart(ALine + 1);
    if (ALine + 1 < GetLinesCount()) {
        --end;
        if (FStorage.At(end) == u'\n' && end > start && FStorage.At(end - 1) == u'\r')
            --end;
    }
    return end - start;
}

TQZVSegment TQZVEditDocument::GetLine(int ALine) const
{
    const int start = GetLineStart(ALine);
    const int length = GetLineLength(ALine);
    return {FStorage.Text(start, length), 0, length};
}

TQZVSegment TQZVEditDocument::GetLineWithCr(int ALine) const
{
    const int start = GetLineStart(ALine);
    const int length = FLines.LineStart(ALine + 1) - start;
    return {FStorage.Text(start, length), 0, length};
}

// The view does not own its characters, so it must not be kept across an edit; GetLine returns a
// string of its own.
QStringView TQZVEditDocument::LineView(int ALine) const
{
    const int start = GetLineStart(ALine);
    const int length = GetLineLength(ALine);
    return {FStorage.Contiguous(start, length), length};
}

int TQZVEditDocument::GetLineByOffset(int AOffset) const
{
    CheckInsertIndex(AOffset);
    return FLines.LineOfOffset(AOffset);
}

TQZVLineEndKind TQZVEditDocument::GetLineEndKind(int ALine) const
{
    CheckLine(ALine);
    if (ALine + 1 == GetLinesCount())
        return TQZVLineEndKind::leNone;
    // Looks backwards from the next line's start. A CR as the last character stands alone, since a
    // pair would end in LF; an LF with a CR before it is a pair. The test next >= 2 covers a text
    // that begins with "\n".
    const int next = FLines.LineStart(ALine + 1);
    if (FStorage.At(next - 1) == u'\r')
        return TQZVLineEndKind::leCR;
    if (next >= 2 && FStorage.At(next - 2) == u'\r')
        return TQZVLineEndKind::leCRLF;
    return TQZVLineEndKind::leLF;
}

QStringList TQZVEditDocument::Lines() const
{
    QStringList result;
    result.reserve(GetLinesCount());
    for (int i = 0; i < GetLinesCount(); ++i)
        result << GetLine(i).Source;
    return result;
}

// Affects the breaks InsertLine and AppendLine add; breaks already in the text keep their kind.
QString TQZVEditDocument::LineSeparatorText() const
{
    switch (FLineSeparator) {
    case TQZVLineSeparator::lsCR: return u"\r"_s;
    case TQZVLineSeparator::lsLF: return u"\n"_s;
    case TQZVLineSeparator::lsCRLF: break;
    }
    return u"\r\n"_s;
}

void TQZVEditDocument::SetParser(TQZVEditParserBase* AParser)
{
    if (FParser == AParser)
        return;
    if (FParser) {
        // Our loaders read our scheme collections: they must not outlive the binding.
        if (!FSyntaxSchemes.isEmpty() || !FSyntaxSchemeName.isEmpty())
            FParser->SetSchemeLoaders({}, {});
        FParser->SetDocument(nullptr);
    }
    FParser = AParser;
    if (!FParser)
        return;
    FParser->SetDocument(this);
    // A document that holds schemes manages its parser's; otherwise the caller does.
    if (!FSyntaxSchemes.isEmpty() || !FSyntaxSchemeName.isEmpty())
        ApplySchemes();
}

// Takes effect at once, but a load needs both names: until the colour scheme is named as well,
// ApplySchemes leaves the parser without schemes.
void TQZVEditDocument::SetSyntaxSchemeName(const QString& AName)
{
    FSyntaxSchemeName = AName;
    ApplySchemes();
}

void TQZVEditDocument::SetColorSchemeName(const QString& AName)
{
    FColorSchemeName = AName;
    ApplySchemes();
}

void TQZVEditDocument::ApplySchemes()
{
    if (!FParser)
        return;
    const auto lookup = [](const QMap<QString, QString>& ASchemes, const char16_t* AKind) {
        // Refers to the document's map rather than a copy, so the loader sees schemes added later
        // but must not be called after the document is gone. Blanks around the name are ignored in
        // the search.
        return [&ASchemes, AKind](const QString& AName) {
            const auto it = ASchemes.constFind(AName.trimmed());
            if (it == ASchemes.cend())
                throw Exception(u"%1 '%2' is not in the document"_s.arg(QStringView(AKind), AName));
            return *it;
        };
    };
    FParser->SetSchemeLoaders(lookup(FSyntaxSchemes, u"Syntax scheme"), lookup(FColorSchemes, u"Colour scheme"));
    if (FSyntaxSchemeName.isEmpty() || FColorSchemeName.isEmpty()) {
        FParser->UnloadSchemes();
        FParser->Refresh();
        return;
    }
    try {
        FParser->LoadSchemeDoc(FSyntaxSchemeName, FColorSchemeName);
    } catch (const EQZVSyntaxSchemeLoadError&) {
        FParser->UnloadSchemes();
        // Just the name that failed is forgotten; the colour scheme's name stays, so setting a
        // valid syntax scheme later loads the pair again.
        FSyntaxSchemeName.clear();
        FParser->Refresh();
        // While a form is being loaded, a bad scheme leaves the text without highlighting instead
        // of stopping the load.
        if (!FFormLoading)
            throw;
    } catch (const EQZVColorSchemeLoadError&) {
        FParser->UnloadSchemes();
        FColorSchemeName.clear();
        FParser->Refresh();
        if (!FFormLoading)
            throw;
    }
    FParser->Refresh();
}

// Counts reserved space, not used space, for the text and the line index. Marks, undo records and
// schemes are not included.
std::size_t TQZVEditDocument::MemoryUsed() const noexcept
{
    return FStorage.Capacity() * sizeof(char16_t) + FLines.Capacity() * sizeof(std::int32_t);
}

} // namespace qzv

#include "moc_QZVSedDocument.cpp"
