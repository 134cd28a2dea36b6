#pragma once

// Small reads and writes on the shared connection that every window uses. Each runs one
// statement on a query of its own, released before returning (also on failure).
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QVariant>

class QWidget;

namespace korva {

namespace db {
class Query;
}

QVariant LookupValue(const QString &table, const QString &resultColumn, const QString &keyColumn,
                     const QString &extraCondition, const QVariant &keyValue);
QVariant GetConfigValue(const QString &column);
int GetDefaultCompany();
QString CompanyNameOrAll(double company);
// the current company's logo; a null image when there is none or it cannot be read
QImage LoadCompanyLogo();
QDateTime GetServerDateTime();
QString GetDatabaseUser();
double NextSequenceValue(const QString &sequence);
void ClearInClause(int key);
void AddInClauseValue(int key, const QVariant &value);
int GetEntityActiveFlag(double entity);
bool HasUserRight(const QString &operation, const QString &windowName);
// Whether the session's user may only read (PostgreSQL's read-only role): every window opens for
// viewing, as for a user without rights; the server refuses any write all the same.
bool ReadOnlySession();
void SetControlsEditable(QWidget *container, bool editable);
bool DataSetHasChanges(db::Query *dataSet);

} // namespace korva
