#pragma once

// What Qt does not tell about a printer: the resolution its driver uses with default
// settings. Qt's printer device always starts at its own high resolution, so the value
// comes from the printer's PPD, fetched from the CUPS server the process talks to.
// libcups is loaded at run time: wherever Qt lists printers it is there already, and the
// build needs no CUPS development files.

#include <QString>

namespace albumen::printer {

// The printer's default resolution in dots per inch (the horizontal one where the two
// differ), or 0 when it cannot be told (no CUPS, no PPD, no resolution option).
int PrinterDefaultResolution(const QString& printerName);

// The "*DefaultResolution" of a PPD text ("600dpi", "300x600dpi"), or 0.
int PpdDefaultResolution(const QByteArray& ppd);

} // namespace albumen::printer
