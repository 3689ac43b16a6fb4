// Component streaming speed: a form of 1,000 components with a dozen properties each, written
// and read in both forms.
#include <platform/rtl/Collection.h>
#include <platform/rtl/Component.h>
#include <platform/rtl/Filer.h>
#include <platform/rtl/Font.h>
#include <platform/rtl/ObjectText.h>
#include <platform/rtl/StringList.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace qzv::bench {

// Times a component tree's trip through the streaming layer. makeForm builds the tree in memory,
// binaryOf streams it with a TWriter, textOf converts those bytes to text, and the read benchmarks
// load stored bytes into an empty root. TBenchControl supplies what gets streamed: plain values,
// an enum, two owned objects and an event. The events carry a numeric handler id, so a writer or
// reader needs installHandlerNames before it streams the root, and the two overloads must agree on
// the name format.
class TBenchControl : public TComponent {
    Q_OBJECT
public:
    enum TBenchAlign { alNone, alTop, alClient };
    Q_ENUM(TBenchAlign)

private:
    // The Q_CLASSINFO default of a property repeats the start value of its field below (75, 25,
    // alNone, True, clBtnFace). Change the two together, or the declared default describes a state
    // that a new control is not in.
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_CLASSINFO("Width", "default 75")
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_CLASSINFO("Height", "default 25")
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TBenchAlign Align READ Align WRITE SetAlign)
    Q_CLASSINFO("Align", "default alNone")
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_CLASSINFO("Enabled", "default True")
    Q_PROPERTY(qint32 Color READ Color WRITE SetColor)
    Q_CLASSINFO("Color", "default clBtnFace; type TColor")
    Q_PROPERTY(qzv::TFont* Font READ Font WRITE SetFont)
    Q_PROPERTY(qzv::TStrings* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(qzv::TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

public:
    // The font and the list are made here and never replaced, so Font() and Lines() return a valid
    // pointer for the control's whole life.
    explicit TBenchControl(TComponent* AOwner)
        : TComponent(AOwner), FFont(std::make_unique<TFont>(this)), FLines(std::make_unique<TStringList>())
    {
    }
    int Left() const { return FLeft; }
    void SetLeft(int AValue) { FLeft = AValue; }
    int Top() const { return FTop; }
    void SetTop(int AValue) { FTop = AValue; }
    int Width() const { return FWidth; }
    void SetWidth(int AValue) { FWidth = AValue; }
    int Height() const { return FHeight; }
    void SetHeight(int AValue) { FHeight = AValue; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& AValue) { FCaption = AValue; }
    TBenchAlign Align() const { return FAlign; }
    void SetAlign(TBenchAlign AValue) { FAlign = AValue; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool AValue) { FEnabled = AValue; }
    qint32 Color() const { return FColor; }
    void SetColor(qint32 AValue) { FColor = AValue; }
    TFont* Font() const { return FFont.get(); }
    // Assign copies into the owned font instead of taking over the pointer; the caller keeps its
    // own object. SetLines works the same way.
    void SetFont(TFont* AValue) { FFont->Assign(AValue); }
    TStrings* Lines() const { return FLines.get(); }
    void SetLines(TStrings* AValue) { FLines->Assign(AValue); }
    TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& AValue) { FOnClick = AValue; }

private:
    int FLeft = 0, FTop = 0, FWidth = 75, FHeight = 25;
    QString FCaption;
    TBenchAlign FAlign = alNone;
    bool FEnabled = true;
    qint32 FColor = clBtnFace;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TStringList> FLines;
    TNotifyEvent FOnClick;
};

