// Shared by the fuzz targets: the Qt application object, text from fuzz bytes, and the check
// that turns a broken invariant into a crash the fuzzer records.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace qzv::fuzz {

// A core application, made once: some readers ask Qt for paths or settings. Nothing here
// needs the GUI.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "qzv-fuzz";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

inline QByteArray Bytes(const std::uint8_t* AData, std::size_t ASize)
{
    return QByteArray(reinterpret_cast<const char*>(AData), qsizetype(ASize));
}

// A broken invariant: the message goes to stderr, abort() makes libFuzzer keep the input.
[[noreturn]] inline void Fail(const char* AWhat, const QString& ADetail = {})
{
    std::fprintf(stderr, "fuzz invariant broken: %s\n%s\n", AWhat, qPrintable(ADetail.left(2000)));
    std::fflush(stderr);
    std::abort();
}

// QZV_FUZZ_NO_ROUNDTRIP set: the round-trip checks are skipped, so that a run goes on past a
// known round-trip fault looking for crashes, hangs and sanitizer reports.
inline bool CheckRoundTrips()
{
    static const bool check = qEnvironmentVariableIsEmpty("QZV_FUZZ_NO_ROUNDTRIP");
    return check;
}

inline void Check(bool ACondition, const char* AWhat, const QString& ADetail = {})
{
    if (!ACondition)
        Fail(AWhat, ADetail);
}

} // namespace qzv::fuzz
