// Names of the script engine: the process-wide name table, the hash tables keyed by name id and by
// string, and the global objects a compiler reports to the virtual machine.
//
// A name id is a small integer that stands for an identifier compared without regard to case.
// The compilers intern every identifier once, so symbol tables, caches and the interpreter compare
// integers, never strings. Namespaces and the front-end interfaces: QZVSctVMCompBase.h.
#pragma once

#include "Fwd.h"

#include <platform/ole/Dispatch.h>
#include <platform/ole/Variant.h>

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <memory>
#include <mutex>
#include <type_traits>
#include <variant>
#include <vector>

namespace qzv {

// The upper-casing every name table of the engine applies: full Unicode case mapping, independent
// of the locale, so that a name gets the same id on every machine. Callers that key an identifier
// hash table without regard to case use this too.
QString upperCaseName(QStringView AName);

// Base of everything stored by name id. FNext belongs to the one name hash table the item is in.
class TQZVNamedItem {
public:
    explicit TQZVNamedItem(int AName) noexcept : FName(AName) {}
    virtual ~TQZVNamedItem();
    TQZVNamedItem(const TQZVNamedItem&) = delete;
    TQZVNamedItem& operator=(const TQZVNamedItem&) = delete;

    int Name() const noexcept { return FName; }

protected:
    int FName; // the name id

private:
    friend class TQZVNameHashTable;
    TQZVNamedItem* FNext = nullptr;
};

// Items chained by name id in 2^k buckets. Not synchronised: owners lock around shared tables.
//
// An owning table frees its items on Remove and Clear; a non-owning one only forgets them. Both
// `Add` forms refuse an item whose name id is already present and then leave it with the caller.
class TQZVNameHashTable {
public:
    explicit TQZVNameHashTable(bool AOwnItems);
    ~TQZVNameHashTable();
    TQZVNameHashTable(const TQZVNameHashTable&) = delete;
    TQZVNameHashTable& operator=(const TQZVNameHashTable&) = delete;

    // Non-owning tables only.
    bool Add(TQZVNamedItem* AItem);
    // Owning tables only: takes the item when it returns true, leaves AItem untouched otherwise.
    template <class T> bool Add(std::unique_ptr<T>&& AItem)
    {
        static_assert(std::is_base_of_v<TQZVNamedItem, T>);
        Q_ASSERT(FOwnItems);
        if (!addItem(AItem.get()))
            return false;
        (void)AItem.release();
        return true;
    }
    bool Remove(int AKey);
    void Clear();
    TQZVNamedItem* Find(int AKey) const noexcept;
    // Appends every item, bucket by bucket, each bucket from its most recently added item.
    void GetAll(std::vector<TQZVNamedItem*>& AResult) const;

    int Count() const noexcept { return FCount; }
    int BucketCount() const noexcept { return int(FItems.size()); }
    bool OwnsItems() const noexcept { return FOwnItems; }

    static quint32 Hash(int AKey) noexcept
    {
        auto h = quint32(AKey);
        h += ~(h << 9);
        h ^= h >> 14;
        h += h << 4;
        h ^= h >> 10;
        return h;
    }

private:
    bool addItem(TQZVNamedItem* AItem);
    void grow();
    void dispose(TQZVNamedItem* AItem) const noexcept;

    bool FOwnItems;
    std::vector<TQZVNamedItem*> FItems; // bucket heads; size 0 or a power of two >= 4
    quint32 FIndexMask = 0;             // FItems.size() - 1
    int FCount = 0;
};

inline TQZVNamedItem* TQZVNameHashTable::Find(int AKey) const noexcept
{
    if (FItems.empty())
        return nullptr;
    for (TQZVNamedItem* item = FItems[Hash(AKey) & FIndexMask]; item; item = item->FNext)
        if (item->FName == AKey)
            return item;
    return nullptr;
}

// A string key with a payload that is either an integer or an object pointer (the name table
// keeps ids in it, the machine's caches keep global objects).
struct TQZVIdentifierItem {
    QString Name;
    qintptr Data = 0;

