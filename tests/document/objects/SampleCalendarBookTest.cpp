/*
 * Creates a new project from the sample edition through edit.New and reads back the calendar
 * drawings it wrote. Virtual paths and the script warning handler outlive the editor, so the test
 * sets them up first and resets them at its end. In between, the walk over double pages, sides and
 * objects loads the drawing behind each calendar and collects its title in book order.
 */
#include "document/objects/FBCalendariumObject.h"
#include "document/objects/FBObjectIni.h"
#include "document/objects/FBObjectKinds.h"
#include "document/pages/FBDoublePage.h"
#include "document/pages/FBSinglePage.h"
#include "document/workspace/FBEdit.h"
#include "foundation/files/ZTVirtualPath.h"
#include "imaging/script/ZTScript.h"
#include "imaging/vector/SVGText.h"
#include "imaging/vector/ZTSvgImage.h"
#include "platform/imageview/ImageView.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace albumen::test {
namespace {

// A new wall calendar from the sample edition as the build packs it: the style's month
// layout places a calendar on every month page, each showing its own month.
TEST(SampleCalendarBook, EveryMonthPageShowsItsMonth)
{
    QTemporaryDir temp;
    ClearVirtualPaths();
    RegisterVirtualPath(QStringLiteral("libroot"), QStringLiteral(ALBUMEN_EDITION_DIR "/lib"));
    RegisterVirtualPath(QStringLiteral("_libroot"), temp.filePath(QStringLiteral("userlib")));
    for (const char* folder : {"_tmp", "wtmp", "_projects", "_data"})
        RegisterVirtualPath(
            QLatin1String(folder), temp.filePath(QLatin1String(folder)), VirtualPathCreateFolder);
    RegisterVirtualPath(QStringLiteral("_ini"), temp.filePath(QStringLiteral("user.ini")));
    RegisterObjectKinds();
    QStringList warnings;
    TZTScriptEngine::SetWarningHandler([&](const QString& text) { warnings << text; });
    {
        // The inner block ends the view and the editor before the warnings are judged and the
        // virtual paths are cleared.
        ImageView view;
        TFBEdit edit(&view);
        TZTNewData request;
        request.Product = QStringLiteral("01");
        request.Format = 1;
        request.Style = QStringLiteral("calendar");
        // The start month counts from zero: 3 is April, so twelve months from April 2025 end in
        // March 2026.
        request.Options = QStringLiteral("cal_year=2025|cal_month=3|cal_language=409");
        ASSERT_TRUE(edit.New(request)) << edit.ErrorText.toStdString();
        QStringList titles;
        for (const auto& doublePage : edit.DoublePages)
            for (int side = 0; side < 2; ++side)
                for (const auto& keys : doublePage->Page(side)->Objects) {
                    if (keys->Kind != otCalendarium)
                        continue;
                    TZTClipart drawing;
                    // The stored path has no extension; it is put on before the path is expanded.
                    drawing.LoadFromFile(ExpandToNativePath(
                        QString::fromLatin1(keys->GetValue("data")) + QStringLiteral(".clp")));
                    ASSERT_FALSE(drawing.IsEmpty());
                    titles << dynamic_cast<TSVGObjectText&>(*drawing.Objects[0]).Text;
                }
        // Stops here on a wrong count, since first() and last() need a list that is not empty.
        ASSERT_EQ(titles.size(), 12);
        EXPECT_EQ(titles.first(), QStringLiteral("April 2025"));
        EXPECT_EQ(titles.last(), QStringLiteral("March 2026"));
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    TZTScriptEngine::SetWarningHandler({});
    ClearVirtualPaths();
}

} // namespace
} // namespace albumen::test
