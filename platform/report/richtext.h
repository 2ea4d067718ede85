// The rich-text subset that report texts are printed from.
//
// ParseRichText promises:
// - A text that does not begin with "{\rtf" is plain: each line (CR LF, LF
//   or CR) is a paragraph of one run.
// - Otherwise the text is read as a small subset of the rich-text format:
//   groups keep and restore the character style; \par ends a paragraph,
//   \line breaks a line; \b, \i, \ul (with 0 or \ulnone to end them), \fsN
//   (half points) and \plain set the style; \'hh, \\, \{, \} and \~ give
//   characters; \tab a blank; destinations (\fonttbl, \colortbl,
//   \stylesheet, \info, \pict, \*\...) are skipped; every other control
//   word is skipped with its parameter.
// - Any bytes are accepted: unbalanced braces, a truncated control word or
//   a nesting deeper than 64 levels never fail and never read past the end;
//   they give what could be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ks {

struct TRichRun {
  std::string Text;   // Windows-1252; "\n" alone marks a line break
  uint8_t Style = 0;  // fsBold | fsItalic | fsUnderline
  int Size = 0;       // points; 0: the component's font size
  bool operator==(const TRichRun&) const = default;
};

struct TRichParagraph {
  std::vector<TRichRun> Runs;
  bool operator==(const TRichParagraph&) const = default;
};

std::vector<TRichParagraph> ParseRichText(const std::string& text);

}  // namespace ks
