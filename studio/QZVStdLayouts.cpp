// Where the studio's dock layouts live: factory and user folders.
#include "QZVStdLayouts.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Maps layout names to .xml files in two folders, with the user's folder searched before the
// factory one. A requested name goes through nameFromInput before a path is built, so it cannot
// lead out of these folders. Nothing is cached: each call looks at the disk again, and fileToWrite
// may create the user's folder.
const QString kExtension = u".xml"_s;

QStringList layoutNamesIn(const QString& ADir)
{
    // An empty path has to stop here, since QDir would take it as the current directory and list
    // unrelated files.
    if (ADir.isEmpty())
        return {};
    QStringList names;
    const QFileInfoList files = QDir(ADir).entryInfoList({u"*.xml"_s}, QDir::Files | QDir::Readable);
    for (const QFileInfo& file : files)
        names << file.completeBaseName();
    return names;
}

} // namespace

LayoutStore::LayoutStore(QString AFactoryDir, QString AUserDir)
    : m_factoryDir(std::move(AFactoryDir)), m_userDir(std::move(AUserDir))
{
}

QStringList LayoutStore::names() const
{
    QStringList all = layoutNamesIn(m_userDir);
    // A factory layout the user has overridden is listed once.
    for (const QString& name : layoutNamesIn(m_factoryDir))
        if (!all.contains(name))
            all << name;
    all.sort(Qt::CaseInsensitive);
    return all;
}

QString LayoutStore::fileToRead(const QString& AName) const
{
    const QString name = nameFromInput(AName);
    if (name.isEmpty())
        return {};
    for (const QString& dir : {m_userDir, m_factoryDir}) {
        if (dir.isEmpty())
            continue;
        const QString file = QDir(dir).filePath(name + kExtension);
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

QString LayoutStore::fileToWrite(const QString& AName) const
{
    const QString name = nameFromInput(AName);
    // The folder is made only after the name has proved usable. mkpath also succeeds when the
    // folder already exists.
    if (name.isEmpty() || m_userDir.isEmpty() || !QDir().mkpath(m_userDir))
        return {};
    return QDir(m_userDir).filePath(name + kExtension);
}

QString LayoutStore::nameFromInput(const QString& AInput)
{
    // Both separators: a name typed as a Windows path must not become a folder here.
    QString name = AInput.trimmed();
    // A missing separator counts as -1, so the later of the two wins. In "C:\x/My.layout" they
    // stand at 2 and 4, which leaves "My.layout", and the extension step then gives "My".
    const qsizetype slash = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place is not cut off, so ".xml" stays whole and is rejected below; ".."
    // shrinks to "." and is rejected too.
    if (dot > 0)
        name = name.left(dot);
    name = name.trimmed();
    if (name == u"."_s || name == u".."_s || name.startsWith(u'.'))
        return {};
    return name;
}

QString LayoutStore::findFactoryDir(const QString& AApplicationDir, const QString& ASourceDataDir)
{
    const QStringList candidates{AApplicationDir + u"/data/layouts"_s,
                                 AApplicationDir + u"/../share/qzv/layouts"_s,
                                 ASourceDataDir.isEmpty() ? QString() : ASourceDataDir + u"/layouts"_s};
    // The first existing folder wins, and absolutePath also removes the "../" of the second
    // candidate.
    for (const QString& dir : candidates)
        if (!dir.isEmpty() && QFileInfo(dir).isDir())
            return QDir(dir).absolutePath();
    return {};
}

QString LayoutStore::defaultUserDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without this test an empty base would turn into "/layouts" at the file system root.
    return base.isEmpty() ? QString() : base + u"/layouts"_s;
}

} // namespace qzv
