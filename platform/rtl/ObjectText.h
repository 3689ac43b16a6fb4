// The text form of the component stream and its conversions to and from the binary form.
//
// The conversions work on syntax alone: they need no registered classes. The text writer writes
// only what the text reader reads back to the same values; a binary stream the text cannot
// hold (a name that is no identifier, a float whose text does not read back to its bits, ...)
// is refused with EWriteError naming the byte. Binary to text to binary gives the same bytes for
// every stream whose values use the encodings TWriter picks (the smallest integer type,
// vaExtended for floating point without suffix, vaString/vaLString for ASCII text and vaWString
// otherwise, no prefix byte without flags); other encodings (vaDouble, vaUTF8String, a wider
// integer) keep their values and come back in those encodings, so a converted stream converts
// to the same bytes again.
//
// Text form:
//   object Form1: TForm1            (or `inherited`, `inline`; `object TForm1` without a name;
//     Caption = 'Hello'#13#10        an optional ` [3]` child position after the class)
//     Items.Strings = (
//       'one'
//       'two')
//     Columns = <
//       item
//         Width = 10
//       end>
//     Data = {
//       0A0B0C}
//     object Button1: TButton
//     end
//   end
// Lines end with CR LF and every level indents by two spaces. Integers are decimal; floating
// point is fixed notation (scientific only far from 1) with a period and a suffix s (single),
// c (currency) or d (date), INF and NAN signed and with the same suffixes; strings are quoted
// with the quote doubled, and characters outside printable ASCII are written #<code>; strings longer than 64 characters go on to further lines
// joined by ` +`. When a name needs more than one UTF-8 byte the text starts with the UTF-8
// byte order mark.
#pragma once

#include "Filer.h"
#include "Fwd.h"

#include <functional>

namespace qzv {

enum TStreamOriginalFormat { sofUnknown, sofBinary, sofText, sofUTF8Text };

// Converts the binary stream at AInput's position ("TPF0" first, nothing after the root's
// record) to text. Raises EReadError "... at byte N" (or EInvalidImage) for a damaged stream,
// EWriteError "... at byte N" for one the text cannot hold.
void ObjectBinaryToText(TStream& AInput, TStream& AOutput);
// Converts text at AInput's position to a binary stream. Accepts a leading UTF-8 byte order
// mark; anything but white space after the root's `end` is an error. Raises EParserError
// "<message> on line <n>". With ALineMap, records which text line produced which bytes
// (offsets count from where the binary stream starts in AOutput).
void ObjectTextToBinary(TStream& AInput, TStream& AOutput, TLineMap* ALineMap = nullptr);
// What the bytes at AStream's position look like; the position is left where it was.
// sofBinary for "TPF0" or a resource header ($FF), sofUTF8Text for a byte order mark followed by
// text, sofText for text that starts with `object`, `inherited` or `inline`.
TStreamOriginalFormat TestStreamFormat(TStream& AStream);

// Reads a component from either form (text is converted with a line map, so errors name the
// line). ASetup may install the reader's hooks before reading.
TComponent* ReadComponentFromStream(TStream& AStream, TComponent* AInstance,
                                    const std::function<void(TReader&)>& ASetup = {});
// Writes a component in text form.
void WriteComponentText(TStream& AStream, TComponent* AInstance);

} // namespace qzv
