/*
 * Lets the user edit the style classes of a drawing in a modal dialog and returns the edited style
 * text. ExecuteStyleEditor builds the form, and SetDocument copies the document into FSvg and
 * fills the property tree from that copy. Each edit then comes back through
 * StyleEditorStylesChanged, which writes it to the style sheet and repaints. The preview keeps no
 * drawing of its own but reads FSvg whenever it paints, so the sheet must be updated before the
 * repaint.
 */
#include "editors/style/StyleEdit.h"

#include "editors/style/ZTStyleEditor.h"
#include "foundation/settings/ZTEnvironment.h"
#include "foundation/startup/Debug.h"
#include "foundation/text/Numbers.h"
#include "foundation/ui/Language.h"
#include "imaging/photo/BitmapHelpers.h"
#include "imaging/vector/ZTSvgImage.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace albumen {

// The preview: the transparency grid with the working copy fitted and centred over it.
class TStylePreview : public QWidget {
public:
    // Keeps the address of the owner's pointer, not the drawing, so Render uses whatever drawing
    // the owner holds at that moment and skips a null one. That pointer has to outlive every
    // Render call.
    TStylePreview(QWidget* parent, const std::unique_ptr<TZTSvg>* svg) : QWidget(parent), m_svg(svg)
    {
        setObjectName(QStringLiteral("Image"));
    }

    // The picture as painted now (tests read it).
    QImage Render() const
    {
        Bitmap32 buffer(std::max(1, width()), std::max(1, height()));
        // stage 1: the grid, rows repeating every 8 pixels
        FillCheckerboard(buffer, 0xFFFFFFFF, 0xFFCCCCCC, 3);
        // stage 10: the drawing; a failure leaves the grid
        try {
            if (*m_svg)
                (*m_svg)->DrawToBitmap(buffer, TRect{0, 0, buffer.width(), buffer.height()}, true);
        } catch (const std::exception& error) {
            // Render runs inside paintEvent, and Qt does not support exceptions leaving an event
            // handler, so the error ends here as a log entry.
            DebugLog(QStringLiteral("StyleEditor: preview failed: ")
                + QString::fromLocal8Bit(error.what()));
        }
        return buffer.toImage();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, Render());
    }

private:
    const std::unique_ptr<TZTSvg>* m_svg;
};

