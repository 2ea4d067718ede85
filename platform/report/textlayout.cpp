/*
 * Fills lines greedily, for plain text in one font and for rich text in mixed fonts. Both ways cut
 * the text into words that carry their leading blanks, measure them with TextWidthUnits and start
 * a new line when the next word would pass the width. WrapText returns bare strings, while
 * LayoutRichText also places each piece and can set baselines only once a line is complete, since
 * a later word may be taller.
 */
#include "platform/report/textlayout.h"

#include <algorithm>

namespace ks {

namespace {

// Splits one paragraph (no line ends) into lines.
void WrapParagraph(const TFont& font, const std::string& para, TUnits width, std::vector<std::string>& out) {
  std::string line;
  size_t i = 0;
  if (para.empty()) {
    out.emplace_back();
    return;
  }
  while (i < para.size()) {
    // The next word with the blanks before it.
    size_t j = i;
    while (j < para.size() && para[j] == ' ') ++j;
    size_t k = j;
    while (k < para.size() && para[k] != ' ') ++k;
    const std::string piece = para.substr(i, k - i);
    // An empty line takes the word whatever its width, so the loop always moves on.
    if (TextWidthUnits(font, line + piece) <= width || line.empty()) {
      if (line.empty() && TextWidthUnits(font, piece) > width) {
        // Too wide for any line: break it between characters.
        const std::string word = para.substr(j, k - j);
        std::string part;
        for (char c : word) {
          // Each part takes at least one character, even in a width narrower than that. With
          // characters 10 wide and a width of 35, "abcdefgh" becomes "abc", "def" and "gh".
          if (!part.empty() && TextWidthUnits(font, part + c) > width) {
            out.push_back(part);
            part.clear();
          }
          part += c;
        }
        // The last fragment stays open, so following words can join it.
        line = part;
      } else {
        // Blanks are dropped at the start of a line and kept between words.
        line += line.empty() ? para.substr(j, k - j) : piece;
      }
    } else {
      out.push_back(line);
      line = para.substr(j, k - j);
    }
    i = k;
  }
  out.push_back(line);
}

}  // namespace

std::vector<std::string> WrapText(const TFont& font, const std::string& text, TUnits width) {
  std::vector<std::string> out;
  std::string para;
  // Runs one step past the end so that the last paragraph is wrapped by the same branch. Text
  // ending in a line end therefore gives a final empty line.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      WrapParagraph(font, para, width, out);
      para.clear();
      if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      para += text[i];
    }
  }
  return out;
}

std::vector<TRichLine> LayoutRichText(const std::vector<TRichParagraph>& paragraphs, const TFont& base, TUnits width) {
  struct Word {
    TFont font;
    std::string text;  // with its leading blanks
    bool lineBreak = false;
  };
  std::vector<TRichLine> lines;
  for (const TRichParagraph& para : paragraphs) {
    std::vector<Word> words;
    for (const TRichRun& run : para.Runs) {
      TFont f = base;
      // A run can add styles to the base font but not remove them: a bold base stays bold.
      f.Style = static_cast<uint8_t>(base.Style | run.Style);
      if (run.Size > 0) f.Size = run.Size;
      if (run.Text == "\n") {
        words.push_back({f, "", true});
        continue;
      }
      size_t i = 0;
      while (i < run.Text.size()) {
        size_t j = i;
        while (j < run.Text.size() && run.Text[j] == ' ') ++j;
        while (j < run.Text.size() && run.Text[j] != ' ') ++j;
        // A run may start inside a word (bold letters of one word): glue it on.
        words.push_back({f, run.Text.substr(i, j - i), false});
        i = j;
      }
    }
    // Greedy filling; pieces keep their fonts.
    TRichLine line;
    TUnits x = 0;
    TUnits ascent = 0, descent = 0;
    std::vector<std::pair<TUnits, TRichPiece>> pending;  // ascent of each piece
    auto flush = [&](const TFont& f) {
      // A line without pieces has no measured height, so it takes that of the font passed in.
      if (pending.empty()) {
        ascent = AscentUnits(f);
        descent = LineHeightUnits(f) - ascent;
      }
      // The largest ascent and the largest descent may come from different fonts: 2000 / 300
      // beside 1500 / 400 gives a height of 2400, with both baselines at 2000.
      line.Height = ascent + descent;
      for (auto& [a, piece] : pending) {
        piece.Baseline = ascent;
        line.Pieces.push_back(std::move(piece));
      }
      lines.push_back(std::move(line));
      line = {};
      pending.clear();
      x = 0;
      ascent = descent = 0;
    };
    for (size_t w = 0; w < words.size(); ++w) {
      const Word& word = words[w];
      if (word.lineBreak) {
        flush(word.font);
        continue;
      }
      std::string text = word.text;
      TUnits tw = TextWidthUnits(word.font, text);
      // Breaks only before a piece that starts with a blank, so a word is not split where its
      // style changes. A piece of blanks alone stays on the line.
      if (x > 0 && x + tw > width && text.find_first_not_of(' ') != std::string::npos && text[0] == ' ') {
        flush(word.font);
        text.erase(0, text.find_first_not_of(' '));
        tw = TextWidthUnits(word.font, text);
      }
      const TUnits a = AscentUnits(word.font);
      ascent = std::max(ascent, a);
      descent = std::max(descent, LineHeightUnits(word.font) - a);
      // Words of one font on a line make one piece.
      if (!pending.empty() && pending.back().second.Font == word.font) {
        // The joined piece keeps the X of its first word; only x advances.
        pending.back().second.Text += text;
      } else {
        pending.push_back({a, TRichPiece{x, 0, word.font, text}});
      }
      x += tw;
    }
    // Closes the last line, and gives a paragraph without runs one line of the base font's height.
    TFont f = base;
    if (!para.Runs.empty() && para.Runs.back().Size > 0) f.Size = para.Runs.back().Size;
    flush(f);
  }
  return lines;
}

}  // namespace ks
