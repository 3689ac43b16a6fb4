// Forward declarations of the code editor core: document, marks, undo and highlighting parser.
#pragma once

namespace qzv {
class TGapStorage;
class TLineManager;
class TQZVEditDocument;
class TQZVEditParserBase;
class TQZVEditParser;
class TQZVEditParsedLine;
class TQZVMark;
class TQZVMarkCollection;
class TQZVSearchState;
class TQZVDocUndoInfo;
class TQZVTokenHandler;
struct TQZVSegment;
struct TQZVEditAttributes;
} // namespace qzv
