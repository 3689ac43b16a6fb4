// The dock site as a component: it owns a site of the docking model and streams the site's
// arrangement as the binary property Layout of the form file.
#pragma once

#include "Fwd.h"
#include "QZVDckSite.h"

#include <platform/rtl/Component.h>

#include <memory>

namespace qzv {

class TQZVDockSiteComponent : public TComponent {
    Q_OBJECT
public:
    // The form reader makes components with their owner only; it may supply one with its
    // manager through TReader::OnCreateComponent.
    explicit TQZVDockSiteComponent(TComponent* AOwner, TQZVDockManager* AManager = nullptr);
    ~TQZVDockSiteComponent() override;

    TQZVDockSite& Site() const { return *FSite; }

    // Layout: the site's design-time layout document. It is written when the site's tree holds
    // anything; the form writer does not compare with an ancestor yet, so an inherited form
    // writes it too. Reading checks the document, passes its panel ids through the reader's
    // OnReferenceName and holds it until Loaded applies it.
    void DefineProperties(TFiler& AFiler) override;
    void Loaded() override;

protected:
    void ChangeName(const QString& ANewName) override;

private:
    std::unique_ptr<TQZVDockSite> FSite;
};

} // namespace qzv
