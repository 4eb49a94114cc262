#include "document/content/FBScript.h"
#include "document/project/FBUndoStep.h"
#include "imaging/vector/ZTSvgImage.h"

#include "BookFixture.h"

namespace albumen::test {
namespace {

class Script : public BookFixture {
protected:
    void SetUp() override
    {
        BookFixture::SetUp();
        openBook(0, QStringLiteral("classic"), 24);
        edit->Navigate(3, false);
    }

    // Compiles and runs a script in the document's engine; its messages on failure.
    bool run(const QString& text)
    {
        edit->ScriptEngine->SetScript(text.split(u'\n'));
        if (!edit->ScriptEngine->Compile() || !edit->ScriptEngine->Execute()) {
            ADD_FAILURE() << edit->ScriptEngine->Messages.join(u'\n').toStdString();
            return false;
        }
        return true;
    }

    TFBObjectIni* lastObject() const
    {
        auto& objects = edit->GetPageGeometry().Page->Objects;
        return objects.empty() ? nullptr : objects.back().get();
    }
};

TEST_F(Script, KindsAndStatesAreTheDocumentsOwn)
{
    ASSERT_TRUE(run(QStringLiteral("var s: TFBLayoutObjectStates;\n"
                                   "begin\n"
                                   "  Writeln(IntToStr(Ord(otCalendarium)));\n"
                                   "  Writeln(IntToStr(Ord(otStaticImage)));\n"
                                   "  s := [losFixedSize];\n"
                                   "  if losFixedSize in s then Writeln('in');\n"
                                   "end.")));
    EXPECT_EQ(edit->ScriptEngine->Output, QStringList({"6", "10", "in"}));
    // the clip-art engine is a plain engine: ObjectAdd is not there
    TZTScriptEngine plain;
    plain.SetScript({QStringLiteral("begin ObjectAdd(otImage, '', 1, 1, 20, 20, 0, []); end.")});
    EXPECT_FALSE(plain.Compile());
}

TEST_F(Script, ObjectAddStacksAboveTheTopObjectWithStatesByName)
{
    TFBSinglePage& page = *edit->GetPageGeometry().Page;
    addImage(page, "50;50;40;30;0")->SetValue("index", 7);
    ASSERT_TRUE(run(QStringLiteral(
        "begin\n"
        "  ObjectAdd(otImage, '', 60, 70, 80, 50, 15, [losFixedSize, losFixedAspectRatio, "
        "losNoCopyPaste]);\n"
        "end.")));
    TFBObjectIni* added = lastObject();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Kind, otImage);
    EXPECT_EQ(added->GetInt("index"), 8);
    EXPECT_EQ(added->GetValue("position"), "60.000;70.000;80.000;50.000;15.000");
    // stored bits: fixed size 2, keep aspect ratio 4 (the set's own bit 7 would be grid snap)
    EXPECT_EQ(added->GetInt("state"), 2 | 4);
    // the layer was only for the moment: the object is drawn when its page is shown
    EXPECT_EQ(added->Layer, nullptr);
    EXPECT_EQ(TFBScript::StatesFromScriptSet(1u << 7), LayoutObjectState::losKeepAspectRatio);
    EXPECT_EQ(TFBScript::StatesFromScriptSet(1u << 8), LayoutObjectState::losNoCutCopy);
    EXPECT_EQ(TFBScript::StatesFromScriptSet(0x7F), 0x7F);
}

TEST_F(Script, ObjectAddOnAnEmptyDoublePageAndTinySizes)
{
    ASSERT_TRUE(run(QStringLiteral("begin ObjectAdd(otText, '', 30, 40, 0.5, 2, 0, []); end.")));
    TFBObjectIni* added = lastObject();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetInt("index"), 1);
    // a size below the kind's smallest is raised to it
    EXPECT_EQ(added->GetValue("position"), "30.000;40.000;10.000;10.000;0.000");
}

