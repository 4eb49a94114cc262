// Pictures of every page of the order wizard in German and Hebrew for people to look at.
// They are written only when ALBUMEN_SCREENSHOTS names a folder; run under Xvfb with a
// window manager for the real look.

#include "WizardFixture.h"
#include "foundation/settings/UserIni.h"
#include "foundation/ui/QtTranslations.h"

#include <QTest>

namespace albumen::test {
namespace {

using OrderWizardScreenshots = WizardFixture;

TEST_F(OrderWizardScreenshots, EveryPageInGermanAndHebrew)
{
    if (!qEnvironmentVariableIsSet("ALBUMEN_SCREENSHOTS"))
        GTEST_SKIP() << "set ALBUMEN_SCREENSHOTS to a folder to write the pictures";
    const QString folder = qEnvironmentVariable("ALBUMEN_SCREENSHOTS") + u'/';
    for (const char* language : {"German", "Hebrew"}) {
        UseLanguage(language);
        auto w = OpenWizard();
        ASSERT_TRUE(w->Ready());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        const auto shoot = [&](const char* page) {
            QTest::qWait(200);
            ASSERT_TRUE(w->grab().save(folder
                + QStringLiteral("order-%1-%2.png")
                      .arg(QString::fromLatin1(language).toLower(), QString::fromLatin1(page))));
        };
        FillAddress(*w);
        w->cbITitle->setCurrentIndex(2);
        w->editICompany->setText(QStringLiteral("Lumen GmbH"));
        shoot("address");
        w->btNext->click();
        w->sedit00Quantity->SetValue(5);
        shoot("product");
        w->btNext->click();
        shoot("summary");
        w->chkbChecked->setChecked(true);
        w->btNext->click();
        shoot("terms");
        w->chkbAGB->setChecked(true);
        w->btNext->click();
        ASSERT_EQ(w->CurrentPage(), QStringLiteral("5"));
        shoot("done");
    }
    InstallQtTranslations(QStringLiteral("English"));
}

} // namespace
} // namespace albumen::test
