// The edit view against QPlainTextEdit with a QSyntaxHighlighter doing the same Pascal
// highlighting (what a Qt developer would pick instead), on one generated 100,000-line unit:
// open to first paint, a keystroke in the middle to the repaint done, paging through the whole
// file, and typing '{' on the first line (a comment to the end of the file) and deleting it.
// Every paint is a real paint of the viewport into an image on the offscreen platform.
#include <editor/QZVSedDocument.h>
#include <editor/QZVSedParser.h>
#include <editor/view/QZVSedView.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTest>
#include <QTextBlock>

#include <benchmark/benchmark.h>

#include "../PascalUnit.h"

#include <malloc.h>

using namespace qzv;
using namespace Qt::StringLiterals;

namespace {

void ensureApp()
{
    static int argc = 1;
    static char name[] = "qzv_editor_view_bench";
    static char* argv[] = {name, nullptr};
    if (!qApp) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
    }
}

const QString& pascalUnit()
{
    // Comments in (* *), so that a '{' typed on the first line opens a comment that runs to the
    // end of the file.
    static const QString text = bench::pascalUnit(100000).replace(u"{ Routine"_s, u"(* Routine"_s).replace(u"reports them }"_s, u"reports them *)"_s);
    return text;
}

// Pascal highlighting for QPlainTextEdit: the shipped scheme's tokens and colours, with block
// states for comments that run over lines.
class PascalHighlighter : public QSyntaxHighlighter {
public:
    explicit PascalHighlighter(QTextDocument* ADoc) : QSyntaxHighlighter(ADoc)
    {
        for (const char* w : {"and", "array", "begin", "case", "const", "div", "do", "downto", "else", "end", "except",
                              "finally", "for", "function", "if", "in", "is", "mod", "nil", "not", "of", "on", "or",
                              "out", "procedure", "raise", "repeat", "shl", "shr", "then", "to", "try", "until",
                              "uses", "var", "while", "xor"})
            m_keywords.insert(QString::fromLatin1(w));
        m_keyword.setForeground(QColor(0x00007F));
        m_keyword.setFontWeight(QFont::Bold);
        m_comment.setForeground(QColor(0x007F00));
        m_comment.setFontItalic(true);
        m_string.setForeground(QColor(0xA31515));
        m_number.setForeground(QColor(0x0B6E4F));
        m_symbol.setForeground(QColor(0x3F3F7F));
    }

protected:
    void highlightBlock(const QString& AText) override
    {
        enum { Code = 0, Brace = 1, Paren = 2 };
        int state = previousBlockState() < 0 ? Code : previousBlockState();
        const int n = int(AText.size());
        int i = 0;
        auto closeComment = [&](int AFrom) {
            const int end = state == Brace ? AText.indexOf(u'}', AFrom) : AText.indexOf(u"*)"_s, AFrom);
            if (end < 0) {
                setFormat(AFrom, n - AFrom, m_comment);
                return n;
            }
            const int stop = end + (state == Brace ? 1 : 2);
            setFormat(AFrom, stop - AFrom, m_comment);
            state = Code;
            return stop;
        };
        if (state != Code)
            i = closeComment(0);
        while (i < n) {
            const QChar c = AText[i];
            if (c == u'{') {
                state = Brace;
                i = closeComment(i);
            } else if (c == u'(' && i + 1 < n && AText[i + 1] == u'*') {
                state = Paren;
                i = closeComment(i);
            } else if (c == u'/' && i + 1 < n && AText[i + 1] == u'/') {
                setFormat(i, n - i, m_comment);
                i = n;
            } else if (c == u'\'' || c == u'#') {
                int j = i;
                while (j < n && (AText[j] == u'\'' || AText[j] == u'#')) {
                    if (AText[j] == u'#') {
                        ++j;
                        while (j < n && (AText[j].isLetterOrNumber() || AText[j] == u'$'))
                            ++j;
                    } else {
                        ++j;
                        while (j < n && !(AText[j] == u'\'' && (j + 1 >= n || AText[j + 1] != u'\'')))
                            j += AText[j] == u'\'' ? 2 : 1;
                        j = qMin(n, j + 1);
                    }
                }
                setFormat(i, j - i, m_string);
                i = j;
            } else if (c.isDigit() || (c == u'$' && i + 1 < n && AText[i + 1].isLetterOrNumber())) {
                int j = i + 1;
                while (j < n && (AText[j].isLetterOrNumber() || AText[j] == u'.'))
                    ++j;
                setFormat(i, j - i, m_number);
                i = j;
            } else if (c.isLetter() || c == u'_') {
                int j = i + 1;
                while (j < n && (AText[j].isLetterOrNumber() || AText[j] == u'_'))
                    ++j;
                if (m_keywords.contains(AText.mid(i, j - i).toLower()))
                    setFormat(i, j - i, m_keyword);
                i = j;
            } else {
                if (!c.isSpace())
                    setFormat(i, 1, m_symbol);
                ++i;
            }
        }
        setCurrentBlockState(state);
    }

private:
    QSet<QString> m_keywords;
    QTextCharFormat m_keyword, m_comment, m_string, m_number, m_symbol;
};

