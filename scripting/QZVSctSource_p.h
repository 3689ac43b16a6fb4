// Language traits of the source utilities: one scanner per language. Private to QZVSctSource*.cpp.
#pragma once

#include "QZVSctSource.h"

#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace qzv {

// One token of a traits scanner. Positions are 1-based, End is the last character.
struct SrcToken {
    enum class Kind { Ident, String, Number, Symbol, EndOfStatement, Eof };
    Kind kind = Kind::Eof;
    int begin = 0;
    int end = 0;
    // Identifiers only: the name as written (without VB's brackets), a view into the scanned
    // text, which outlives the tokens; names that are kept are copied.
    QStringView text;

    bool isWord(QStringView AWord) const
    {
        return kind == Kind::Ident && text.compare(AWord, Qt::CaseInsensitive) == 0;
    }
    bool isSymbol(char16_t ASymbol, const QString& ASource) const
    {
        return kind == Kind::Symbol && ASource.at(begin - 1) == ASymbol;
    }
};

// A character cursor over the scanned text plus the results of a scan. A subclass reads its
// language in ParseBody: it skips strings and comments, follows the blocks that can hold a
// procedure keyword that is no declaration, and appends each top-level procedure it recognises.
// The first problem it cannot read is kept (Fail); scanning then goes on as well as it can, so a
// half-typed unit still lists its procedures.
class TLangTraits {
public:
    TLangTraits() = default;
    virtual ~TLangTraits();
    TLangTraits(const TLangTraits&) = delete;
    TLangTraits& operator=(const TLangTraits&) = delete;

    virtual bool IsIdentChar(QChar C) const;
    virtual bool IsLineBreak(QChar C) const;
    virtual void SkipBlanks();
    QStringView ReadIdent();
    virtual bool SupportsByRef() const { return true; }
    virtual void ParseBody() = 0;
    virtual QString BuildProc(const TQZVSrcUtilsProc& AProc) const = 0;
    virtual QString BuildRenamed(const QString& ANewName, const TQZVSrcUtilsProc& AProc) const;
    virtual bool HasParamDefinitions() const { return true; }
    // True when AName can be declared as a procedure: the language's identifier, not a keyword.
    bool IsValidProcName(const QString& AName) const;

    bool HasByRefs() const { return SupportsByRef(); }

    // Scans ASource; the results stay until the next scan.
    void Parse(const QString& ASource);
    std::vector<std::unique_ptr<TQZVSrcUtilsProc>> TakeProcs() { return std::move(FProcs); }
    // Names of top-level procedures whose declaration is not in the handler form.
    QStringList TakeUnlistedNames() { return std::move(FUnlistedNames); }
    const std::optional<TQZVSourceError>& Error() const { return FError; }

    // The source with AProc's template added where a new procedure belongs (by default at the
    // end; a language whose main block must stay last puts it before that block). Uses the
    // results of the last scan of the same text.
    QString CreateProc(const QString& ASource, const TQZVSrcUtilsProc& AProc) const;
    QString RenameProc(const QString& ASource, const QString& ANewName,
                       const TQZVSrcUtilsProc& AProc) const;

protected:
    // Scan positions are 1-based, as the procedures report them; FCurPos 0 is before the text.
    void Advance();
    QChar Peek(int AOffset) const;
    bool AtEnd() const { return FCurPos > FSrcLength; }
    // Keeps the first problem only: later ones are usually its consequences.
    void Fail(const QString& AMessage, int APos);
    // A top-level procedure; one whose parameters are not in the handler form is not listed, but
    // its name is kept, so a new handler cannot be declared twice under it.
    void AddProc(std::unique_ptr<TQZVSrcUtilsProc> AProc, bool AListed)
    {
        if (AListed)
            FProcs.push_back(std::move(AProc));
        else
            FUnlistedNames.append(AProc->Name());
    }
    // Where CreateProc inserts, 1-based; 0 appends at the end.
    void SetInsertPos(int APos) { FInsertPos = APos; }

