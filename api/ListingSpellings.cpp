#include "api/ListingSpellings.h"

#include <string_view>

#include "host/HexText.h"

namespace qev {

namespace {

bool IsFileNodeSyntax(char16_t c) {
  return c == u'/' || c == u',' || c == u'(' || c == u')';
}

// Index of the ")" closing the "(" at open, or npos.
std::size_t MatchingClose(const std::u16string& text, std::size_t open, std::size_t end) {
  int depth = 0;
  for (std::size_t i = open; i < end; ++i) {
    depth += text[i] == u'(' ? 1 : text[i] == u')' ? -1 : 0;
    if (depth == 0) {
      return i;
    }
  }
  return std::u16string::npos;
}

// Other names of nodes that path texts may use, and the library's names.
struct NodeNameSpelling {
  const char16_t* Other;
  const char16_t* Name;
};

constexpr NodeNameSpelling NodeNameSpellings[] = {
    {u"FvVol", u"Fv"},
};

// Appends the node text[start, end) to *out, a File(PATH) node as the
// library's file-path text: PATH itself, or the generic Path(4,4,...) form
// when PATH holds a character the parser would read as syntax; a node named
// by another spelling gets the library's name.
void AppendNode(const std::u16string& text, std::size_t start, std::size_t end, std::u16string* out,
                std::vector<std::size_t>* positions) {
  static constexpr std::u16string_view FileOpen = u"File(";
  const std::u16string_view node(text.data() + start, end - start);
  const bool fileNode = node.substr(0, FileOpen.size()) == FileOpen &&
                        MatchingClose(text, start + FileOpen.size() - 1, end) == end - 1;
  if (!fileNode) {
    std::size_t nameLength = 0;
    for (const NodeNameSpelling& spelling : NodeNameSpellings) {
      const std::u16string_view other = spelling.Other;
      if (node.size() > other.size() && node.substr(0, other.size()) == other &&
          node[other.size()] == u'(') {
        nameLength = other.size();
        out->append(spelling.Name);
        positions->insert(positions->end(), std::u16string_view(spelling.Name).size(), start);
      }
    }
    out->append(node.substr(nameLength));
    for (std::size_t i = start + nameLength; i < end; ++i) {
      positions->push_back(i);
    }
    return;
  }
  const std::u16string_view path = node.substr(FileOpen.size(), node.size() - FileOpen.size() - 1);
  bool bare = !path.empty();
  for (const char16_t c : path) {
    bare &= !IsFileNodeSyntax(c);
  }
  if (bare) {
    out->append(path);
    for (std::size_t i = 0; i < path.size(); ++i) {
      positions->push_back(start + FileOpen.size() + i);
    }
    return;
  }
  std::u16string bytes(path);
  bytes.push_back(0);
  std::string generic = "Path(4,4,";
  for (const char16_t c : bytes) {
    const unsigned char pair[2] = {static_cast<unsigned char>(c & 0xFF),
                                   static_cast<unsigned char>(c >> 8)};
    generic += host::BytesToHex(pair, 2);
  }
  generic += ")";
  out->append(generic.begin(), generic.end());
  positions->insert(positions->end(), generic.size(), start);
}

} // namespace

std::u16string TranslateListingSpellings(const std::u16string& text, bool singleNode,
                                         std::vector<std::size_t>* positions) {
  std::u16string out;
  positions->clear();
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    int depth = 0;
    while (end < text.size() &&
           (singleNode || !(depth == 0 && (text[end] == u'/' || text[end] == u',')))) {
      depth += text[end] == u'(' ? 1 : (text[end] == u')' && depth > 0) ? -1 : 0;
      ++end;
    }
    AppendNode(text, start, end, &out, positions);
    if (end == text.size()) {
      break;
    }
    out.push_back(text[end]);
    positions->push_back(end);
    start = end + 1;
  }
  positions->push_back(text.size());
  return out;
}

} // namespace qev