TEST_F(Script, CalendarCommandRunsCalendarInitAndReconfiguresEachCalendar)
{
    ASSERT_TRUE(run(QStringLiteral("var Runs: Integer;\n"
                                   "procedure CalendarInit;\n"
                                   "begin\n"
                                   "  Runs := Runs + 1;\n"
                                   "  Writeln(GetPropertyStr('year') + '/' + IntToStr(Runs));\n"
                                   "end;\n"
                                   "begin Runs := 0; end.")));
    // a book without calendars: an empty record, the script still learns the options
    edit->CalendarCommand(0, QStringLiteral("year=2027|start=1"));
    EXPECT_EQ(edit->UndoNesting, 0);
    EXPECT_EQ(edit->Options.GetValue(QStringLiteral("year")), QStringLiteral("2027"));
    EXPECT_EQ(edit->ScriptEngine->Output, QStringList({"2027/1"}));
    ini::IniFile record;
    record.load(ExpandToNativePath(QStringLiteral("{wtmp}\\undo\\undo.data")));
    EXPECT_EQ(record.text("common", "subtype"), "7");
    EXPECT_EQ(record.text("common", "data"), "");

    // ForEachObject visits each listed object on its own double page, skips ids that are
    // gone or empty, reports progress and shows the double page it began on again
    QStringList ids;
    for (int index : {2, 5}) {
        TFBSinglePage& page = *edit->DoublePages[std::size_t(index)]->LeftPage;
        auto* keys = page.Append(
            std::make_unique<TFBObjectIni>(edit.get(), QString(), otCalendarium, 3, &page));
        keys->SetValue("position", "80;80;100;100;0");
        ids << keys->Id;
    }
    edit->Navigate(3, false);
    std::vector<int> visited;
    QList<int> percents;
    edit->ContentDialogs.Progress
        = [&](const QString&, const QString&, int percent) { percents << percent; };
    edit->ForEachObject(
        ids[0] + QStringLiteral(";;gone;") + ids[1],
        [&](TFBLayoutObject& object, const QString& data) {
            EXPECT_EQ(data, QStringLiteral("data"));
            EXPECT_EQ(edit->Busy, 5);
            visited.push_back(edit->CurrentIndex);
            object.KeyStore()->SetValue("seen", "1");
            return true;
        },
        QStringLiteral("caption"), QStringLiteral("text"), QStringLiteral("data"));
    EXPECT_EQ(visited, std::vector<int>({2, 5}));
    EXPECT_EQ(percents, QList<int>({0, 33, 67, 100, -1}));
    EXPECT_EQ(edit->CurrentIndex, 3);
    EXPECT_EQ(edit->Busy, 0);
    EXPECT_EQ(edit->UpdateLock, 0);

    // the calendar command records both calendars, and its undo restores them
    edit->CalendarCommand(0, QStringLiteral("year=2028"));
    record.load(ExpandToNativePath(QStringLiteral("{wtmp}\\undo\\undo.data")));
    EXPECT_EQ(record.text("common", "data"), ids.join(u';') + u';');
    EXPECT_EQ(edit->ScriptEngine->Output.last(), QStringLiteral("2028/2"));
    edit->FindObjectById(ids[0])->SetValue("seen", "2");
    edit->Undo();
    EXPECT_EQ(edit->FindObjectById(ids[0])->GetValue("seen"), "1");
    EXPECT_EQ(edit->UndoNesting, 0);
}

// A wall calendar made from its style: every month page has its calendar; a new style
// reaches each of them.
class CalendarBook : public BookFixture {};

TEST_F(CalendarBook, RestyleReachesEveryCalendarOfTheBook)
{
    withTemplates = true;
    openBook(1, QStringLiteral("calendar"));
    // the month page drawing, packed as the build packs it
    const QString styles = temp.filePath(QStringLiteral("style"));
    QDir().mkpath(styles);
    RegisterVirtualPath(QStringLiteral("styledir"), styles);
    QFile svg(sourceDir() + QStringLiteral("/data/calendar/calendar.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    TZTClipart drawing;
    drawing.SourceText = svg.readAll();
    drawing.WriteRecordOfSource(QDir(styles).filePath(QStringLiteral("calendar.clp")));
    TFBEdit& edit = *this->edit;
    QString ids;
    ASSERT_TRUE(edit.ListObjectsOfKind(otCalendarium, ids));
    const QStringList list = ids.split(u';', Qt::SkipEmptyParts);
    EXPECT_EQ(list.size(), edit.DoublePageCount() - 1); // every page but the cover
    // each calendar keeps its drawing in the book
    for (const QString& id : list)
        edit.FindObjectById(id)->SetValueUtf8("data", QStringLiteral("{home}\\") + id);
    edit.Navigate(0, false);
    edit.CalendarCommand(1, QStringLiteral("x|.calday{fill:#123456}"));
    for (const QString& id : list) {
        const TFBObjectIni* keys = edit.FindObjectById(id);
        ASSERT_NE(keys, nullptr);
        TZTClipart stored;
        stored.SetScriptEngine(edit.ScriptEngine);
        stored.LoadFromFile(
            ExpandToNativePath(keys->GetValueUtf8("data") + QStringLiteral(".clp")), true);
        EXPECT_TRUE(stored.GetStyleText().contains(QStringLiteral("#123456"))) << id.toStdString();
    }
    EXPECT_EQ(edit.CurrentIndex, 0);
    EXPECT_EQ(edit.UndoNesting, 0);
}

} // namespace
} // namespace albumen::test
