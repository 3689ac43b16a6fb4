// Late binding support: status code names, GUID text, the dispatch object base, EXCEPINFO.
#include "Dispatch.h"

namespace qzv {

using namespace Qt::StringLiterals;

QString hresultName(HRESULT AResult)
{
    switch (AResult) {
#define QZV_HRESULT_NAME(Name, Value)                                                              \
    case static_cast<HRESULT>(Value):                                                              \
        return QStringLiteral(#Name);
        // Expands to one case per table row, so a code added to QZV_HRESULTS gets its name here
        // too.
        QZV_HRESULTS(QZV_HRESULT_NAME)
#undef QZV_HRESULT_NAME
    default:
        // The unsigned cast keeps failure codes from printing with a minus sign. Upper-casing also
        // changes the prefix, so "0x" is put back; 16 becomes "0x00000010".
        return u"0x%1"_s.arg(uint32_t(AResult), 8, 16, QChar(u'0'))
            .toUpper()
            .replace(u"0X"_s, u"0x"_s);
    }
}

QString GUID::toString() const
{
    QString text = u"{%1-%2-%3-"_s.arg(data1, 8, 16, QChar(u'0'))
                       .arg(data2, 4, 16, QChar(u'0'))
                       .arg(data3, 4, 16, QChar(u'0'));
    for (int i = 0; i < 8; ++i) {
        // The hyphen after two bytes of data4 completes the 8-4-4-4-12 digit grouping.
        if (i == 2)
            text += u'-';
        text += u"%1"_s.arg(data4[i], 2, 16, QChar(u'0'));
    }
    return (text + u'}').toUpper();
}

RefCountedObject::~RefCountedObject()
{
    // A counted object dies through its last Release only.
    Q_ASSERT(m_refCount.load(std::memory_order_relaxed) == 0);
}

HRESULT DispatchObject::QueryInterface(const IID& AIid, void** AObject)
{
    if (!AObject)
        return E_POINTER;
    if (AIid == IID_IUnknown || AIid == IID_IDispatch) {
        *AObject = static_cast<IDispatch*>(this);
        // The caller receives a reference of its own, which ComPtr::query adopts without counting
        // again.
        AddRef();
        return S_OK;
    }
    *AObject = nullptr;
    return E_NOINTERFACE;
}

HRESULT setExcepInfo(EXCEPINFO* AExcepInfo, const QString& ASource, const QString& ADescription,
                     HRESULT ACode)
{
    // The record is optional, and the result is the same without it. Resetting it first clears
    // fields not set here, such as the help file left by an earlier failure.
    if (AExcepInfo) {
        *AExcepInfo = EXCEPINFO();
        AExcepInfo->bstrSource = ASource;
        AExcepInfo->bstrDescription = ADescription;
        AExcepInfo->scode = ACode;
    }
    return DISP_E_EXCEPTION;
}

} // namespace qzv
