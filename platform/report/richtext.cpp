/*
 * Turns a report text into paragraphs of styled runs. ParseRichText sends the text either to a
 * plain line splitter or to a one-pass Reader. The Reader walks the bytes with one shared index,
 * keeps the current style in a State that braces save and restore, gathers runs in the open
 * paragraph and moves that paragraph to the result when it ends. A Reader serves a single Read,
 * which gives its result away.
 */
#include "platform/report/richtext.h"

#include <cctype>

#include "platform/ui/uitypes.h"

namespace ks {

namespace {

// A line end closes a paragraph, so "a\n\nb" gives three, the middle one without runs. A final
// line end adds no paragraph, but an empty text still gives one.
std::vector<TRichParagraph> PlainParagraphs(const std::string& text) {
  std::vector<TRichParagraph> out;
  std::string line;
  auto flush = [&] {
    TRichParagraph p;
    if (!line.empty()) p.Runs.push_back({line, 0, 0});
    out.push_back(std::move(p));
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      flush();
    } else {
      line += c;
    }
  }
  if (!line.empty() || out.empty()) flush();
  return out;
}

// Saved whole at "{" and put back at "}", so within the depth limit a style change or a skip ends
// with its group.
struct State {
  uint8_t style = 0;
  int size = 0;
  bool skip = false;  // inside a destination that prints nothing
};

// Holds a reference to the text, which must outlive the reader.
class Reader {
 public:
  explicit Reader(const std::string& t) : t_(t) {}

  std::vector<TRichParagraph> Read() {
    constexpr size_t kMaxDepth = 64;
    std::vector<State> stack;
    State st;
    size_t depthIgnored = 0;  // groups past the depth limit share their parent's state
    bool groupStart = false;  // just after "{": a destination word may follow
    while (i_ < t_.size()) {
      const char c = t_[i_];
      if (c == '{') {
        ++i_;
        if (stack.size() < kMaxDepth) {
          stack.push_back(st);
        } else {
          ++depthIgnored;
        }
        groupStart = true;
        continue;
      }
      if (c == '}') {
        ++i_;
        // Groups past the limit are the innermost, so their closing braces come first and must not
        // pop a saved state. A "}" with nothing saved is dropped.
        if (depthIgnored > 0) {
          --depthIgnored;
        } else if (!stack.empty()) {
          st = stack.back();
          stack.pop_back();
        }
        groupStart = false;
        continue;
      }
      if (c == '\\') {
        ControlWord(st, groupStart);
        groupStart = false;
        continue;
      }
      groupStart = false;
      ++i_;
      if (c == '\r' || c == '\n') continue;  // line ends in the source mean nothing
      if (!st.skip) Add(st, std::string(1, c));
    }
    // Closes the text after the last \par even when it is empty, so out_ has at least one
    // paragraph here.
    EndParagraph();
    // A trailing empty paragraph comes from the final \par.
    if (out_.size() > 1 && out_.back().Runs.empty()) out_.pop_back();
    return std::move(out_);
  }

 private:
  // Expects i_ on the backslash and leaves it after the word, its parameter and one delimiting
  // blank. Skipped groups are parsed too, which keeps escaped braces from being counted as group
  // ends.
  void ControlWord(State& st, bool groupStart) {
    ++i_;  // the backslash
    if (i_ >= t_.size()) return;
    const char c = t_[i_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++i_;
      switch (c) {
        case '\\': case '{': case '}':
          if (!st.skip) Add(st, std::string(1, c));
          break;
        case '~':
          if (!st.skip) Add(st, " ");
          break;
        // Up to two hex digits make one byte: \'e9 gives 14 * 16 + 9 = 233.
        case '\'': {
          int v = 0, n = 0;
          while (n < 2 && i_ < t_.size() && std::isxdigit(static_cast<unsigned char>(t_[i_]))) {
            const char h = t_[i_++];
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : std::tolower(h) - 'a' + 10);
            ++n;
          }
          if (n > 0 && !st.skip) Add(st, std::string(1, static_cast<char>(v)));
          break;
        }
        case '*':
          st.skip = true;  // an optional destination this reader does not know
          break;
        case '\r': case '\n':
          if (!st.skip) EndParagraph();
          break;
        default: break;
      }
      return;
    }
    std::string word;
    while (i_ < t_.size() && std::isalpha(static_cast<unsigned char>(t_[i_])) && word.size() < 32) word += t_[i_++];
    while (i_ < t_.size() && std::isalpha(static_cast<unsigned char>(t_[i_]))) ++i_;  // overlong: cut
    bool hasParam = false, negative = false;
    long param = 0;
    if (i_ < t_.size() && t_[i_] == '-') {
      negative = true;
      ++i_;
    }
    int digits = 0;
    while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_]))) {
      // Nine digits at most enter the value, so it cannot overflow a 32-bit long; the rest are
      // consumed without effect.
      if (digits < 9) param = param * 10 + (t_[i_] - '0');
      ++digits;
      ++i_;
      hasParam = true;
    }
    if (negative) param = -param;
    if (i_ < t_.size() && t_[i_] == ' ') ++i_;  // the delimiter belongs to the word

    // A bare \b or a nonzero parameter switches on, \b0 switches off.
    const bool on = !hasParam || param != 0;
    if (word == "par") {
      if (!st.skip) EndParagraph();
    } else if (word == "line") {
      if (!st.skip) Add(st, "\n");
    } else if (word == "tab") {
      if (!st.skip) Add(st, " ");
    } else if (word == "b") {
      st.style = on ? (st.style | fsBold) : (st.style & ~fsBold);
    } else if (word == "i") {
      st.style = on ? (st.style | fsItalic) : (st.style & ~fsItalic);
    } else if (word == "ul") {
      st.style = on ? (st.style | fsUnderline) : (st.style & ~fsUnderline);
    } else if (word == "ulnone") {
      st.style &= ~fsUnderline;
    } else if (word == "fs") {
      // Half points round up to whole points: \fs23 gives (23 + 1) / 2 = 12. Values outside
      // 1..3000 leave the size unchanged.
      if (hasParam && param > 0 && param <= 3000) st.size = static_cast<int>((param + 1) / 2);
    } else if (word == "plain") {
      st.style = 0;
      st.size = 0;
    } else if (groupStart && (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" ||
                              word == "pict" || word == "header" || word == "footer" || word == "object")) {
      st.skip = true;
    }
  }

  // Joins text to the last run when style and size match. A line break always gets a run of its
  // own, because LayoutRichText recognises it by the run's whole text being "\n".
  void Add(const State& st, const std::string& s) {
    auto& runs = current_.Runs;
    if (s != "\n" && !runs.empty() && runs.back().Text != "\n" && runs.back().Style == st.style &&
        runs.back().Size == st.size) {
      runs.back().Text += s;
    } else {
      runs.push_back({s, st.style, st.size});
    }
  }

  void EndParagraph() {
    out_.push_back(std::move(current_));
    current_ = {};
  }

  const std::string& t_;
  size_t i_ = 0;
  TRichParagraph current_;
  std::vector<TRichParagraph> out_;
};

}  // namespace

std::vector<TRichParagraph> ParseRichText(const std::string& text) {
  // rfind with position 0 tests the prefix only and does not search the rest of the text.
  if (text.rfind("{\\rtf", 0) != 0) return PlainParagraphs(text);
  return Reader(text).Read();
}

}  // namespace ks
