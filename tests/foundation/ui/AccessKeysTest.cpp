#include "foundation/ui/AccessKeys.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace albumen;

namespace {

QString AccessKeyOfCaption(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != u'&')
            continue;
        if (caption.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        return caption.at(i + 1).toLower();
    }
    return {};
}

QLabel* CaptionBesideABox(QDialog& dialog, const QString& text)
{
    auto* label = new QLabel(text, &dialog);
    label->setBuddy(new QLineEdit(&dialog));
    return label;
}

} // namespace

// The insert-template window's Hebrew captions, which start with three ע and two א: each
// gets a letter of its own, the push button keeps the marked one, and the texts read as
// they did.
TEST(OwnAccessKeys, CaptionsThatStartAlikeEachGetTheirOwnLetter)
{
    QDialog dialog;
    QList<QAbstractButton*> buttons;
    QList<QLabel*> labels;
    labels << CaptionBesideABox(dialog, QStringLiteral("&הוספה על:"))
           << CaptionBesideABox(dialog, QStringLiteral("&מ:"))
           << CaptionBesideABox(dialog, QStringLiteral("&עד:"))
           << CaptionBesideABox(dialog, QStringLiteral("&עמודים:"));
    buttons << new QCheckBox(QStringLiteral("&אופקי"), &dialog)
            << new QCheckBox(QStringLiteral("&אנכי"), &dialog)
            << new QPushButton(QStringLiteral("&עזרה"), &dialog);
    // As every translated form asks for it, at each show.
    KeepOwnAccessKeys(&dialog);
    dialog.show();
    QStringList keys, shown;
    for (QLabel* label : labels)
        keys << AccessKeyOfCaption(label->text()), shown << QString(label->text()).remove(u'&');
    for (QAbstractButton* button : buttons)
        keys << AccessKeyOfCaption(button->text()), shown << QString(button->text()).remove(u'&');
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size())
        << keys.join(u',').toStdString();
    EXPECT_EQ(AccessKeyOfCaption(buttons.last()->text()), QStringLiteral("ע"));
    EXPECT_EQ(shown,
        (QStringList{QStringLiteral("הוספה על:"), QStringLiteral("מ:"), QStringLiteral("עד:"),
            QStringLiteral("עמודים:"), QStringLiteral("אופקי"), QStringLiteral("אנכי"),
            QStringLiteral("עזרה")}));
    // A word's start is taken before a letter inside a word.
    auto* first = new QCheckBox(QStringLiteral("&Senkrecht"), &dialog);
    auto* second = new QCheckBox(QStringLiteral("&Seiten und &&Spalten"), &dialog);
    first->show();
    second->show();
    OwnAccessKeys(&dialog);
    EXPECT_EQ(second->text(), QStringLiteral("Seiten &und &&Spalten"));
    EXPECT_EQ(first->text(), QStringLiteral("&Senkrecht"));
}

// What the language file made unique stays as it is; the menu bar's letters are kept
// before any control's; what is hidden takes no letter; a caption with no letter left keeps
// its own.
TEST(OwnAccessKeys, KeepsUniqueKeysMenusFirstAndIgnoresWhatIsHidden)
{
    QDialog dialog;
    auto* bar = new QMenuBar(&dialog);
    QAction* file = bar->addAction(QStringLiteral("&Datei"));
    auto* tabs = new QTabWidget(&dialog);
    tabs->addTab(new QWidget, QStringLiteral("&Druck"));
    tabs->addTab(new QWidget, QStringLiteral("&Seite"));
    auto* group = new QGroupBox(QStringLiteral("&Farbe"), &dialog);
    auto* hidden = new QPushButton(QStringLiteral("&Fertig"), &dialog);
    hidden->hide();
    auto* ok = new QPushButton(QStringLiteral("&OK"), &dialog);
    auto* full = new QPushButton(QStringLiteral("&O"), &dialog);
    dialog.show();
    OwnAccessKeys(&dialog);
    EXPECT_EQ(file->text(), QStringLiteral("&Datei"));
    EXPECT_EQ(tabs->tabBar()->tabText(0), QStringLiteral("D&ruck"));
    EXPECT_EQ(tabs->tabBar()->tabText(1), QStringLiteral("&Seite"));
    EXPECT_EQ(group->title(), QStringLiteral("&Farbe"));
    EXPECT_EQ(hidden->text(), QStringLiteral("&Fertig"));
    EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
    EXPECT_EQ(full->text(), QStringLiteral("&O"));
    const QString again = tabs->tabBar()->tabText(0);
    OwnAccessKeys(&dialog);
    EXPECT_EQ(tabs->tabBar()->tabText(0), again);
}
