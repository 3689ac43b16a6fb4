// The dock site component: the Layout property and applying it once the form is read.
#include "QZVDckSiteComponent.h"

#include <platform/rtl/Filer.h>
#include <platform/rtl/RtlConsts.h>

namespace qzv {

using namespace Qt::StringLiterals;

TQZVDockSiteComponent::TQZVDockSiteComponent(TComponent* AOwner, TQZVDockManager* AManager)
    : TComponent(AOwner), FSite(std::make_unique<TQZVDockSite>(AManager, QString()))
{
    FSite->FComponent = this;
}

TQZVDockSiteComponent::~TQZVDockSiteComponent() = default;

void TQZVDockSiteComponent::ChangeName(const QString& ANewName)
{
    TComponent::ChangeName(ANewName);
    FSite->SetName(ANewName);
}

void TQZVDockSiteComponent::DefineProperties(TFiler& AFiler)
{
    TComponent::DefineProperties(AFiler);
    auto* reader = dynamic_cast<TReader*>(&AFiler);
    // The value is read before the read procedure runs: the line of its name is known now.
    const int line = reader ? reader->CurrentLine() : 0;
    AFiler.DefineBinaryProperty(
        u"Layout"_s,
        [this, reader, line](TStream& AStream) {
            TMemoryStream bytes;
            bytes.CopyFrom(AStream, 0);
            QByteArray layout = bytes.Bytes();
            try {
                layout = TQZVDockSite::FixupDesignLayout(layout, [reader](QString& AId) {
                    if (reader && reader->OnReferenceName)
                        reader->OnReferenceName(*reader, AId);
                });
            } catch (const EQZVDockManager& e) {
                // A damaged document is this property's error: the reader's OnError may skip
                // it (the site keeps its panels as they are) or the read fails naming it.
                const QString text =
                    message(RtlMessage::PropertyException, Name(),
                            Name().isEmpty() ? QString() : u"."_s, u"Layout"_s, e.Message());
                bool handled = false;
                if (reader && reader->OnError)
                    reader->OnError(*reader,
                                    line > 0 ? message(RtlMessage::LineInfo, text, line) : text,
                                    handled);
                // The reader adds its current line (the next property's) to what leaves a
                // read procedure.
                if (!handled)
                    throw EReadError(text);
                return;
            }
            FSite->SetReadedLayout(std::move(layout));
        },
        [this](TStream& AStream) { AStream.WriteBuffer(FSite->SaveDesignLayout()); },
        !FSite->DesignLayoutEmpty());
}

void TQZVDockSiteComponent::Loaded()
{
    TComponent::Loaded();
    FSite->ApplyDesignLayout();
}

} // namespace qzv
