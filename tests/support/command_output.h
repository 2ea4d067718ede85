// What a test reads back through an outside command: its standard output,
// and the text of a PDF page as pdftotext lays it out.
#pragma once

#include <cstdio>
#include <string>

namespace kstest {

// Runs a command and returns what it wrote to its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The text of page `page` of the PDF file `pdf`, laid out as printed
// (empty when pdftotext is missing).
inline std::string PdfPageText(const std::string& pdf, int page = 1) {
  const std::string p = std::to_string(page);
  return CommandOutput("pdftotext -layout -f " + p + " -l " + p + " '" + pdf + "' -");
}

}  // namespace kstest
