#include "listing/line_style.h"

namespace kestrune {

std::optional<TreePieces> PiecesOf(LineStyle style, TextEncoding encoding) {
  switch (style) {
    case LineStyle::Classic:
      return TreePieces{"|   ", "    ", "|---", "`---"};
    case LineStyle::Ascii:
      return TreePieces{"|   ", "    ", "|-- ", "`-- "};
    case LineStyle::Windows:
      return TreePieces{"|   ", "    ", "+---", "\\---"};
    case LineStyle::Unicode:
      break;
  }
  // As tree draws them: a column holds two no-break spaces, so that it keeps its width
  // where blanks would be squeezed.
  switch (encoding) {
    case TextEncoding::Utf8:
      return TreePieces{"\u2502\u00A0\u00A0 ", "    ", "\u251C\u2500\u2500 ",
                        "\u2514\u2500\u2500 "};
    case TextEncoding::Dos866:
      return TreePieces{"\xB3\xFF\xFF ", "    ", "\xC3\xC4\xC4 ", "\xC0\xC4\xC4 "};
    case TextEncoding::Windows1251:
      break;
  }
  return std::nullopt;
}

}  // namespace kestrune
