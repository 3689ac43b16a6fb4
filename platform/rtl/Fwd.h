// Forward declarations of the run-time library: components, type information, lists, streams.
#pragma once

class QObject;
struct QMetaObject;

namespace qzv {

// Scripts and event signatures say TObject; every object they meet is a QObject.
using TObject = QObject;

class TStream;
class TMemoryStream;
class TFileStream;
class TPersistent;
class TComponent;
class TStrings;
class TStringList;
class TCollection;
class TCollectionItem;
class TFont;
class TFiler;
class TReader;
class TWriter;
struct TMethod;
struct TMetaClass;
struct TPropInfo;
struct TClassTypeInfo;
struct TEventTypeInfo;

} // namespace qzv
