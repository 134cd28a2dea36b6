#pragma once

// The spreadsheet writer: one worksheet in the Excel 2007 format, cells typed as text, integer,
// floating point or date-time, written row after row (a large export keeps little in memory).
#include "ReplacingFile.h"

#include <QDateTime>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace korva::report {

class Spreadsheet
{
public:
    // Starts a workbook for the file with one sheet of that name. Nothing is written to the file
    // until save(), which writes a file beside it and then puts it in the file's place: a failed
    // export leaves an existing file whole.
    Spreadsheet(const QString &path, const QString &sheetName);
    ~Spreadsheet();
    Spreadsheet(const Spreadsheet &) = delete;
    Spreadsheet &operator=(const Spreadsheet &) = delete;

    void writeText(int row, int column, const QString &text);
    void writeNumber(int row, int column, double value);
    void writeInteger(int row, int column, qint64 value);
    // a date alone shows as dd/mm/yyyy, a date with its time adds hh:mm:ss
    void writeDateTime(int row, int column, const QDateTime &value, bool withTime);

    // Writes the file; throws OutputError when it cannot.
    void save();

private:
    void check(int error, const char *what);

    QString m_path;
    ReplacingFile m_file; // where the workbook is written before it takes the file's place
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;
    lxw_format *m_integer = nullptr;
};

} // namespace korva::report
