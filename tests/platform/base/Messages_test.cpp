// Message tables: ids name fixed texts, and placeholders are filled in one pass.
#include <platform/base/Messages.h>

#include <tests/support/TestSupport.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace qzv::test {
namespace {

// Builds a small message table from a macro list, where each row pairs an id with its UTF-16 text,
// and checks what message() makes of it. The calls run while the case array is being built, so the
// loop afterwards just compares finished strings. Placeholders pick arguments by number: %1 is the
// first argument after the id, %2 the second.
#define QZV_TEST_MESSAGES(X)                                                                       \
    X(Plain, u"Stream read error")                                                                 \
    X(One, u"Class %1 not found")                                                                  \
    X(Two, u"%1 at byte %2")                                                                       \
    X(Repeated, u"%1 or %1")                                                                       \
    X(Quoted, u"''%1'' is not valid")

// Turns the list into the TestMessage ids that message() and messageText() take below.
QZV_DECLARE_MESSAGES(TestMessage, QZV_TEST_MESSAGES)

TEST(Messages, TextsFollowTheTableAndArgumentsFillInOnePass)
{
    const struct {
        QString actual;
        QString expected;
        const char* why;
    } cases[] = {
        {message(TestMessage::Plain), u"Stream read error"_s, "no placeholder"},
        {message(TestMessage::One, u"TFoo"_s), u"Class TFoo not found"_s, "one text argument"},
        {message(TestMessage::Two, u"Bad"_s, qint64(12)), u"Bad at byte 12"_s, "an integer"},
        {message(TestMessage::Two, u"x"_s, -3), u"x at byte -3"_s, "a negative integer"},
        {message(TestMessage::Repeated, u"a"_s), u"a or a"_s, "every occurrence"},
        {message(TestMessage::Quoted, u"1x"_s), u"''1x'' is not valid"_s, "quotes stay"},
        // Chained QString::arg filled the %2 of the first argument with the second one.
        {message(TestMessage::Two, u"Property %2 of %1"_s, 7), u"Property %2 of %1 at byte 7"_s,
         "an argument holding placeholders is copied as it is"},
        {message(TestMessage::Two, u"only"_s), u"only at byte %2"_s,
         "a placeholder without an argument stays"},
        {message(TestMessage::One, u"100%"_s), u"Class 100% not found"_s, "a lone percent sign"},
    };
    for (const auto& c : cases) {
        // All rows share one EXPECT line, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.actual, c.expected);
    }
    // messageText gives the raw text with both placeholders still in it. Called without a length,
    // fromUtf16 reads up to the terminating zero.
    EXPECT_EQ(QString::fromUtf16(messageText(TestMessage::Two)), u"%1 at byte %2"_s);
}

} // namespace
} // namespace qzv::test
