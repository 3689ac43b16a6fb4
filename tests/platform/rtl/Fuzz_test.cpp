// Mutated streams fed to both readers and to the component reader: errors, never crashes.
#include "TestComponents.h"

#include <platform/rtl/ObjectText.h>

#include <gtest/gtest.h>

#include <iostream>
#include <random>

using namespace Qt::StringLiterals;

namespace qzv::test {

// Damages valid component streams at random and checks that the readers answer with an Exception
// at worst. The test saves the sample form once as binary and once as text; mutate damages a copy
// of one of these seeds, and feed passes it through two converters and the component reader in
// turn. Handler names are installed on the writer and on the component reader before use, as the
// sample form has event properties.
std::unique_ptr<TTestForm> makeSampleForm();
void installHandlerNames(TWriter& AWriter);
void installHandlerNames(TReader& AReader);

namespace {

QByteArray mutate(QByteArray ABytes, std::mt19937& ARandom)
{
    std::uniform_int_distribution<int> kinds(0, 5);
    const int edits = 1 + int(ARandom() % 4);
    // An edit can empty the array, as truncating at 0 does, and the next modulo by its size would
    // then divide by zero, so emptiness is tested before each edit.
    for (int e = 0; e < edits && !ABytes.isEmpty(); ++e) {
        const qsizetype at = qsizetype(ARandom() % quint32(ABytes.size()));
        switch (kinds(ARandom)) {
        case 0: ABytes[at] = char(ARandom()); break;                       // any byte
        case 1: ABytes[at] = char(ABytes[at] ^ (1 << (ARandom() % 8))); break;  // one bit
        case 2: ABytes.remove(at, 1 + qsizetype(ARandom() % 8)); break;
        case 3: ABytes.insert(at, QByteArray(1 + int(ARandom() % 4), char(ARandom()))); break;
        case 4: ABytes.truncate(at); break;
        case 5: {                                                          // a copied run
            const qsizetype from = qsizetype(ARandom() % quint32(ABytes.size()));
            ABytes.insert(at, ABytes.mid(from, 1 + qsizetype(ARandom() % 16)));
            break;
        }
        }
    }
    return ABytes;
}

// Each reader either succeeds or raises one of our exceptions; anything else fails the test.
void feed(const QByteArray& AInput, bool AHandleErrors)
{
    try {
        TMemoryStream input(AInput);
        TMemoryStream output;
        ObjectBinaryToText(input, output);
    } catch (const Exception&) {
    }
    try {
        TMemoryStream input(AInput);
        TMemoryStream output;
        ObjectTextToBinary(input, output);
    } catch (const Exception&) {
    }
    TTestForm form(nullptr);
    try {
        TMemoryStream input(AInput);
        ReadComponentFromStream(input, &form, [AHandleErrors](TReader& AReader) {
            installHandlerNames(AReader);
            if (AHandleErrors)
                AReader.OnError = [](TReader&, const QString&, bool& AHandled) { AHandled = true; };
        });
    } catch (const Exception&) {
        // A load that raises must leave no child components on the form, which is declared outside
        // the try so that it can still be examined here.
        EXPECT_EQ(form.ComponentCount(), 0);
    }
}

TEST(FuzzTest, MutatedStreamsNeverCrashTheReaders)
{
    RegisterTestClasses();
    const auto form = makeSampleForm();
    TMemoryStream binary;
    TWriter writer(binary);
    installHandlerNames(writer);
    writer.WriteRootComponent(form.get());
    TMemoryStream text;
    binary.SetPosition(0);
    ObjectBinaryToText(binary, text);
    const QByteArray seeds[] = {binary.Bytes(), text.Bytes()};

    constexpr int mutationsPerSeed = 6000;
    std::mt19937 random(20261215);
    int inputs = 0;
    for (const QByteArray& seed : seeds)
        for (int i = 0; i < mutationsPerSeed; ++i) {
            // Mutation starts from the untouched seed each time, so damage does not pile up. Even
            // rounds mark reader errors as handled, odd rounds let them raise.
            feed(mutate(seed, random), i % 2 == 0);
            ++inputs;
        }
    std::cout << "[ fuzz     ] " << inputs << " mutated inputs, each fed to ObjectBinaryToText, "
              << "ObjectTextToBinary and the component reader\n";
    RecordProperty("inputs", inputs);
}

} // namespace
} // namespace qzv::test