namespace {

constexpr int controlCount = 1000;

void installHandlerNames(TWriter& AWriter)
{
    // Id 7 is written as "Handler7". For a method that is not a handler id, AName stays as it came
    // in.
    AWriter.OnFindMethodName = [](TWriter&, const TMethod& AMethod, QString& AName) {
        if (AMethod.IsHandlerId())
            AName = u"Handler%1"_s.arg(AMethod.HandlerId());
    };
}

void installHandlerNames(TReader& AReader)
{
    AReader.OnFindMethod = [](TReader&, const QString& AName, TMethod& AMethod, bool& AError) {
        // Skips the seven letters of "Handler", so "Handler12" gives id 12. A tail that is not a
        // number gives 0 from toUInt, and no error is reported for it.
        AMethod = TMethod::FromHandlerId(quint16(AName.mid(7).toUInt()));
        AError = false;
    };
}

std::unique_ptr<TComponent> makeForm()
{
    // The benchmarks call makeForm before their loops, so the class is registered by the time a
    // reader meets its name in a stream.
    RegisterClasses<TBenchControl>();
    auto form = std::make_unique<TComponent>(nullptr);
    form->SetName(u"Form1"_s);
    for (int i = 0; i < controlCount; ++i) {
        // The form owns the control through the owner argument and deletes it with itself, hence
        // the plain new.
        auto* control = new TBenchControl(form.get());
        control->SetName(u"Control%1"_s.arg(i + 1));
        // Ten columns, 80 apart, in rows 30 apart: i = 23 lands at Left 8 + 3 * 80 = 248 and Top 8
        // + 2 * 30 = 68.
        control->SetLeft(8 + (i % 10) * 80);
        control->SetTop(8 + (i / 10) * 30);
        // Differs from the declared default of 75, while Height, Align and Enabled stay at theirs,
        // so the form mixes both kinds of property.
        control->SetWidth(72);
        control->SetCaption(u"Caption of control %1"_s.arg(i + 1));
        control->SetColor(i % 2 ? clWindow : clRed);
        control->Font()->SetStyle(TFont::fsBold);
        if (i % 5 == 0)
            control->Lines()->SetText(u"first line\nsecond line"_s);
        // Ids run from 1 to 50 and then repeat, so 20 controls share each handler and id 0 is not
        // used.
        control->SetOnClick(TNotifyEvent(TMethod::FromHandlerId(quint16(1 + i % 50))));
    }
    return form;
}

QByteArray binaryOf(TComponent* AForm)
{
    TMemoryStream stream;
    TWriter writer(stream);
    installHandlerNames(writer);
    writer.WriteRootComponent(AForm);
    return stream.Bytes();
}

QByteArray textOf(const QByteArray& ABinary)
{
    TMemoryStream input(ABinary);
    TMemoryStream output;
    ObjectBinaryToText(input, output);
    return output.Bytes();
}

void BM_WriteBinary(benchmark::State& AState)
{
    const auto form = makeForm();
    for (auto _ : AState)
        benchmark::DoNotOptimize(binaryOf(form.get()));
}
BENCHMARK(BM_WriteBinary)->Unit(benchmark::kMillisecond);

void BM_WriteText(benchmark::State& AState)
{
    const auto form = makeForm();
    // The binary form is written again in each pass, so the result covers writing plus conversion;
    // subtract BM_WriteBinary to get the conversion alone.
    for (auto _ : AState)
        benchmark::DoNotOptimize(textOf(binaryOf(form.get())));
}
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);

void BM_ReadBinary(benchmark::State& AState)
{
    // The temporary form lives until the end of this statement, long enough for binaryOf to finish
    // with the raw pointer.
    const QByteArray binary = binaryOf(makeForm().get());
    for (auto _ : AState) {
        // A fresh root for each pass keeps control names from meeting those of the pass before.
        // Destroying it with its controls is part of the measured time.
        TComponent form(nullptr);
        TMemoryStream stream(binary);
        TReader reader(stream);
        installHandlerNames(reader);
        reader.ReadRootComponent(&form);
    }
}
BENCHMARK(BM_ReadBinary)->Unit(benchmark::kMillisecond);

void BM_ReadText(benchmark::State& AState)
{
    const QByteArray text = textOf(binaryOf(makeForm().get()));
    AState.counters["text_bytes"] = double(text.size());
    for (auto _ : AState) {
        TComponent form(nullptr);
        TMemoryStream stream(text);
        // The reader is created inside this call, so the handler hook has to go in through the
        // callback.
        ReadComponentFromStream(stream, &form, [](TReader& AReader) { installHandlerNames(AReader); });
    }
}
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);

// Parses the text without building components; the gap to BM_ReadText is roughly the cost of
// creating and filling them.
void BM_TextToBinary(benchmark::State& AState)
{
    const QByteArray text = textOf(binaryOf(makeForm().get()));
    for (auto _ : AState) {
        TMemoryStream input(text);
        TMemoryStream output;
        ObjectTextToBinary(input, output);
    }
}
BENCHMARK(BM_TextToBinary)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qzv::bench

#include "Filer_bench.moc"
