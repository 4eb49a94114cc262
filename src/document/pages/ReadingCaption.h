#pragma once

#include <QString>

namespace albumen {

class TFBDoublePage;

// The double page's caption for a list that is read, such as the pre-order check. Under a
// thumbnail of a book read from right to left the caption names the pages in the order
// they stand ("9+8"); read in a list it keeps its words first and its page numbers in
// reading order, in a left-to-right island of their own ("8+9"). Left to right it is the
// caption under the thumbnail.
QString GetReadingCaption(const TFBDoublePage& page);

} // namespace albumen
