// Shared helpers of the project model tests: event recorder and file fixtures.
#pragma once

#include <ide/QZVIdeProjMgr.h>
#include <ide/QZVIdeProjNodes.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace qzv::test {

// Receives the manager's events and hands them to whatever the test installs; records a log.
struct ProjEvents {
    // Entries are a lowercase verb, a space and a name, in the order the events arrive, so a test
    // can compare the whole list. Stream creation leaves no entry.
    QStringList Log;
    std::function<bool(TQZVProjDocument&, QString&)> SaveAs; // null: no handler
    std::function<void(const QString&, TQZVProjStreamKind, std::unique_ptr<TStream>&)> CreateStream;
    std::function<void(bool, TQZVProjDocOpenContext&)> Open;
    TQZVProjDocumentSaveQueryRes QueryAnswer = sqrNo;

    void OnSaveAs(TObject*, TQZVProjDocument* ADocument, QString& AFilePath, bool& ASave)
    {
        Log << QStringLiteral("saveas ") + ADocument->DisplayName();
        // Without a handler the answer is false and the path stays untouched. A handler can
        // replace the path through its reference and accept by returning true.
        ASave = SaveAs && SaveAs(*ADocument, AFilePath);
    }
    void OnCreateStream(TObject*, const QString& AFilePath, TQZVProjStreamKind AKind,
                        std::unique_ptr<TStream>& AStream)
    {
        // With no handler installed, AStream is left exactly as the manager passed it.
        if (CreateStream)
            CreateStream(AFilePath, AKind, AStream);
    }
    void OnOpen(TObject*, bool AShowEditor, TQZVProjDocOpenContext* AContext)
    {
        // Logged before the handler runs, so events that the handler itself triggers appear after
        // this entry.
        Log << QStringLiteral("open ") + AContext->Document().DisplayName();
        if (Open)
            Open(AShowEditor, *AContext);
    }
    void OnSaveQuery(TObject*, TQZVProjDocument* ADocument, TQZVProjDocumentSaveQueryRes& ASave)
    {
        Log << QStringLiteral("query ") + ADocument->DisplayName();
        ASave = QueryAnswer;
    }
    void OnAddition(TObject*, TQZVProjNode* ANode)
    {
        // Nodes are logged by the name of their class, not their display name, so two nodes of one
        // class give identical entries.
        Log << QStringLiteral("add ") + ANode->NodeClass()->ClassName();
    }
    void OnDeletion(TObject*, TQZVProjNode* ANode)
    {
        Log << QStringLiteral("delete ") + ANode->NodeClass()->ClassName();
    }
    void OnFilePathChanged(TObject*, TQZVProjDocument* ADocument)
    {
        Log << QStringLiteral("path ") + ADocument->DisplayName();
    }

    // The bindings hold this object's address, so it must neither move nor be destroyed while the
    // manager can still raise events. The std::function fields and QueryAnswer are read at each
    // event, so a test may change them after installing.
    void Install(TQZVProjectManager& AManager)
    {
        AManager.SetOnSaveAs(TQZVSaveAsEvent::Bind<&ProjEvents::OnSaveAs>(this));
        AManager.SetOnCreateStream(TQZVCreateStreamEvent::Bind<&ProjEvents::OnCreateStream>(this));
        AManager.SetOnOpen(TQZVOpenEvent::Bind<&ProjEvents::OnOpen>(this));
        AManager.SetOnSaveQuery(TQZVSaveQueryEvent::Bind<&ProjEvents::OnSaveQuery>(this));
        AManager.SetOnAddition(TQZVNodeEvent::Bind<&ProjEvents::OnAddition>(this));
        AManager.SetOnDeletion(TQZVNodeEvent::Bind<&ProjEvents::OnDeletion>(this));
        AManager.SetOnFilePathChanged(
            TQZVOpeningEvent::Bind<&ProjEvents::OnFilePathChanged>(this));
    }
};

// A manager with the three script document classes registered, as the studio sets it up.
inline void RegisterScriptClasses(TQZVProjectManager& AManager)
{
    AManager.RegisterNodeClass(TQZVScriptProject::staticClass());
    AManager.RegisterNodeClass(TQZVScriptUnit::staticClass());
    AManager.RegisterNodeClass(TQZVScriptForm::staticClass());
}

inline void WriteFile(const QString& APath, const QByteArray& ABytes)
{
    // Creates missing parent folders and succeeds if they already exist. Its result is not checked
    // because a missing folder makes the open below fail.
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile file(APath);
    // Opening with WriteOnly replaces earlier content, and without the Text flag the bytes are
    // written unchanged. Comparing sizes catches both a short write and the -1 returned on error.
    if (!file.open(QIODevice::WriteOnly) || file.write(ABytes) != ABytes.size())
        throw std::runtime_error("fixture file not written");
}

inline QByteArray ReadFile(const QString& APath)
{
    QFile file(APath);
    // A file that can't be opened gives the marker text instead of an exception, which keeps it
    // distinct from an empty file, whose result is an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace qzv::test
