// Message texts of the run-time library's component model, streams and lists.
//
// Each text is the one the platform shows; `%1`-style placeholders are filled with QString::arg.
// Tests compare these texts exactly.
#pragma once

namespace qzv::rtl_msg {

// Components and classes.
inline constexpr char16_t InvalidName[] = u"''%1'' is not a valid component name";
inline constexpr char16_t DuplicateName[] = u"A component named %1 already exists";
inline constexpr char16_t ClassNotFound[] = u"Class %1 not found";
inline constexpr char16_t DuplicateClass[] = u"A class named %1 already exists";
inline constexpr char16_t AssignError[] = u"Cannot assign a %1 to a %2";

// Streams and files.
inline constexpr char16_t ReadError[] = u"Stream read error";
inline constexpr char16_t WriteError[] = u"Stream write error";
inline constexpr char16_t FCreateError[] = u"Cannot create file \"%1\". %2";
inline constexpr char16_t FOpenError[] = u"Cannot open file \"%1\". %2";
inline constexpr char16_t InvalidImage[] = u"Invalid stream format";
inline constexpr char16_t StreamTooLarge[] = u"Stream too large";
inline constexpr char16_t FWriteError[] = u"Cannot write file \"%1\". %2";
// Binary stream errors name the offset of the damaged item, as text errors name the line.
inline constexpr char16_t ByteInfo[] = u"%1 at byte %2";
inline constexpr char16_t DataAfterEnd[] = u"Data after the end of the stream";

// Reading and writing components.
inline constexpr char16_t UnknownProperty[] = u"Property %1 does not exist";
inline constexpr char16_t InvalidPropertyValue[] = u"Invalid property value";
inline constexpr char16_t InvalidPropertyType[] = u"Invalid property type: %1";
inline constexpr char16_t ReadOnlyProperty[] = u"Property %1 is read-only";
inline constexpr char16_t PropertyException[] = u"Error reading %1%2%3: %4";
inline constexpr char16_t UnresolvedReference[] = u"Unresolved reference to %1";
inline constexpr char16_t AncestorNotFound[] = u"Ancestor for '%1' not found";
inline constexpr char16_t MethodNotFound[] = u"Method %1 not found";
inline constexpr char16_t NestingTooDeep[] = u"Nesting too deep";
inline constexpr char16_t TooManyComponents[] = u"More than %1 components";
inline constexpr char16_t IdentTooLong[] = u"Identifier too long: %1";
inline constexpr char16_t LineInfo[] = u"%1 on line %2";

// Binary streams that the text form cannot hold: the text reader would read something else.
// %1 is the name in the text form's quoting, so control characters show as #<code>.
inline constexpr char16_t NameNotText[] = u"The name %1 cannot be written as text";
inline constexpr char16_t ValueNotText[] = u"The value cannot be written as text";

// The text form's parser.
inline constexpr char16_t IdentifierExpected[] = u"Identifier expected";
inline constexpr char16_t StringExpected[] = u"String expected";
inline constexpr char16_t NumberExpected[] = u"Number expected";
inline constexpr char16_t CharExpected[] = u"'%1' expected";
inline constexpr char16_t InvalidBinary[] = u"Invalid binary value";
inline constexpr char16_t InvalidString[] = u"Invalid string constant";
inline constexpr char16_t InvalidNumber[] = u"Invalid numeric value";
inline constexpr char16_t ObjectExpected[] = u"'object', 'inherited' or 'inline' expected";
inline constexpr char16_t TextAfterEnd[] = u"Text after final 'end'";

// Lists.
inline constexpr char16_t ListIndexError[] = u"List index out of bounds (%1)";
inline constexpr char16_t DuplicateString[] = u"String list does not allow duplicates";
inline constexpr char16_t SortedListError[] = u"Operation not allowed on sorted list";

} // namespace qzv::rtl_msg
