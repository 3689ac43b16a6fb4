// Message texts of the run-time library's component model, streams and lists.
//
// Each text is the one the platform shows; tests compare them exactly. ByteInfo and LineInfo
// wrap another message with the offset or line of the damaged item. NameNotText and
// ValueNotText refuse binary streams that the text form cannot hold (the text reader would read
// something else); NameNotText's %1 is the name in the text form's quoting, so control
// characters show as #<code>.
#pragma once

#include <platform/base/Messages.h>

namespace qzv {

// Keeps the message texts in one X-macro list: every entry pairs an identifier with its UTF-16
// text, and the macro passed as X decides what an entry turns into. The %1 to %4 marks are filled
// in by the code that raises the message, so their numbers must stay in step with its arguments.
// ByteInfo and LineInfo take a finished message as %1: ReadError at offset 12 gives "Stream read
// error at byte 12". PropertyException puts nothing between %1, %2 and %3, so a separator has to
// come in as an argument: "Button1", "." and "Caption" give "Error reading Button1.Caption: "
// before %4.
#define QZV_RTL_MESSAGES(X)                                                                        \
    X(InvalidName, u"''%1'' is not a valid component name")                                        \
    X(DuplicateName, u"A component named %1 already exists")                                       \
    X(ClassNotFound, u"Class %1 not found")                                                        \
    X(DuplicateClass, u"A class named %1 already exists")                                          \
    X(AssignError, u"Cannot assign a %1 to a %2")                                                  \
    X(ReadError, u"Stream read error")                                                             \
    X(WriteError, u"Stream write error")                                                           \
    X(FCreateError, u"Cannot create file \"%1\". %2")                                              \
    X(FOpenError, u"Cannot open file \"%1\". %2")                                                  \
    X(InvalidImage, u"Invalid stream format")                                                      \
    X(StreamTooLarge, u"Stream too large")                                                         \
    X(FWriteError, u"Cannot write file \"%1\". %2")                                                \
    X(ByteInfo, u"%1 at byte %2")                                                                  \
    X(DataAfterEnd, u"Data after the end of the stream")                                           \
    X(UnknownProperty, u"Property %1 does not exist")                                              \
    X(InvalidPropertyValue, u"Invalid property value")                                             \
    X(InvalidPropertyType, u"Invalid property type: %1")                                           \
    X(ReadOnlyProperty, u"Property %1 is read-only")                                               \
    X(PropertyException, u"Error reading %1%2%3: %4")                                              \
    X(UnresolvedReference, u"Unresolved reference to %1")                                          \
    X(AncestorNotFound, u"Ancestor for '%1' not found")                                            \
    X(MethodNotFound, u"Method %1 not found")                                                      \
    X(NestingTooDeep, u"Nesting too deep")                                                         \
    X(TooManyComponents, u"More than %1 components")                                               \
    X(IdentTooLong, u"Identifier too long: %1")                                                    \
    X(LineInfo, u"%1 on line %2")                                                                  \
    X(NameNotText, u"The name %1 cannot be written as text")                                       \
    X(ValueNotText, u"The value cannot be written as text")                                        \
    X(IdentifierExpected, u"Identifier expected")                                                  \
    X(StringExpected, u"String expected")                                                          \
    X(NumberExpected, u"Number expected")                                                          \
    X(CharExpected, u"'%1' expected")                                                              \
    X(InvalidBinary, u"Invalid binary value")                                                      \
    X(InvalidString, u"Invalid string constant")                                                   \
    X(InvalidNumber, u"Invalid numeric value")                                                     \
    X(ObjectExpected, u"'object', 'inherited' or 'inline' expected")                               \
    X(TextAfterEnd, u"Text after final 'end'")                                                     \
    X(ListIndexError, u"List index out of bounds (%1)")                                            \
    X(DuplicateString, u"String list does not allow duplicates")                                   \
    X(SortedListError, u"Operation not allowed on sorted list")

// Hands over the list by its bare name, which the preprocessor leaves unexpanded until the
// declaring macro applies it to an X of its own; no X has to be defined here or undefined
// afterwards. A new message is a new line in the list: every line but the last ends in a backslash
// with nothing after it, and a // comment inside would swallow the entries below, because lines
// are joined before comments are removed. The two apostrophes on each side of InvalidName's %1 are
// separate characters in the literal, unlike the single ones in AncestorNotFound, so making them
// alike changes the text.
QZV_DECLARE_MESSAGES(RtlMessage, QZV_RTL_MESSAGES)

} // namespace qzv
