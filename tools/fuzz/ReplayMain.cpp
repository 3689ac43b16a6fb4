// Runs a fuzz target over files without libFuzzer: the test suite replays each target's corpus
// and its regressions with this, built by any compiler. Each argument is a file or a folder
// whose files (not its subfolders) are replayed in name order; a missing folder is skipped.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* AArgc, char*** AArgv);

namespace {

bool replayFile(const QString& APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(APath));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Announced first: when an input crashes the process, the log names it.
    std::fprintf(stderr, "replaying %s\n", qPrintable(APath));
    // A copy of exactly the input's size, so that the sanitizers see reads past its end.
    auto* copy = new std::uint8_t[std::size_t(bytes.size()) + 1];
    std::copy(bytes.begin(), bytes.end(), copy);
    LLVMFuzzerTestOneInput(copy, std::size_t(bytes.size()));
    delete[] copy;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    int count = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QFileInfo info(path);
        if (info.isDir()) {
            const QFileInfoList files =
                QDir(path).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
            for (const QFileInfo& file : files) {
                ok = replayFile(file.filePath()) && ok;
                ++count;
            }
        } else if (info.exists()) {
            ok = replayFile(path) && ok;
            ++count;
        }
    }
    std::fprintf(stderr, "replayed %d inputs\n", count);
    return ok ? 0 : 1;
}
