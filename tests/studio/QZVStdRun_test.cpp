// Where a run's error happened: the script control's position suffix taken apart.
#include <studio/QZVStdRun.h>

#include <gtest/gtest.h>

using namespace qzv;
using namespace Qt::StringLiterals;

TEST(UnitScriptsRun, SplitsTheErrorPosition)
{
    const struct {
        QString text;
        bool found;
        QString message;
        int line; // 0-based
        int column;
        quintptr control;
        const char* why;
    } cases[] = {
        {u"Division by zero\r\nSource: $7F00AB [line: 5, pos: 9]"_s, true, u"Division by zero"_s, 4, 9,
         0x7F00AB, "the control's suffix, lines shown from 1"},
        {u"Undeclared identifier: 'x'\nSource: $1 [line: 1, pos: 3]"_s, true,
         u"Undeclared identifier: 'x'"_s, 0, 3, 1, "a bare line feed before the suffix"},
        {u"Raised [line: 3] by hand\r\nSource: $A [line: 12, pos: 1]"_s, true,
         u"Raised [line: 3] by hand"_s, 11, 1, 0xA, "brackets inside the message are the message's"},
        {u"Out of memory"_s, false, u"Out of memory"_s, -1, -1, 0, "no position: the message as it is"},
        {u"Source: $A [line: 2, pos: 1] in the middle\r\nmore"_s, false,
         u"Source: $A [line: 2, pos: 1] in the middle\r\nmore"_s, -1, -1, 0,
         "only a suffix at the end is a position"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.why);
        QString message;
        // Starting at 99, a value no row expects, shows that the split writes line and column
        // itself, including the -1 for a text without a position.
        int line = 99;
        int column = 99;
        quintptr control = 0;
        EXPECT_EQ(UnitScriptsRun::SplitErrorPosition(row.text, message, line, column, &control), row.found);
        // Checked for rows without a position too: the message must then be the whole text, so a
        // caller can show it whatever the result was.
        EXPECT_EQ(message, row.message);
        EXPECT_EQ(line, row.line);
        EXPECT_EQ(column, row.column);
        EXPECT_EQ(control, row.control);
    }
}
