// What the text editor costs with a long text (about 200 KB of RTF): opening it, and one
// keystroke typed at its end, laid out and painted, which must stay inside a frame (16 ms).

#include "editors/text/TZTRichEdit.h"
#include "editors/text/TfrmTextEditor.h"
#include "platform/richtext/RtfWriter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>

using namespace albumen;

namespace {

// Paragraphs of mixed fonts, sizes and styles until the RTF passes 200 KB.
const QByteArray& longRtf()
{
    static const QByteArray rtf = [] {
        QTextDocument document;
        QTextCursor cursor(&document);
        const char* faces[] = {"DejaVu Sans", "Liberation Serif", "Liberation Sans"};
        int i = 0;
        QByteArray out;
        while (out.size() < 200 * 1024) {
            for (int k = 0; k < 50; ++k, ++i) {
                QTextCharFormat format;
                format.setFontFamilies({QString::fromLatin1(faces[i % 3])});
                format.setFontPointSize(10 + i % 14);
                format.setFontWeight(i % 4 == 0 ? QFont::Bold : QFont::Normal);
                format.setFontItalic(i % 5 == 0);
                cursor.insertText(QStringLiteral("Summer evenings by the lake, the light on the "
                                                 "water and the voices of our friends %1. ")
                                      .arg(i),
                    format);
                if (i % 6 == 5)
                    cursor.insertBlock();
            }
            out = RtfWriter::write(document);
        }
        return out;
    }();
    return rtf;
}

TfrmTextEditor::TInitData data()
{
    TfrmTextEditor::TInitData d;
    d.text = QString::fromLatin1(longRtf());
    d.kind = QStringLiteral("rtf");
    d.width = 120;
    return d;
}

void OpenLongText(benchmark::State& state)
{
    for (auto _ : state) {
        TfrmTextEditor form;
        form.InitDialog(data());
        form.resize(1000, 700);
        form.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(form.Editor()->document()->pageCount());
    }
    state.counters["rtf_kb"] = double(longRtf().size()) / 1024;
}

void KeystrokeAtTheEnd(benchmark::State& state)
{
    TfrmTextEditor form;
    form.InitDialog(data());
    form.resize(1000, 700);
    form.show();
    QApplication::processEvents();
    TZTRichEdit* editor = form.Editor();
    editor->moveCursor(QTextCursor::End);
    editor->ensureCursorVisible();
    QApplication::processEvents();
    // the window paints the editor through its zooming view
    auto* view = form.findChild<QGraphicsView*>(QStringLiteral("EditorView"));
    QImage target(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    for (auto _ : state) {
        const QString key = ++n % 20 == 0 ? QStringLiteral(" ") : QStringLiteral("x");
        QKeyEvent press(
            QEvent::KeyPress, n % 20 == 0 ? Qt::Key_Space : Qt::Key_X, Qt::NoModifier, key);
        QApplication::sendEvent(editor, &press);
        view->viewport()->render(&target); // the repaint the keystroke asks for
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

BENCHMARK(OpenLongText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(KeystrokeAtTheEnd)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
