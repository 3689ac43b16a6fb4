// What the debugger view tests share: an application for the widgets, a Pascal script with
// nested calls under a synchronous debugger with a source, and a hook run at each break.
#pragma once

#include <scripting/QZVSctScripter.h>
#include <scripting/QZVSctScripterDebug.h>
#include <scripting/view/QZVIdeDebugSource.h>

#include <QApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& AValue, std::ostream* AOut)
{
    *AOut << '"' << AValue.toStdString() << '"';
}
inline void PrintTo(const QStringList& AValue, std::ostream* AOut)
{
    *AOut << '{';
    for (const QString& item : AValue)
        *AOut << " \"" << item.toStdString() << "\"";
    *AOut << " }";
}

namespace qzv::test {

inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "qzv_scripting_view_test";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

// Lines are 0-based as the debugger counts them.
inline const QStringList kNested = {
    QStringLiteral("var Total, Big;"),                     // 0
    QStringLiteral("function Spin(n);"),                   // 1
    QStringLiteral("begin"),                               // 2
    QStringLiteral("  while n > 0 do n := n + 1;"),        // 3
    QStringLiteral("  Result := n;"),                      // 4
    QStringLiteral("end;"),                                // 5
    QStringLiteral("procedure Inner(N);"),                 // 6
    QStringLiteral("var K, Pair;"),                        // 7
    QStringLiteral("begin"),                               // 8
    QStringLiteral("  K := N * 2;"),                       // 9
    QStringLiteral("  Pair := array[0..1];"),              // 10
    QStringLiteral("  Pair[0] := K; Pair[1] := 'two';"),   // 11
    QStringLiteral("  Total := Total + K;"),               // 12
    QStringLiteral("end;"),                                // 13
    QStringLiteral("procedure Outer(A);"),                 // 14
    QStringLiteral("var B;"),                              // 15
    QStringLiteral("begin"),                               // 16
    QStringLiteral("  B := A + 1;"),                       // 17
    QStringLiteral("  Inner(B);"),                         // 18
    QStringLiteral("end;"),                                // 19
    QStringLiteral("begin"),                               // 20
    QStringLiteral("  Total := 0;"),                       // 21
    QStringLiteral("  Big := array[0..99999];"),           // 22
    QStringLiteral("  Outer(5);"),                         // 23
    QStringLiteral("  Outer(7);"),                         // 24
    QStringLiteral("end;"),                                // 25
};

// One Pascal script control on a synchronous debugger, with a debugger source. At each break
// AtBreak runs (the views are looked at there), then the break resumes with the next of
// Resumes (then continue).
struct DebugViewFixture : ::testing::Test {
    TQZVScriptDebugger Debugger;
    TQZVScriptControl Script;
    TQZVDebuggerSource Source;
    std::vector<TQZVBreakResumeKind> Resumes;
    std::function<void(int ALine)> AtBreak;
    int BreakCount = 0;

    DebugViewFixture()
    {
        ensureApplication();
        Debugger.SetIsSynchBreaks(true);
        Script.SetLanguage(TQZVScriptLanguage::slPascal);
        Script.SetDebugger(&Debugger);
        Script.SetDebugName(QStringLiteral("Unit1"));
        Script.Source()->SetText(kNested.join(u'\n'));
        Source.SetDebugger(&Debugger);
        Debugger.OnBreak = [this](TQZVScriptDebugger& ADebugger, TQZVScriptControl&, int ALine) {
            ++BreakCount;
            if (AtBreak)
                AtBreak(ALine);
            TQZVBreakResumeKind kind = TQZVBreakResumeKind::rkContinue;
            if (!Resumes.empty()) {
                kind = Resumes.front();
                Resumes.erase(Resumes.begin());
            }
            ADebugger.ResumeFromBreak(kind);
        };
    }
    ~DebugViewFixture() override { Script.Close(false, true); }

    void Load(const QStringList& ALines) { Script.Source()->SetText(ALines.join(u'\n')); }
    TQZVBreakpoint* Break(int ALine) { return Debugger.SetBreakpoint(Script.DebugModule(), ALine); }
    void Run() { Script.Open(false); }
};

} // namespace qzv::test
