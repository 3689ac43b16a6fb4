// The services and notifiers of the design tools that speak of designers, classes, pictures
// and menus. Registered with a TQZVServiceProvider and found there by class.
#pragma once

#include "Fwd.h"

#include <platform/rtl/ServiceProvider.h>
#include <platform/rtl/Fwd.h>

class QIcon;
class QMenu;

namespace qzv {

class IQZVDesignerNotifier : public IQZVService {
public:
    virtual void Focus(TQZVDesigner* ASender) = 0;
    virtual void ActiveChanged(TQZVDesigner* ASender) = 0;
};

// The component palette: which class a click on the surface inserts (null: none), and that it
// was inserted (the palette then drops its choice).
class IQZVCompInsService : public IQZVService {
public:
    virtual void Inserting(TObject* ASender, const TMetaClass*& AComponentClass) = 0;
    virtual void Inserted(TQZVDesigner* ADesigner) = 0;
};

// The picture of a non-visual component's icon; leave AIcon null for the built-in one.
class IQZVCompImageService : public IQZVService {
public:
    virtual void GetCompImageParams(TObject* ASender, const TMetaClass* AComponentClass, QIcon& AIcon) = 0;
};

// The object editors: a double click opens the default editor; the context menu gets verbs.
class IQZVObjEditService : public IQZVService {
public:
    virtual void DblClicked(TObject* ASender, TPersistent* AInstance) = 0;
    virtual void AdjustMenu(TObject* ASender, TPersistent* AInstance, QMenu* AMenu) = 0;
};

} // namespace qzv
