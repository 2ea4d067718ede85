// The frame every update body runs in.  It shows the window, remembers
// where the update's lines begin, writes the heading and the change list,
// runs the work and closes: the update's lines from its heading on become
// its description, and "Done. " ends it in the log.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ks {

class TFormUpdates;

enum class TUpdateClosing {
  // A line holding one blank, the capture, "Done. ".
  Standard,
  // The capture and "Done. ", without the blank line.
  WithoutBlankLine,
  // The work wrote "Done. " (and any blank line) itself: the capture only.
  DoneWritten,
};

// Runs Work as update Number: heading "Update <Number>: ", then ChangeList
// line by line.  An exception of Work passes on, without the closing.
void RunInUpdateFrame(TFormUpdates& Window, int Number, const std::vector<std::string>& ChangeList,
                      const std::function<void()>& Work, TUpdateClosing Closing = TUpdateClosing::Standard);

// The same with Release after the heading's "Update <Number>: ", as the
// updates that name their release write it.
void RunInUpdateFrame(TFormUpdates& Window, int Number, const std::string& Release,
                      const std::vector<std::string>& ChangeList, const std::function<void()>& Work,
                      TUpdateClosing Closing = TUpdateClosing::Standard);

// Raises when the DATA folder lacks the shipped content table Name.
void RequireShippedTable(const std::string& Name);

}  // namespace ks
