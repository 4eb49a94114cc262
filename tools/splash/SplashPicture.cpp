// albumen-splash <language> <picture.jpg>
//
// Draws the sample edition's splash and about box picture (500 x 320) with its texts in the
// language given: the program's name, its motto, the home page inside the ellipse that
// links to it, and the language link in the rectangle the edition configures for it
// (splashlink1 and splashlink2 of license.ini). The strip at the bottom stays free for the
// build number.

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <cstdio>

namespace {

struct Texts {
    const char* language;
    const char* motto;
    const char* languageLink;
    bool rightToLeft;
};

// UTF-8.
const Texts texts[] = {
    {"English", "Photo books, made at home", "Language / Sprache …", false},
    {"German", "Fotobücher, zu Hause gemacht", "Sprache / Language …", false},
    {"Hebrew", "ספרי תמונות, נעשים בבית", "שפה / Language …", true},
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: albumen-splash <language> <picture.jpg>\n");
        return 2;
    }
    const Texts* chosen = nullptr;
    for (const Texts& t : texts)
        if (QString::fromLatin1(t.language)
                .compare(QString::fromLocal8Bit(argv[1]), Qt::CaseInsensitive)
            == 0)
            chosen = &t;
    if (!chosen) {
        std::fprintf(stderr, "albumen-splash: no texts for the language %s\n", argv[1]);
        return 2;
    }

    QImage picture(500, 320, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient paper(0, 6, 0, 298);
    paper.setColorAt(0, QColor(0xF5EFE6));
    paper.setColorAt(1, QColor(0xCDB99C));
    painter.fillRect(QRect(0, 0, 500, 298), paper);
    painter.fillRect(QRect(0, 0, 500, 6), QColor(0x6B4A2A));
    painter.fillRect(QRect(0, 298, 500, 22), QColor(0xE9E0D3));

    const Qt::LayoutDirection direction = chosen->rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    painter.setLayoutDirection(direction);
    QFont title(QStringLiteral("DejaVu Serif"));
    title.setPixelSize(56);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(QColor(0x3D2B17));
    painter.drawText(QRect(0, 40, 500, 80), Qt::AlignCenter, QStringLiteral("Albumen"));

    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPixelSize(18);
    painter.setFont(sans);
    painter.setPen(QColor(0x5A4A3A));
    painter.drawText(QRect(0, 112, 500, 34), Qt::AlignCenter, QString::fromUtf8(chosen->motto));

    // The home-page link: the ellipse of splashlink1 (68, 144 to 431, 195).
    painter.setPen(QPen(QColor(0x8A6A40), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(69, 146, 361, 47));
    sans.setPixelSize(15);
    painter.setFont(sans);
    painter.setPen(QColor(0x3A2A1A));
    painter.drawText(
        QRect(68, 144, 363, 51), Qt::AlignCenter, QStringLiteral("www.example.com/albumen"));

    // The language link: the rectangle of splashlink2 (328, 278 to 493, 294), its text at
    // the picture's right edge in every reading direction.
    sans.setPixelSize(12);
    painter.setFont(sans);
    painter.setPen(QColor(0x5A4426));
    painter.drawText(QRect(328, 278, 142, 17),
        Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter,
        QString::fromUtf8(chosen->languageLink));
    painter.end();
    if (!picture.save(QString::fromLocal8Bit(argv[2]), "JPEG", 92)) {
        std::fprintf(stderr, "albumen-splash: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
