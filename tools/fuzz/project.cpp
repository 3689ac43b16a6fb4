// The project file reader over arbitrary files: an error naming the file or a project. The
// files come from memory through the manager's stream event, so nothing touches the disk. The
// XML layer alone must also give back what it wrote: parse, write, parse and write again.
#include "FuzzSupport.h"

#include <ide/QZVIdeProjMgr.h>
#include <ide/QZVIdeProjNodes.h>
#include <ide/QZVIdeXmlDoc.h>

#include <platform/rtl/Stream.h>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

const QString kProjectPath = u"/qzv-fuzz/project/p.xml"_s;

// Serves the project file from the fuzz input and every other file as a small unit.
struct MemoryFiles {
    QByteArray Project;
    void OnCreateStream(TObject*, const QString& AFilePath, TQZVProjStreamKind AKind,
                        std::unique_ptr<TStream>& AStream)
    {
        if (AKind == skWrite)
            AStream = std::make_unique<TMemoryStream>();
        else if (AFilePath == kProjectPath)
            AStream = std::make_unique<TMemoryStream>(Project);
        else
            AStream = std::make_unique<TMemoryStream>(QByteArray("begin end;\r\n"));
    }
};

void checkXmlRoundTrip(const QByteArray& ABytes)
{
    std::unique_ptr<TQZVXmlElement> root;
    try {
        root = TQZVXmlElement::Parse(ABytes, u"p.xml"_s);
    } catch (const Exception&) {
        return;
    }
    const QByteArray written = root->ToBytes();
    std::unique_ptr<TQZVXmlElement> back;
    try {
        back = TQZVXmlElement::Parse(written, u"p.xml"_s);
    } catch (const Exception& e) {
        fuzz::Fail("a written project document does not read back",
                   e.Message() + u"\n"_s + QString::fromUtf8(written.left(1000)));
    }
    fuzz::Check(back->ToBytes() == written, "a project document written twice differs",
                QString::fromUtf8(written.left(1000)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnsureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize)
{
    const QByteArray bytes = fuzz::Bytes(AData, ASize);
    checkXmlRoundTrip(bytes);

    MemoryFiles files{bytes};
    TQZVProjectManager manager(nullptr);
    manager.RegisterNodeClass(TQZVScriptProject::staticClass());
    manager.RegisterNodeClass(TQZVScriptUnit::staticClass());
    manager.RegisterNodeClass(TQZVScriptForm::staticClass());
    manager.SetOnCreateStream(TQZVCreateStreamEvent::Bind<&MemoryFiles::OnCreateStream>(&files));
    try {
        manager.Load(kProjectPath, TQZVScriptProject::staticClass());
    } catch (const Exception&) {
        fuzz::Check(manager.Root() == nullptr, "a failed project load left a root");
        return 0;
    }
    fuzz::Check(manager.Root() != nullptr, "a project load gave no root");
    // What loaded saves: every document written through the stream event, none to the disk.
    manager.Root()->MarkModified();
    try {
        manager.Save(false);
    } catch (const Exception&) {
    }
    return 0;
}