    virtual SrcToken NextToken() = 0;
    virtual bool IsKeyword(QStringView AWord) const = 0;
    virtual bool IsNameStart(QChar C) const;
    bool IsSymbol(const SrcToken& ATok, char16_t ASymbol) const
    {
        return ATok.isSymbol(ASymbol, FSource);
    }

    // params = [ param { separator param } ], param = [ modifier ] name [ suffix ]. A list that
    // does not fit the form leaves the procedure unlisted. On entry ATok is "("; on return the
    // token after ")", or where the list broke off (then ")" is missing, a problem).
    bool ParseParams(TQZVSrcUtilsProc& AProc, SrcToken& ATok);
    virtual char16_t ParamSeparator() const = 0;
    // A token that cannot stand inside a parameter list: the ")" before it is missing.
    virtual bool EndsParamList(const SrcToken& ATok) const = 0;
    // Consumes a by-value/by-reference word when ATok is one and records it in AParam.
    virtual void ReadParamModifier(SrcToken& ATok, TQZVSrcUtilsParam& AParam) = 0;
    // Consumes what may follow a parameter name; false when what follows does not fit.
    virtual bool ReadParamSuffix(SrcToken&) { return true; }

    // The parameters of a template: names joined by ASeparator, by-reference ones prefixed.
    static QString JoinParams(const TQZVSrcUtilsProc& AProc, const QString& AByRefPrefix,
                              const QString& ASeparator);

    QString FSource;
    int FSrcLength = 0;
    int FCurPos = 0;
    QChar FCurChar;

private:
    std::vector<std::unique_ptr<TQZVSrcUtilsProc>> FProcs;
    QStringList FUnlistedNames;
    std::optional<TQZVSourceError> FError;
    int FInsertPos = 0;
};

// Pascal dialect: routines, begin/case/try ... end and repeat ... until blocks.
class TPasScriptTraits final : public TLangTraits {
public:
    void SkipBlanks() override;
    void ParseBody() override;
    QString BuildProc(const TQZVSrcUtilsProc& AProc) const override;

private:
    SrcToken NextToken() override;
    bool IsKeyword(QStringView AWord) const override;
    bool IsNameStart(QChar C) const override;
    char16_t ParamSeparator() const override { return u';'; }
    bool EndsParamList(const SrcToken& ATok) const override;
    void ReadParamModifier(SrcToken& ATok, TQZVSrcUtilsParam& AParam) override;
    void SkipString();
    SrcToken ParseRoutine(const SrcToken& AKeyword, bool ATopLevel);
    SrcToken ParseBlock(const SrcToken& AOpener);
};

// VBScript and the built-in VB dialect: Sub/Function ... End Sub/End Function, Class ... End
// Class (VBScript), statements separated by line ends and colons, "_" continues a line.
class TVBScriptTraits final : public TLangTraits {
public:
    void SkipBlanks() override;
    void ParseBody() override;
    QString BuildProc(const TQZVSrcUtilsProc& AProc) const override;

private:
    SrcToken NextToken() override;
    bool IsKeyword(QStringView AWord) const override;
    char16_t ParamSeparator() const override { return u','; }
    bool EndsParamList(const SrcToken& ATok) const override;
    void ReadParamModifier(SrcToken& ATok, TQZVSrcUtilsParam& AParam) override;
    bool ReadParamSuffix(SrcToken& ATok) override;
    bool AtContinuation() const;
    SrcToken ParseDeclaration(bool ATopLevel);
};

// ASCII letters and digits: identifiers of both dialects are made of them.
inline bool isAsciiLetter(QChar C)
{
    const char16_t c = C.unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

inline bool isAsciiDigit(QChar C)
{
    return C.unicode() >= u'0' && C.unicode() <= u'9';
}

// Case-insensitive membership in a keyword table.
template <size_t N> bool isOneOf(QStringView AWord, const QStringView (&AWords)[N])
{
    for (QStringView w : AWords)
        if (AWord.compare(w, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The traits object of a language, or null when the language has none.
std::unique_ptr<TLangTraits> createLangTraits(TQZVScriptLanguage ALanguage);

inline const QString LineBreak = QStringLiteral("\r\n");

} // namespace qzv
