// The node spellings that boot-entry listings print and the library's parser
// does not know: File(PATH) for the file-path node PATH and FvVol(GUID) for
// Fv(GUID). Internal to the API's archive; not installed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qev {

// text with every File(PATH) node written as the library's file-path text
// (PATH itself, or the generic Path(4,4,...) form when PATH holds a
// character the parser would read as syntax) and FvVol( as Fv(. With
// singleNode the whole text is one node. (*positions)[i] is the index in
// text of the character that became character i, with one more entry for
// the end, so positions in the result map back to the text as written.
std::u16string TranslateListingSpellings(const std::u16string& text, bool singleNode,
                                         std::vector<std::size_t>* positions);

} // namespace qev