// Made first in each side's state, so that the application exists before any widget.
struct AppInit {
    AppInit() { ensureApp(); }
};

struct EditView {
    EditView()
    {
        parser.SetSchemesDir(QStringLiteral(QZV_DATA_DIR) + u"/schemes"_s);
        parser.LoadSchemeDoc(u"Pascal"_s, u"Default"_s);
        view.resize(900, 700);
        view.show();
    }
    void Open()
    {
        doc.SetParser(nullptr);
        doc.SetText(pascalUnit());
        doc.SetParser(&parser);
        view.SetDocument(&doc);
    }
    void Paint() { view.viewport()->render(&image); }
    QImage image{900, 700, QImage::Format_ARGB32_Premultiplied};
    ~EditView() { doc.SetParser(nullptr); }
    AppInit app;
    TQZVEditDocument doc;
    TQZVEditParser parser;
    TQZVEditView view;
};

struct PlainEdit {
    PlainEdit()
    {
        edit.resize(900, 700);
        edit.show();
    }
    void Open()
    {
        edit.setPlainText(QString());
        highlighter.setDocument(nullptr);
        highlighter.setDocument(edit.document());
        edit.setPlainText(pascalUnit());
    }
    void Paint() { edit.viewport()->render(&image); }
    QImage image{900, 700, QImage::Format_ARGB32_Premultiplied};
    AppInit app;
    QPlainTextEdit edit;
    PascalHighlighter highlighter{nullptr};
};

template <class T>
void openToFirstPaint(benchmark::State& state)
{
    T t;
    pascalUnit(); // made once, outside the timing
    for (auto _ : state) {
        t.Open();
        t.Paint();
    }
}

template <class T>
void moveTo(T& t, int ALine, int ACol = 10);
template <>
void moveTo(EditView& t, int ALine, int ACol)
{
    t.view.GoToLine(ALine);
    t.view.SetCaret({ALine, ACol});
}
template <>
void moveTo(PlainEdit& t, int ALine, int ACol)
{
    QTextCursor cursor(t.edit.document()->findBlockByNumber(ALine));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, ACol);
    t.edit.setTextCursor(cursor);
    t.edit.centerCursor();
}
template <class T>
QWidget* keyTarget(T& t);
template <>
QWidget* keyTarget(EditView& t) { return &t.view; }
template <>
QWidget* keyTarget(PlainEdit& t) { return &t.edit; }

// A key typed on line 50,000, then the paint; the next iteration deletes it again.
template <class T>
void keystrokeMidFile(benchmark::State& state)
{
    T t;
    t.Open();
    t.Paint();
    moveTo(t, 50000);
    t.Paint();
    bool type = true;
    for (auto _ : state) {
        if (type)
            QTest::keyClick(keyTarget(t), Qt::Key_X);
        else
            QTest::keyClick(keyTarget(t), Qt::Key_Backspace);
        type = !type;
        t.Paint();
    }
}

