// The filters installed on the whole application are handed the objects of every library, the
// web engine's Qt Quick items among them, whose classes carry no type information. A filter
// that cares for widgets has to see that such an object is none without a member call on it:
// under the sanitizers any such call is a type-check report, which ends the program.

#include "controls/AltLetterGuard.h"
#include "controls/WindowReport.h"
#include "controls/ZTMenu.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

#include "ForeignObject.h"
#include "TestSupport.h"

namespace albumen {
namespace {

TEST(ApplicationFilters, LeaveAnObjectOfAClassWithoutTypeInformationAlone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qputenv("ALBUMEN_WINDOW_REPORT", folder.filePath(QStringLiteral("report.txt")).toLocal8Bit());
    const QObjectList before = qApp->children();
    InstallWindowReport(qApp);
    InstallAltLetterGuard(qApp);
    qunsetenv("ALBUMEN_WINDOW_REPORT");
    QObjectList installed;
    for (QObject* child : qApp->children())
        if (!before.contains(child))
            installed << child;
    ASSERT_EQ(installed.size(), 2);
    QWidget owner;
    TZTMenu menu(&owner); // watches every window that is shown

    const test::ForeignObjectPtr foreign = test::MakeForeignObject();
    QEvent show(QEvent::Show);
    QKeyEvent altLetter(QEvent::KeyPress, Qt::Key_A, Qt::AltModifier, QStringLiteral("a"));
    QFocusEvent focusIn(QEvent::FocusIn);
    for (QEvent* event : std::initializer_list<QEvent*>{&show, &altLetter, &focusIn})
        EXPECT_FALSE(QCoreApplication::sendEvent(foreign.get(), event)) << event->type();
    qDeleteAll(installed);
}

} // namespace
} // namespace albumen