    TQZVIdentifierItem(QString AName, qintptr AData) : Name(std::move(AName)), Data(AData) {}
    template <class T>
    TQZVIdentifierItem(QString AName, T* AObject)
        : Name(std::move(AName)), Data(reinterpret_cast<qintptr>(AObject))
    {}
    template <class T> T* Object() const noexcept { return reinterpret_cast<T*>(Data); }
};

// Items keyed by their exact string (case-sensitive), in 2^k buckets with h := h * 4 + c.
// A bucket holds one item directly; items that meet in a bucket are chained through collision
// nodes, newest first. Ownership and `Add` follow TQZVNameHashTable.
class TQZVIdentifierHashTable {
public:
    explicit TQZVIdentifierHashTable(bool AOwnItems);
    ~TQZVIdentifierHashTable();
    TQZVIdentifierHashTable(const TQZVIdentifierHashTable&) = delete;
    TQZVIdentifierHashTable& operator=(const TQZVIdentifierHashTable&) = delete;

    bool Add(TQZVIdentifierItem* AItem);
    bool Add(std::unique_ptr<TQZVIdentifierItem>&& AItem)
    {
        Q_ASSERT(FOwnItems);
        if (!addItem(AItem.get()))
            return false;
        (void)AItem.release();
        return true;
    }
    bool Remove(QStringView AKey);
    void Clear();
    TQZVIdentifierItem* Find(QStringView AKey) const noexcept;
    void GetAll(std::vector<TQZVIdentifierItem*>& AResult) const;

    int Count() const noexcept { return FCount; }
    int BucketCount() const noexcept { return int(FItems.size()); }
    bool OwnsItems() const noexcept { return FOwnItems; }

    static quint32 Hash(QStringView AKey) noexcept
    {
        quint32 h = 0;
        for (QChar c : AKey)
            h = h * 4 + c.unicode();
        return h;
    }

private:
    struct TCollision {
        TQZVIdentifierItem* Item;
        std::unique_ptr<TCollision> Next;
        // The item's full hash: a chain is walked comparing integers, and only a node whose hash
        // matches compares strings. Names that share a long suffix (Edit1, Edit2, ...) meet in
        // one bucket often, because the hash weighs the last code units most.
        quint32 Hash;
        TCollision(TQZVIdentifierItem* AItem, quint32 AHash,
                   std::unique_ptr<TCollision> ANext) noexcept
            : Item(AItem), Next(std::move(ANext)), Hash(AHash)
        {}
        ~TCollision(); // unlinks the rest of the chain in a loop, not by recursion
    };
    using Bucket = std::variant<std::monostate, TQZVIdentifierItem*, std::unique_ptr<TCollision>>;

    bool addItem(TQZVIdentifierItem* AItem);
    void grow();
    static void link(std::vector<Bucket>& ABuckets, quint32 AMask, TQZVIdentifierItem* AItem,
                     quint32 AHash);
    void dispose(TQZVIdentifierItem* AItem) const noexcept;

    bool FOwnItems;
    std::vector<Bucket> FItems; // size 0 or a power of two >= 4
    quint32 FIndexMask = 0;
    int FCount = 0;
};

// The process-wide table of names: upper-cased identifier -> dense id (0, 1, 2, ... in order of
// first registration). Ids never change or disappear while the process runs. Every operation
// takes the one lock, so any thread may use it.
class TQZVNameTable {
public:
    TQZVNameTable();
    ~TQZVNameTable();
    TQZVNameTable(const TQZVNameTable&) = delete;
    TQZVNameTable& operator=(const TQZVNameTable&) = delete;

    // The table every part of the engine shares, created on first use.
    static TQZVNameTable& Instance();

    // The id of the name (compared without regard to case); a new id when the name is unknown and
    // ACreateNewItem is set, else -1.
    int GetNameIndex(QStringView AName, bool ACreateNewItem);
    // The upper-cased name of an id; empty for an id that was never given out.
    QString GetName(int AIndex) const;
    // The item of an id (Name: the upper-cased name, Data: the id), null for an unknown id. Items
    // live as long as the table and never change, so the pointer may be kept.
    const TQZVIdentifierItem* GetNameIndexes(int AIndex) const;
    int Count() const;

private:
    // One slot of FMap: an id and the full hash of its name, so that a probe compares strings
    // only when the hashes agree. Id -1 marks a free slot.
    struct TSlot {
        size_t Hash = 0;
        int Id = -1;
    };