// Page Down from the top to the end of the file, painting every page.
template <class T>
void pageThroughFile(benchmark::State& state)
{
    T t;
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        t.Open();
        moveTo(t, 0);
        t.Paint();
        state.ResumeTiming();
        pages = 0;
        QScrollBar* bar = std::is_same_v<T, EditView> ? static_cast<QAbstractScrollArea*>(keyTarget(t))->verticalScrollBar()
                                                       : static_cast<QAbstractScrollArea*>(keyTarget(t))->verticalScrollBar();
        for (int last = -1; bar->value() != last; ++pages) {
            last = bar->value();
            QTest::keyClick(keyTarget(t), Qt::Key_PageDown);
            t.Paint();
        }
    }
    state.counters["pages"] = pages;
}

// '{' typed at the start of line 1 makes the rest of the file a comment; Backspace undoes it.
template <class T>
void braceOnFirstLine(benchmark::State& state)
{
    T t;
    t.Open();
    moveTo(t, 0, 0);
    t.Paint();
    bool type = true;
    for (auto _ : state) {
        if (type)
            QTest::keyClick(keyTarget(t), '{');
        else
            QTest::keyClick(keyTarget(t), Qt::Key_Backspace);
        type = !type;
        t.Paint();
        // Background highlighting runs between keys as it would in the event loop.
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// Bytes the allocator has handed out and not got back.
long heapKb() { return long(mallinfo2().uordblks / 1024); }

// Memory of the open and fully highlighted file beside the document's own text and lines.
void memory(benchmark::State& state)
{
    ensureApp();
    for (auto _ : state) {
        const long before = heapKb();
        auto* t = new EditView;
        t->Open();
        const long withDoc = heapKb();
        t->parser.EnsureLineParsed(t->doc.GetLinesCount() - 1);
        const long withParser = heapKb();
        t->view.GoToLine(99990);
        t->Paint();
        t->view.GoToLine(50000);
        t->Paint();
        t->Paint();
        state.counters["doc_kb"] = double(t->doc.MemoryUsed()) / 1024;
        state.counters["doc_heap_kb"] = double(withDoc - before);
        state.counters["parser_heap_kb"] = double(withParser - withDoc);
        state.counters["view_heap_kb"] = double(heapKb() - withParser);
        delete t;
        const long before2 = heapKb();
        auto* p = new PlainEdit;
        p->Open();
        p->Paint();
        state.counters["plaintextedit_heap_kb"] = double(heapKb() - before2);
        delete p;
    }
}

} // namespace

BENCHMARK(openToFirstPaint<EditView>)->Name("OpenToFirstPaint/EditView")->Unit(benchmark::kMillisecond);
BENCHMARK(openToFirstPaint<PlainEdit>)->Name("OpenToFirstPaint/PlainTextEdit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(keystrokeMidFile<EditView>)->Name("KeystrokeMidFile/EditView")->Unit(benchmark::kMicrosecond);
BENCHMARK(keystrokeMidFile<PlainEdit>)->Name("KeystrokeMidFile/PlainTextEdit")->Unit(benchmark::kMicrosecond);
BENCHMARK(pageThroughFile<EditView>)->Name("PageThroughFile/EditView")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(pageThroughFile<PlainEdit>)->Name("PageThroughFile/PlainTextEdit")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(braceOnFirstLine<EditView>)->Name("BraceOnFirstLine/EditView")->Unit(benchmark::kMicrosecond)->Iterations(40);
BENCHMARK(braceOnFirstLine<PlainEdit>)->Name("BraceOnFirstLine/PlainTextEdit")->Unit(benchmark::kMicrosecond)->Iterations(4);
BENCHMARK(memory)->Name("Memory")->Iterations(1);
