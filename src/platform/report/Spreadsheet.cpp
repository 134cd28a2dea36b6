/*
 * Exports rows to a single-sheet xlsx workbook through libxlsxwriter. The workbook writes into the
 * ReplacingFile's new file, opened by name. save() closes the workbook and only then commits that
 * file over the target. Each failure becomes an OutputError. A Spreadsheet destroyed without
 * save() frees the workbook unwritten, and the ReplacingFile takes its new file with it.
 */
#include "Spreadsheet.h"

#include "Output.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

namespace korva::report {

Spreadsheet::Spreadsheet(const QString &path, const QString &sheetName) : m_path(path), m_file(path)
{
    // The new file is created first, in the target's folder. If that fails, nothing has been
    // allocated yet.
    if (!m_file.open())
        throw OutputError(QStringLiteral("Não foi possível criar a planilha %1: %2")
                              .arg(path, m_file.errorString())
                              .toStdString());
    // Constant-memory mode flushes each row once a later one is started, so cells must be written
    // row by row in increasing order.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    // writtenPath() closes the device, so the library can open the file by its name.
    m_book = workbook_new_opt(QFile::encodeName(m_file.writtenPath()).constData(), &options);
    if (!m_book)
        throw OutputError(
            QStringLiteral("Não foi possível criar a planilha %1.").arg(path).toStdString());
    m_sheet = workbook_add_worksheet(m_book, sheetName.toUtf8().constData());
    // The formats are made once per workbook and shared by every cell of their kind.
    m_date = workbook_add_format(m_book);
    format_set_num_format(m_date, "dd/mm/yyyy");
    m_dateTime = workbook_add_format(m_book);
    format_set_num_format(m_dateTime, "dd/mm/yyyy hh:mm:ss");
    m_integer = workbook_add_format(m_book);
    format_set_num_format(m_integer, "0");
}

Spreadsheet::~Spreadsheet()
{
    if (m_book)
        lxw_workbook_free(m_book); // an export given up leaves nothing behind (m_file)
}

// Turns a library error code into an OutputError that names the call that failed.
void Spreadsheet::check(int error, const char *what)
{
    if (error != LXW_NO_ERROR)
        throw OutputError(
            QStringLiteral("%1: %2")
                .arg(QString::fromUtf8(what), QString::fromUtf8(lxw_strerror(lxw_error(error))))
                .toStdString());
}

void Spreadsheet::writeText(int row, int column, const QString &text)
{
    check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                 text.toUtf8().constData(), nullptr),
          "worksheet_write_string");
}

void Spreadsheet::writeNumber(int row, int column, double value)
{
    check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr),
          "worksheet_write_number");
}

void Spreadsheet::writeInteger(int row, int column, qint64 value)
{
    // Integers are stored as numbers with the "0" format, so they show without decimals.
    check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), double(value),
                                 m_integer),
          "worksheet_write_number");
}

void Spreadsheet::writeDateTime(int row, int column, const QDateTime &value, bool withTime)
{
    lxw_datetime dt{};
    dt.year = value.date().year();
    dt.month = value.date().month();
    dt.day = value.date().day();
    // Without time, hour, minute and second keep their zeroed values, so the cell holds midnight
    // of that date. With time, the milliseconds are dropped.
    if (withTime) {
        dt.hour = value.time().hour();
        dt.min = value.time().minute();
        dt.sec = value.time().second();
    }
    check(worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(column), &dt,
                                   withTime ? m_dateTime : m_date),
          "worksheet_write_datetime");
}

void Spreadsheet::save()
{
    // m_book is cleared before closing, so the destructor never frees a workbook that
    // workbook_close has already freed.
    lxw_workbook *book = m_book;
    m_book = nullptr; // closing frees the workbook, whatever its outcome
    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR)
        throw OutputError(QStringLiteral("Não foi possível gravar a planilha %1: %2")
                              .arg(m_path, QString::fromUtf8(lxw_strerror(error)))
                              .toStdString());
    // the whole file takes the old one's place in one step
    if (!m_file.commit())
        throw OutputError(QStringLiteral("Não foi possível gravar a planilha %1: %2")
                              .arg(m_path, m_file.errorString())
                              .toStdString());
}

} // namespace korva::report