    size_t probe(QStringView AKey, size_t AHash) const noexcept;
    void growMap();

    mutable std::mutex FSection;
    // Upper-cased name -> id, open addressing with linear probing, at most half full. Not an
    // identifier hash table: its hash (h * 4 + c) crowds names that differ only in a numeric
    // suffix into a few chains (IDENTIFIER0 ... IDENTIFIER4999 share 608 hash values, longest
    // chain 22), and this lookup runs once per identifier the compilers read. bench/engine,
    // BM_NameTableFind/existing on those 5000 names: 35 ns with the identifier table, 21 ns here.
    std::vector<TSlot> FMap;
    size_t FSeed;
    std::vector<std::unique_ptr<TQZVIdentifierItem>> FNameByIndex;
    int FCount = 0;
};

// ---- global objects -------------------------------------------------------------------------
//
// What a compiler reports to the machine by name: variables, constants, procedures, intrinsic
// routines, the Exit/Break/Continue pseudo-procedures and published host objects. The machine
// keeps them in owning name hash tables.

enum TQZVGlobalObjType : quint8 {
    gtVar = 0,
    gtConst = 1,
    gtProcedure = 2,
    gtExit = 3,
    gtBreak = 4,
    gtContinue = 5,
    gtIntrinsic = 6,
    gtExtern = 7,
};

class TQZVGlobalObject : public TQZVNamedItem {
public:
    ~TQZVGlobalObject() override;

    virtual TQZVGlobalObjType GetGlobalObjType() const noexcept = 0;
    // The same kind without a virtual call: the machine reads it for every name it resolves.
    TQZVGlobalObjType GlobalObjType() const noexcept { return FGlobalObjType; }
    const QString& StrName() const noexcept { return FStrName; }

protected:
    // AType is the class's own kind, the value its GetGlobalObjType returns (each concrete class
    // passes its `Kind`): a constructor cannot ask the virtual of a class not yet built.
    TQZVGlobalObject(int AName, QString AStrName, TQZVGlobalObjType AType);

    TQZVGlobalObjType FGlobalObjType;
    QString FStrName; // the name as written
};

// A global object the machine reaches by dispatch id (its script's code object, Invoke).
class TQZVDispIdObject : public TQZVGlobalObject {
public:
    static constexpr int ResMaskValue = -1; // the object yields a value
    static constexpr int ResMaskNone = 0;

    ~TQZVDispIdObject() override;

    DISPID DispId() const noexcept { return FDispId; }
    // The machine numbers its globals 1, 2, ... as the parser reports them; 0 until then.
    void SetDispId(DISPID ADispId) noexcept { FDispId = ADispId; }
    // The DISPATCH_... flags the object accepts.
    WORD InvokeFlags() const noexcept { return FInvokeFlags; }
    int ResMask() const noexcept { return FResMask; }

protected:
    TQZVDispIdObject(int AName, QString AStrName, TQZVGlobalObjType AType, WORD AInvokeFlags,
                     int AResMask);

    DISPID FDispId = 0;
    WORD FInvokeFlags;
    int FResMask;
};

class TQZVGlobalValuedObject : public TQZVDispIdObject {
public:
    ~TQZVGlobalValuedObject() override;

    Variant Value;

protected:
    using TQZVDispIdObject::TQZVDispIdObject;
};

class TQZVVarObject : public TQZVGlobalValuedObject {
public:
    static constexpr TQZVGlobalObjType Kind = gtVar;
    TQZVVarObject(int AName, QString AStrName);
    TQZVGlobalObjType GetGlobalObjType() const noexcept override { return Kind; }
};

class TQZVConstObject : public TQZVGlobalValuedObject {
public:
    static constexpr TQZVGlobalObjType Kind = gtConst;
    TQZVConstObject(int AName, QString AStrName);
    TQZVGlobalObjType GetGlobalObjType() const noexcept override { return Kind; }
};

// A script procedure or function with its own code unit. The language's subclass declares the
// parameters (FParamCount), sets FResMask to ResMaskValue for a function and emits the body.
class TQZVProcObject : public TQZVDispIdObject {
public:
    static constexpr TQZVGlobalObjType Kind = gtProcedure;
    ~TQZVProcObject() override;

