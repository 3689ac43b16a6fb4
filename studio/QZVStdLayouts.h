// Where the studio's dock layouts live. Factory layouts ("Default", "Debug") ship with the
// program's data and are read-only once installed; the user's layouts are written to the user's
// data folder. A user layout of the same name wins over a factory one.
#pragma once

#include <QString>
#include <QStringList>

namespace qzv {

class LayoutStore {
public:
    // AFactoryDir may be empty (no factory layouts found); AUserDir is created on first save.
    LayoutStore(QString AFactoryDir, QString AUserDir);

    const QString& factoryDir() const { return m_factoryDir; }
    const QString& userDir() const { return m_userDir; }

    // The names of every layout, user and factory together, sorted case-insensitively, each once.
    QStringList names() const;
    // The file to read for a layout: the user's if there is one, else the factory's; empty when
    // neither exists.
    QString fileToRead(const QString& AName) const;
    // The file a save of that name writes (always in the user's folder); creates the folder.
    // Empty when the name is not usable or the folder cannot be made.
    QString fileToWrite(const QString& AName) const;

    // A name typed by the user reduced to a layout name: the file name without its folder and
    // extension ("/home/me/My.layout" is "My"). Empty when nothing usable is left.
    static QString nameFromInput(const QString& AInput);

    // The factory folder: "data/layouts" beside the executable (build tree), else the install
    // prefix's "share/qzv/layouts", else ASourceDataDir's "layouts" (a build run from its tree).
    static QString findFactoryDir(const QString& AApplicationDir, const QString& ASourceDataDir);
    // The user's folder: QStandardPaths::AppDataLocation + "/layouts".
    static QString defaultUserDir();

private:
    QString m_factoryDir;
    QString m_userDir;
};

} // namespace qzv
