// TStrings (the abstract list of strings with attached objects) and TStringList.
#pragma once

#include "Component.h"
#include "Fwd.h"
#include "Method.h"
#include "RtlConsts.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qzv {

// Holds ordered strings with an optional object beside each, and converts them to and from line
// text, comma text, name=value pairs, streams and files. The abstract class writes its operations
// in terms of a few virtual accessors, and the concrete one supplies storage, sorting, duplicate
// handling and change events. Bulk operations run between BeginUpdate and EndUpdate, which must be
// paired, so that listeners hear of one change. Once a list is sorted, Add chooses the position
// and writes at a given index are refused.
QZV_DECLARE_EXCEPTION(EStringListError, EListError)

enum TDuplicates { dupIgnore, dupAccept, dupError };

// The line break Text joins lines with; Text accepts CR LF, LF and CR alike when split.
inline constexpr char16_t sLineBreak[] = u"\r\n";

class TStrings : public TPersistent {
    Q_OBJECT
public:
    TStrings();
    ~TStrings() override;

    // Subclasses must supply the pure virtual members; the others have defaults built on them,
    // which a subclass may override for speed or stricter rules.
    virtual int Count() const = 0;
    virtual QString Get(int AIndex) const = 0;
    virtual TObject* GetObject(int AIndex) const;
    virtual void Put(int AIndex, const QString& AValue);
    virtual void PutObject(int AIndex, TObject* AObject);
    virtual void Insert(int AIndex, const QString& AValue) = 0;
    virtual void Delete(int AIndex) = 0;
    virtual void Clear() = 0;
    virtual int Add(const QString& AValue);
    virtual int IndexOf(const QString& AValue) const;

    QString Strings(int AIndex) const { return Get(AIndex); }
    QString operator[](int AIndex) const { return Get(AIndex); }
    int AddObject(const QString& AValue, TObject* AObject);
    void InsertObject(int AIndex, const QString& AValue, TObject* AObject);
    void AddStrings(const TStrings& AStrings);
    void Append(const QString& AValue) { Add(AValue); }
    int IndexOfObject(const TObject* AObject) const;
    int IndexOfName(const QString& AName) const;
    // Virtual because the default makes up to four separate puts, which a list with its own
    // storage can replace by a swap.
    virtual void Exchange(int AIndex1, int AIndex2);
    void Move(int ACurIndex, int ANewIndex);
    bool Equals(const TStrings& AStrings) const;

    QString Text() const;
    void SetText(const QString& AValue);
    QString CommaText() const;
    void SetCommaText(const QString& AValue);
    QString Names(int AIndex) const;
    QString Values(const QString& AName) const;
    // Sets "AName=AValue"; an empty value removes the name.
    void SetValue(const QString& AName, const QString& AValue);
    QString ValueFromIndex(int AIndex) const;
    QStringList ToStringList() const;

    void BeginUpdate();
    void EndUpdate();
    // Above zero while an update bracket is open; change events are held back until then.
    int UpdateCount() const { return FUpdateCount; }

    void LoadFromStream(TStream& AStream);
    void SaveToStream(TStream& AStream) const;
    void LoadFromFile(const QString& AFileName);
    void SaveToFile(const QString& AFileName) const;

    void Assign(TPersistent* ASource) override;
    void DefineProperties(TFiler& AFiler) override;

protected:
    // Called when the outermost BeginUpdate starts (true) and the matching EndUpdate ends (false).
    virtual void SetUpdateState(bool AUpdating);
    [[noreturn]] void Error(RtlMessage AMessage, int AIndex) const;
    // Decides equality for IndexOf and IndexOfName; the default ignores case.
    virtual bool SameText(const QString& A, const QString& B) const;

private:
    void ReadData(TReader& AReader);
    void WriteData(TWriter& AWriter);

    // Counts nested brackets; SetUpdateState runs only on the steps from and to zero.
    int FUpdateCount = 0;
};

class TStringList : public TStrings {
    Q_OBJECT
public:
    TStringList();
    ~TStringList() override;

    int Count() const override { return int(FList.size()); }
    QString Get(int AIndex) const override;
    TObject* GetObject(int AIndex) const override;
    void Put(int AIndex, const QString& AValue) override;
    void PutObject(int AIndex, TObject* AObject) override;
    void Insert(int AIndex, const QString& AValue) override;
    void Delete(int AIndex) override;
    void Clear() override;
    int Add(const QString& AValue) override;
    int IndexOf(const QString& AValue) const override;
    void Exchange(int AIndex1, int AIndex2) override;

    // Binary search of a sorted list: true when found; AIndex is where it is or would go.
    bool Find(const QString& AValue, int& AIndex) const;
    // Sorts once without turning on sorted mode, so later additions still go to the end.
    virtual void Sort();

    bool Sorted() const { return FSorted; }
    void SetSorted(bool AValue);
    TDuplicates Duplicates() const { return FDuplicates; }
    // Affects later calls of Add on a sorted list; items already present are not examined.
    void SetDuplicates(TDuplicates AValue) { FDuplicates = AValue; }
    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool AValue);

    // Raised after a change, as OnChanging is before it; within an update bracket each comes once,
    // at its ends.
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    void SetUpdateState(bool AUpdating) override;
    bool SameText(const QString& A, const QString& B) const override;
    virtual void Changed();
    virtual void Changing();

private:
    struct Item {
        QString Text;
        // Not owned: removing the item or destroying the list does not delete the object.
        TObject* Object = nullptr;
    };
    // The one ordering behind Sort, Find and SameText, so that they agree on which strings are
    // equal.
    int compare(const QString& A, const QString& B) const;
    void checkIndex(int AIndex, int ALimit) const;
    void insertItem(int AIndex, const QString& AValue, TObject* AObject);

    std::vector<Item> FList;
    // While true, FList is kept in the order of compare, which IndexOf and Add rely on.
    bool FSorted = false;
    bool FCaseSensitive = false;
    TDuplicates FDuplicates = dupIgnore;
};

} // namespace qzv
