// Reading the files the command-line programs are given: whole regular files of bounded size.
#pragma once

#include <QByteArray>
#include <QString>

namespace qzv {

// The largest file the runner reads, in bytes. Whatever it reads is held several times over
// while it works (the UTF-16 text, its lines, the syntax tree or the component stream), and
// nothing written by hand or generated for a form comes near it: the largest shipped samples
// and benchmark inputs are a few megabytes. Without a limit a device or an endless file would
// be read until memory runs out.
inline constexpr qint64 kMaxInputFileSize = qint64(64) << 20;

// Reads the whole of AFileName into ABytes. Only regular files are read (a folder, a device or
// a pipe is refused before anything is read from it, so a FIFO without a writer cannot block),
// and none larger than kMaxInputFileSize. Returns why the file was not read, without the file's
// name, or an empty string when ABytes holds it all.
[[nodiscard]] QString readInputFile(const QString& AFileName, QByteArray& ABytes);

} // namespace qzv
