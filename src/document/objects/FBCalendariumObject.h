#pragma once

#include "document/objects/FBClipartObject.h"
#include "foundation/containers/ZTHashList.h"

namespace albumen {

// A calendar object (kind "cal"): the month page of a calendar, made by running the
// style's calendar clip-art (`source`, by default "{styledir}\calendar.clp") on the book's
// script engine for the object's double page, with the book's calendar style sheets. The
// result is kept as the object's own clip-art, built again on "reconfig".
class TFBCalendariumObject : public TFBClipartObjectBase {
public:
    TFBCalendariumObject(
        TFBEdit* edit, std::uint8_t displayMode, LayerCollection* layers, TFBObjectIni* keyStore);

    bool LoadFromIni(const QString& argument) override;
    // "<anything>|<style sheets, one per line>": the sheets replace the drawing's own, and
    // the drawing is stored again.
    void SetCalendarStyle(const QString& text);

protected:
    void BuildDrawing() override;

private:
    void saveDrawing();
};

// The language a book's calendars name months and days in, as a Windows language identifier:
// the one chosen for them (option `cal_language`, hexadecimal), else the interface language.
quint32 CalendarLanguage(const TZTHashList& options);

// The year a book's calendars begin with: option `cal_year`, else this year.
int CalendarYear(const TZTHashList& options);

// The clip-art a calendar runs when its `source` names none.
inline constexpr const char* DefaultCalendarSource = "{styledir}\\calendar.clp";

} // namespace albumen