    TQZVGlobalObjType GetGlobalObjType() const noexcept override { return Kind; }
    // Fills ByteCode(); the machine calls it once per procedure after parsing.
    virtual void EmitByteCode(TQZVAbstractNamespace& AGlobalNamespace) = 0;

    TQZVByteCode& ByteCode() const noexcept { return *FByteCode; }
    int ParamCount() const noexcept { return FParamCount; }

protected:
    TQZVProcObject(int AName, QString AStrName);

    // Created with the object and owned by it. Constructor and destructor are out of line, so
    // this header needs TQZVByteCode only declared.
    std::unique_ptr<TQZVByteCode> FByteCode;
    int FParamCount = 0;
};

// The pseudo-procedures a language registers among its intrinsics under its own spelling; the
// machine turns a call that resolves to one into a jump to the call's label.
class TQZVExitObject : public TQZVGlobalObject {
public:
    static constexpr TQZVGlobalObjType Kind = gtExit;
    TQZVExitObject(int AName, QString AStrName) : TQZVGlobalObject(AName, std::move(AStrName), Kind)
    {}
    TQZVGlobalObjType GetGlobalObjType() const noexcept override { return Kind; }
};

class TQZVBreakObject : public TQZVGlobalObject {
public:
    static constexpr TQZVGlobalObjType Kind = gtBreak;
    TQZVBreakObject(int AName, QString AStrName)
        : TQZVGlobalObject(AName, std::move(AStrName), Kind)
    {}
    TQZVGlobalObjType GetGlobalObjType() const noexcept override { return Kind; }
};

class TQZVContinueObject : public TQZVGlobalObject {
public:
    static constexpr TQZVGlobalObjType Kind = gtContinue;
    TQZVContinueObject(int AName, QString AStrName)
        : TQZVGlobalObject(AName, std::move(AStrName), Kind)
    {}
    TQZVGlobalObjType GetGlobalObjType() const noexcept override { return Kind; }
};

// A built-in routine or constant of a language.
class TIntrinsic : public TQZVGlobalObject {
public:
    static constexpr TQZVGlobalObjType Kind = gtIntrinsic;
    ~TIntrinsic() override;

    TQZVGlobalObjType GetGlobalObjType() const noexcept override { return Kind; }
    // Runs the routine for one call: ACall describes it (argument count, bracket, result use),
    // AArgs is the first argument cell, AResult the result cell.
    virtual void Execute(TQZVVirtMachine& AVM, const TQZVCall& ACall, Variant* AArgs,
                         Variant& AResult) = 0;

protected:
    TIntrinsic(int AName, QString AStrName) : TQZVGlobalObject(AName, std::move(AStrName), Kind) {}
};

// A host object published to the script under a name.
class TQZVExternObject : public TQZVGlobalObject {
public:
    static constexpr TQZVGlobalObjType Kind = gtExtern;
    // ACodeObject: when AObj is another machine's script code object, that object (the machine
    // finds it through the code-object interface id); null for any other host object.
    TQZVExternObject(int AName, QString AStrName, ComPtr<IDispatch> AObj, bool APublishMembers,
                     TQZVCodeObject* ACodeObject = nullptr);
    ~TQZVExternObject() override;

    TQZVGlobalObjType GetGlobalObjType() const noexcept override { return Kind; }
    IDispatch* Obj() const noexcept { return FObj.get(); }
    TQZVCodeObject* CodeObject() const noexcept { return FCodeObject; }
    // Whether the object's members are visible to the script as plain names.
    bool PublishMembers() const noexcept { return FPublishMembers; }

protected:
    ComPtr<IDispatch> FObj;      // one reference, held for the object's life
    TQZVCodeObject* FCodeObject; // lives as long as FObj
    bool FPublishMembers;
};

} // namespace qzv
