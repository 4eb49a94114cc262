#pragma once

// What the order wizard needs of the open book besides what the archive builder reads:
// the facts the price, the order description and the order file name come from. The shell
// implements it over its open project and installs a source for it; the wizard never
// reaches into the document itself.

#include "ordering/OrderBook.h"
#include "ordering/OrderPricing.h"

#include <QString>

#include <functional>

namespace albumen {

struct TOrderBookFacts {
    QString ProjectFileName; // as stored, may be empty for a book never saved
    int ProductCode = 0xFFFF; // 0 photo book, 1 photo page
    int FormatNumber = 0;
    QString FormatDetails;
    QString ProductDetails;
    int PageCount = 0;
    QString CoverTemplate; // the book's cover template file (stored path), may be empty
    TBindingLimits BindingLimits; // [bindinglimits] of the book's style description
};

class TOrderWizardBook : public TOrderBook {
public:
    virtual TOrderBookFacts Facts() const = 0;
};

// The open book the order command orders; none while no book is open.
using TOrderBookSource = std::function<TOrderWizardBook*()>;
void SetOrderBookSource(TOrderBookSource source);
TOrderWizardBook* CurrentOrderBook();

// Whether the main window shows its CD command (the wizard hides its CD button with it).
// Without a hook the answer is whether a CD writer is there.
void SetOrderCDCommandVisible(std::function<bool()> visible);
bool OrderCDCommandVisible();

} // namespace albumen
