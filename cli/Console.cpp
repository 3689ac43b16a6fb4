// Standard output and error of the command-line programs, with every write checked.
#include "Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace qzv {

namespace {

// Keeps one lasting state for each standard stream, so that a failure sticks: write and flush look
// at the state first and give up once it is set. The errno of the first failure is kept and later
// ones do not replace it; outputError turns it into text. Output is buffered, so a write that
// seemed to succeed may fail only when flushed, which is why finishConsole has to come last and
// can still change the exit status.
struct StreamState {
    bool Failed = false;
    int Error = 0; // errno of the first failure
};

StreamState outputState;
StreamState errorState;

bool fail(StreamState& AState)
{
    if (!AState.Failed) {
        AState.Failed = true;
        // Some failures (a short write without an errno) leave errno 0: still an I/O error.
        AState.Error = errno != 0 ? errno : EIO;
    }
    return false;
}

bool write(std::FILE* AStream, StreamState& AState, std::string_view AText)
{
    if (AState.Failed)
        return false;
    // A successful call need not clear errno, so without this a stale value from elsewhere could
    // be kept as the reason.
    errno = 0;
    if (!AText.empty() && std::fwrite(AText.data(), 1, AText.size(), AStream) != AText.size())
        return fail(AState);
    return true;
}

bool flush(std::FILE* AStream, StreamState& AState)
{
    if (AState.Failed)
        return false;
    errno = 0;
    // ferror also catches an earlier failure on the stream that did not pass through write.
    if (std::fflush(AStream) != 0 || std::ferror(AStream))
        return fail(AState);
    return true;
}

} // namespace

bool writeOutput(std::string_view AText)
{
    return write(stdout, outputState, AText);
}

bool writeOutput(const QString& AText)
{
    const QByteArray bytes = AText.toUtf8();
    return writeOutput(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

bool flushOutput()
{
    return flush(stdout, outputState);
}

bool outputFailed()
{
    return outputState.Failed;
}

QString outputError()
{
    return outputState.Failed ? QString::fromLocal8Bit(std::strerror(outputState.Error))
                              : QString();
}

void writeErrorLine(const QString& ALine)
{
    flushOutput();
    const QByteArray bytes = ALine.toUtf8() + '\n';
    if (write(stderr, errorState, std::string_view(bytes.constData(), std::size_t(bytes.size()))))
        flush(stderr, errorState);
}

bool errorStreamFailed()
{
    return errorState.Failed;
}

int finishConsole(int AStatus, const QString& AProgram)
{
    flushOutput();
    if (AStatus == 0 && outputFailed()) {
        writeErrorLine(
            u"%1: error: cannot write to standard output: %2"_s.arg(AProgram, outputError()));
        AStatus = 1;
    }
    // Text that other code left on stderr is flushed here too, so its failure still counts in the
    // test below.
    flush(stderr, errorState);
    if (AStatus == 0 && errorStreamFailed())
        AStatus = 1;
    return AStatus;
}

} // namespace qzv
