/*
 * Holds two replaceable callbacks in function-local statics, which exist from their first use,
 * whichever side calls first. With nothing installed, the book getter answers null and the CD
 * query falls back to HasCDWriter.
 */
#include "ordering/wizard/OrderWizardBook.h"

#include "ordering/OrderingEntryPoints.h"

namespace albumen {
namespace {

TOrderBookSource& bookSource()
{
    static TOrderBookSource source;
    return source;
}

std::function<bool()>& cdCommandVisible()
{
    static std::function<bool()> visible;
    return visible;
}

} // namespace

void SetOrderBookSource(TOrderBookSource source)
{
    bookSource() = std::move(source);
}

TOrderWizardBook* CurrentOrderBook()
{
    return bookSource() ? bookSource()() : nullptr;
}

void SetOrderCDCommandVisible(std::function<bool()> visible)
{
    cdCommandVisible() = std::move(visible);
}

bool OrderCDCommandVisible()
{
    return cdCommandVisible() ? cdCommandVisible()() : HasCDWriter();
}

} // namespace albumen
