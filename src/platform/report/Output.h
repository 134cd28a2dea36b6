#pragma once

// A report sent to a PDF file or a printer, page after page: each page is laid out, painted and
// forgotten before the next, so a report of any length needs the memory of one page.
#include "Report.h"

#include <functional>
#include <stdexcept>

class QPrinter;

namespace korva::report {

class Document;

// Told after each page with the number of pages done; returning false cancels the output.
using Progress = std::function<bool(int pagesDone)>;

// A report that could not be written (the message is for the user).
class OutputError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Writes the report to a PDF file; the file is replaced only when every page is written.
// Returns the number of pages, or 0 when cancelled (an earlier file is then left as it was).
int writePdf(Report &report, const QString &path, const Progress &progress = {});
// Several reports one after the other in one PDF file (each with its own page numbers).
int writePdf(const QList<Report *> &reports, const QString &path, const Progress &progress = {});

// Prints the pages fromPage..toPage (0: to the last) of the report. Returns the pages printed,
// 0 when cancelled.
int print(Report &report, QPrinter &printer, int fromPage = 1, int toPage = 0,
          const Progress &progress = {});
// The same for the pages of a document already produced (a preview's).
int print(Document &document, QPrinter &printer, int fromPage = 1, int toPage = 0);

// Sets the printer to the report's paper, orientation and full page.
void preparePrinter(const Report &report, QPrinter &printer);

} // namespace korva::report
