// The module text and its line index: conversions between positions and lines.
#include "QZVSctVM.h"

namespace qzv {

namespace {

// Length of the line break starting at AIndex (CR LF counts as one break), 0 when none.
int breakLength(const QString& AText, int AIndex)
{
    const QChar c = AText[AIndex];
    if (c == u'\n')
        return 1;
    if (c == u'\r')
        return AIndex + 1 < AText.size() && AText[AIndex + 1] == u'\n' ? 2 : 1;
    return 0;
}

} // namespace

void TQZVVMSource::SetText(QString AText)
{
    FText = std::move(AText);
    FIndex.clear();
    FIndex.reserve(std::size_t(FText.size() / kCheckpointStep + 1));
    int line = 0;
    int column = 1;
    for (int i = 0; i < FText.size();) {
        const int length = breakLength(FText, i);
        // Both characters of a CR LF pair lie on the line they end.
        for (int k = 0; k < std::max(length, 1); ++k, ++i) {
            if (i % kCheckpointStep == 0)
                FIndex.push_back({line, column});
            ++column;
        }
        if (length) {
            ++line;
            column = 1;
        }
    }
}

void TQZVVMSource::Clear()
{
    FText.clear();
    FIndex.clear();
}

void TQZVVMSource::PosToLine(int ASrcPos, int& ALine, int& ALinePos) const
{
    // Just past the end is where errors about a missing end of the text sit: the last line,
    // one column past its last character (a final break opens no line of its own).
    if (ASrcPos == FText.size() + 1) {
        const int size = int(FText.size());
        int breakAt = size;
        if (FText.endsWith(u'\n') || FText.endsWith(u'\r'))
            breakAt = size > 1 && FText.endsWith(u'\n') && FText[size - 2] == u'\r' ? size - 2
                                                                                : size - 1;
        if (breakAt < size) {
            PosToLine(breakAt + 1, ALine, ALinePos);
        } else if (size == 0) {
            ALine = 0;
            ALinePos = 1;
        } else {
            PosToLine(size, ALine, ALinePos);
            ++ALinePos;
        }
        return;
    }
    if (ASrcPos < 1 || ASrcPos > FText.size()) {
        ALine = -1;
        ALinePos = -1;
        return;
    }
    const int target = ASrcPos - 1;
    int i = (target / kCheckpointStep) * kCheckpointStep;
    const TQZVVMSourceItem& start = FIndex[std::size_t(i / kCheckpointStep)];
    int line = start.Line;
    int column = start.Pos;
    // A checkpoint may stand on the LF of a CR LF pair; the walk treats it as a plain character
    // of that line, which it is.
    if (i > 0 && FText[i] == u'\n' && FText[i - 1] == u'\r' && i < target) {
        ++i;
        ++line;
        column = 1;
    }
    while (i < target) {
        const int length = breakLength(FText, i);
        if (length == 0) {
            ++i;
            ++column;
        } else if (i + length > target) {
            // target is the LF of this CR LF pair
            column += target - i;
            i = target;
        } else {
            i += length;
            ++line;
            column = 1;
        }
    }
    ALine = line;
    ALinePos = column;
}

int TQZVVMSource::PosToLine(int ASrcPos) const
{
    int line = 0;
    int column = 0;
    PosToLine(ASrcPos, line, column);
    return line;
}

void TQZVVMSource::LineToPos(int ALine, int& ASrcPos, int& ALength) const
{
    ASrcPos = -1;
    ALength = 0;
    if (FText.isEmpty() || ALine < 0)
        return;
    // Start at the last checkpoint on a line below ALine.
    std::size_t k = 0;
    for (std::size_t lo = 0, hi = FIndex.size(); lo < hi;) {
        const std::size_t mid = (lo + hi) / 2;
        if (FIndex[mid].Line < ALine) {
            k = mid;
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    int i = int(k) * kCheckpointStep;
    int line = FIndex[k].Line;
    if (line < ALine) {
        // Back to the start of the checkpoint's line is not needed: walk to the next break.
        if (i > 0 && FText[i] == u'\n' && FText[i - 1] == u'\r') {
            ++i;
            ++line;
        }
    } else {
        i = 0;
        line = 0;
    }
    while (line < ALine && i < FText.size()) {
        const int length = breakLength(FText, i);
        if (length) {
            i += length;
            ++line;
        } else {
            ++i;
        }
    }
    if (line != ALine || i >= FText.size())
        return; // no such line, or the empty line after a final break
    int end = i;
    while (end < FText.size() && breakLength(FText, end) == 0)
        ++end;
    ASrcPos = i + 1;
    ALength = end - i;
}

} // namespace qzv