// FSvg is created before the body runs because the preview is given its address, and StyleText and
// Svg dereference it even when SetDocument was never called.
TfrmStyleEditor::TfrmStyleEditor(QWidget* parent)
    : QDialog(parent),
      FSvg(std::make_unique<TZTSvg>())
{
    setObjectName(QStringLiteral("frmStyleEditor"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(tr("Edit style"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    // The stretch gives this row all the height that the bevel and the fixed bottom panel leave
    // over.
    outer->addLayout(top, 1);

    StyleEditor = new TZTStyleEditor(this);
    StyleEditor->setProperty("tag", 4);
    StyleEditor->setFixedWidth(248);
    top->addWidget(StyleEditor);
    BevelLeft = new QFrame(this);
    BevelLeft->setObjectName(QStringLiteral("BevelLeft"));
    BevelLeft->setFrameShape(QFrame::VLine);
    BevelLeft->setFrameShadow(QFrame::Sunken);
    top->addWidget(BevelLeft);
    Image = new TStylePreview(this, &FSvg);
    top->addWidget(Image, 1);

    BevelBottom = new QFrame(this);
    BevelBottom->setObjectName(QStringLiteral("BevelBottom"));
    BevelBottom->setFrameShape(QFrame::HLine);
    BevelBottom->setFrameShadow(QFrame::Sunken);
    outer->addWidget(BevelBottom);
    panBottom = new QWidget(this);
    panBottom->setObjectName(QStringLiteral("panBottom"));
    // 41 is the 25 pixel button height plus the 8 pixel margins above and below.
    panBottom->setFixedHeight(41);
    outer->addWidget(panBottom);
    // buttons from the right: Help 8 pixels from the edge, Cancel and OK 4 apart
    auto* buttons = new QHBoxLayout(panBottom);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->setSpacing(4);
    buttons->addStretch(1);
    auto button = [this, buttons](const char* name, const QString& text) {
        auto* b = new QPushButton(text, panBottom);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(75, 25);
        // An auto-default button in a dialog takes over Enter when it gets the focus; switching
        // that off keeps Enter on OK.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btOK = button("btOK", tr("OK"));
    btCancel = button("btCancel", tr("Cancel"));
    btHelp = button("btHelp", tr("&Help"));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btHelp, &QPushButton::clicked, this, &TfrmStyleEditor::btHelpClick);

    // Esc closes with Cancel also while an in-place editor has the key
    connect(StyleEditor, &TZTStyleEditor::EscapePressed, this, &QDialog::reject);
    StyleEditor->OnStylesChanged
        = [this](TSVGStyleSheet* sender, const QStringList& names, const QStringList& values) {
              StyleEditorStylesChanged(sender, names, values);
          };

    // three quarters of the screen's width at the designed aspect
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A screen 1920 wide gives 1440, and 1440 / (640 / 440) gives a height of 990. Without a
    // screen, 1280 is assumed, which gives 960 by 660.
    const int width = (screen ? screen->geometry().width() : 1280) * 3 / 4;
    const int height = int(RoundHalfEven(width / (double(DesignWidth) / double(DesignHeight))));
    resize(width, height);

    // fonts offered, their preview and the size list come from the edition
    QStringList fonts;
    ReadConfigList(QStringLiteral("fonts"), fonts);
    StyleEditor->FontFilter = fonts;
    // Only the exact text "0" turns the preview off; any other value, an empty one included,
    // leaves it on.
    StyleEditor->FontPreview
        = ReadConfigValue(QStringLiteral("ttfpreview"), QStringLiteral("fonts"))
        != QLatin1String("0");
    StyleEditor->FontSizes = ReadConfigValue(QStringLiteral("sizes"), QStringLiteral("fonts"))
                                 .split(u';', Qt::SkipEmptyParts);

    TLanguageSource::Attach(this);
}

// Defined here because the header only forward-declares TZTSvg, and unique_ptr needs the complete
// type to delete it.
TfrmStyleEditor::~TfrmStyleEditor() = default;

void TfrmStyleEditor::SetDocument(const TSVGImage& document)
{
    // The copy comes first: the tree is filled from FSvg, so the other order would show the
    // previous content.
    FSvg->Assign(document);
    StyleEditor->LoadFromSvg(*FSvg);
    Image->update();
}

QString TfrmStyleEditor::StyleText() const
{
    return FSvg->GetStyleText();
}

QImage TfrmStyleEditor::PreviewImage() const
{
    return Image->Render();
}

void TfrmStyleEditor::StyleEditorStylesChanged(
    TSVGStyleSheet* sender, const QStringList& properties, const QStringList& values)
{
    if (!sender)
        return;
    sender->SetValues(properties, values);
    // repaint draws before it returns, where update would only queue the painting, so each step of
    // a running edit is visible at once.
    Image->repaint();
}

void TfrmStyleEditor::btHelpClick()
{
    ShowHelp(QStringLiteral("styleeditor"));
}

void TfrmStyleEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        btHelpClick();
        // Accepting the event keeps F1 from travelling on to the parent; other keys go to QDialog,
        // which handles Enter and Esc.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ExecuteStyleEditor(const QString& caption, const TSVGImage& document, QString& style)
{
    const QString before = document.GetStyleText();
    bool changed = false;
    {
        TfrmStyleEditor form(QApplication::activeWindow());
        form.setWindowTitle(caption);
        form.SetDocument(document);
        if (form.exec() == QDialog::Accepted) {
            style = form.StyleText();
            // Both texts come from GetStyleText, so an edit that is undone by hand before OK
            // compares equal and gives false, although style has been assigned.
            changed = style != before;
        }
    }
    // The inner block has already destroyed the form, so events left over from its closing, such
    // as repaints of the windows it covered, are handled before the caller goes on.
    QCoreApplication::processEvents();
    return changed;
}

} // namespace albumen
