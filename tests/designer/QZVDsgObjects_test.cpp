// Design-object lists: one report per outermost update, listeners told in order before
// OnChange, destroyed components leave the list, nothing is told while the list dies.
#include <designer/QZVDsgObjects.h>

#include "DsgTestComponents.h"

#include <gtest/gtest.h>

#include <memory>

namespace qzv {
namespace {

using namespace Qt::StringLiterals;

// Checks how a list of design objects reports its changes, using listeners that write to one
// shared log, so that a single comparison covers which calls came, in what order and with what
// count. An entry such as first:2 holds the listener's name and the list's size at the moment of
// the call.
class Listener : public IQZVDsgObjsNotifier {
public:
    explicit Listener(QStringList& ALog, QString AName) : m_log(ALog), m_name(std::move(AName)) {}
    void Changed(TQZVDesignObjects* ASender) override { m_log.append(m_name + QString::number(ASender->Count())); }

private:
    QStringList& m_log;
    QString m_name;
};

TEST(DesignObjectsTest, ChangesAreReportedOncePerOutermostUpdate)
{
    QStringList log;
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    auto* b = new TComponent(&owner);
    TQZVDesignObjects list(nullptr);
    Listener first(log, u"first:"_s), second(log, u"second:"_s);
    list.AddNotifier(&first);
    list.AddNotifier(&second);
    // A repeated registration is ignored: first appears once in the log and keeps its place ahead
    // of second.
    list.AddNotifier(&first);
    list.OnChange = [&](TObject*) { log.append(u"OnChange"_s); };

    list.Add(a);
    EXPECT_EQ(log, (QStringList{u"first:1"_s, u"second:1"_s, u"OnChange"_s}));
    log.clear();
    list.BeginUpdate();
    list.Add(b);
    list.BeginUpdate();
    list.Remove(a);
    list.Add(a);
    // This closes only the inner update, so the log stays empty until the outer one ends.
    list.EndUpdate();
    EXPECT_TRUE(log.isEmpty());
    list.EndUpdate();
    EXPECT_EQ(log, (QStringList{u"first:2"_s, u"second:2"_s, u"OnChange"_s}));
    log.clear();
    // The list went from a, b through b to b, a, so this matches it in both content and order.
    list.SetItems({b, a});
    EXPECT_TRUE(log.isEmpty()) << "the same items: no change";
    list.SetOne(b);
    EXPECT_EQ(list.ToList(), QList<TPersistent*>{b});
    log.clear();

    delete b;
    EXPECT_EQ(list.Count(), 0) << "a destroyed component leaves the list";
    EXPECT_EQ(log, (QStringList{u"first:0"_s, u"second:0"_s, u"OnChange"_s}));
    list.RemoveNotifier(&second);
    log.clear();
    // SetOne had dropped a and b is destroyed, so the count is 1 again.
    list.Add(a);
    EXPECT_EQ(log, (QStringList{u"first:1"_s, u"OnChange"_s}));
}

TEST(DesignObjectsTest, NothingIsToldWhileTheListDies)
{
    QStringList log;
    Listener listener(log, u"l:"_s);
    TComponent owner(nullptr);
    auto* a = new TComponent(&owner);
    {
        TQZVDesignObjects list(&owner);
        list.AddNotifier(&listener);
        list.Add(a);
        log.clear();
        list.RemoveNotifier(&listener);
    }
    auto list = std::make_unique<TQZVDesignObjects>(nullptr);
    list->Add(a);
    list->AddNotifier(&listener);
    log.clear();
    // From here the list is dying, so deleting its item must not log l:0, although the listener is
    // still registered.
    list->Destroying();
    delete a;
    EXPECT_TRUE(log.isEmpty());
}

} // namespace
} // namespace qzv
