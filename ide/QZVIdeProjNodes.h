// The node classes of script projects: the project (its XML file), code units (".sct") and form
// units (".sct" with a ".sfm" form file), and the form node shown under a form unit.
//
// A form's ".sfm" bytes belong to the designer: the project model never parses them. While an
// editor is bound, its opened document supplies them on save (OnSaveFile with "form"); without
// one, saving leaves the file alone and Save As copies it byte for byte.
#pragma once

#include "QZVIdeProjMgr.h"

namespace qzv {

class TQZVScriptProject : public TQZVProjDocument {
    QZV_PROJ_NODE_CLASS(TQZVScriptProject, TQZVProjDocument)
public:
    const QString& LanguageName() const noexcept { return FLanguageName; }
    void SetLanguageName(const QString& AValue) { FLanguageName = AValue; }

    void LoadFromXML(const TQZVXmlElement& ANode, bool AOwnElement) override;
    void SaveToXML(TQZVXmlElement& ANode, bool AOwnElement) override;
    QString ImageName() const override;
    void LoadFromFile(const QString& AFilePath) override;
    void SaveToFile(const QString& AFilePath) override;
    QString GetDefaultName() const override;
    QString GetFileExt() const override;

protected:
    explicit TQZVScriptProject(TQZVProjectManager& AProjMgr) : TQZVProjDocument(AProjMgr) {}

private:
    QString FLanguageName;
};

class TQZVScriptUnit : public TQZVProjDocument {
    QZV_PROJ_NODE_CLASS(TQZVScriptUnit, TQZVProjDocument)
public:
    void LoadFromXML(const TQZVXmlElement& ANode, bool AOwnElement) override;
    void SaveToXML(TQZVXmlElement& ANode, bool AOwnElement) override;
    QString ImageName() const override;
    void LoadFromFile(const QString& AFilePath) override;
    void SaveToFile(const QString& AFilePath) override;
    std::unique_ptr<TStream> GetFileStream(const QString& AFileIdent) override;
    QString GetDefaultName() const override;
    QString GetFileExt() const override;

protected:
    explicit TQZVScriptUnit(TQZVProjectManager& AProjMgr) : TQZVProjDocument(AProjMgr) {}
    // The folder that relative unit paths start from: the project file's (the one being loaded
    // or saved while that runs).
    QString ProjectFolder() const;
    // Raises EQZVProjectFileError naming AFilePath unless it is a file that can be read.
    static void CheckReadable(const QString& AFilePath);
};

class TQZVScriptForm : public TQZVScriptUnit {
    QZV_PROJ_NODE_CLASS(TQZVScriptForm, TQZVScriptUnit)
public:
    const QString& FormName() const noexcept { return FFormName; }
    // Updates the views (the form node shows it).
    void SetFormName(const QString& AValue);
    // The ".sfm" file beside the unit's ".sct".
    QString FormFilePath() const { return projpath::ChangeFileExt(FilePath(), FormFileExt()); }
    static QString FormFileExt();

    void LoadFromXML(const TQZVXmlElement& ANode, bool AOwnElement) override;
    void SaveToXML(TQZVXmlElement& ANode, bool AOwnElement) override;
    QString ImageName() const override;
    void LoadFromFile(const QString& AFilePath) override;
    void SaveToFile(const QString& AFilePath) override;
    std::unique_ptr<TStream> GetFileStream(const QString& AFileIdent) override;

protected:
    explicit TQZVScriptForm(TQZVProjectManager& AProjMgr) : TQZVScriptUnit(AProjMgr) {}
    void CreateChildren() override;

private:
    QString FFormName;
};

// The form itself, shown under its unit; named by the unit's FormName.
class TQZVScriptFormForm : public TQZVProjNode {
    QZV_PROJ_NODE_CLASS(TQZVScriptFormForm, TQZVProjNode)
public:
    QString GetDisplayName() const override;
    QString ImageName() const override;

protected:
    explicit TQZVScriptFormForm(TQZVProjectManager& AProjMgr) : TQZVProjNode(AProjMgr) {}
};

} // namespace qzv
