#pragma once

#include "DbExport.h"

#include <QByteArray>
#include <QString>
#include <exception>

namespace korva::db {

// A failure of the data access layer or of the database server. message() is the text as the
// server (or the layer) worded it; statement() and where() help support read the technical text.
class KORVA_DB_EXPORT Error : public std::exception
{
public:
    explicit Error(QString message, QString statement = {}, QString nativeCode = {},
                   QString where = {});

    const char *what() const noexcept override { return m_what.constData(); }
    const QString &message() const { return m_message; }
    const QString &statement() const { return m_statement; }
    const QString &nativeCode() const { return m_nativeCode; }
    const QString &where() const { return m_where; }
    // Everything known about the failure, for the technical information of the error window.
    QString technicalText() const;

private:
    QString m_message;
    QString m_statement;
    QString m_nativeCode;
    QString m_where;
    QByteArray m_what;
};

// The server closed the session (restarted, the network cut, the session ended by an
// administrator). Whatever the failed statement and its transaction were writing is not stored;
// Connection::reconnect() opens the session again.
class KORVA_DB_EXPORT ConnectionLost : public Error
{
public:
    explicit ConnectionLost(QString message, QString statement = {}, QString nativeCode = {},
                            QString where = {}, bool uncertain = false)
        : Error(std::move(message), std::move(statement), std::move(nativeCode), std::move(where)),
          m_uncertain(uncertain)
    {}
    static QString text();
    // lost while a commit (or a statement writing on its own) was on the way: the work may or may
    // not be stored
    static QString uncertainText();
    bool uncertain() const { return m_uncertain; }

private:
    bool m_uncertain = false;
};

// Another program holds the database's write lock (SQLite), or another session a row or table
// (PostgreSQL), for longer than the wait allows, or the server broke a deadlock by failing this
// statement: nothing of the statement or its transaction is stored, and trying again may work.
class KORVA_DB_EXPORT Busy : public Error
{
public:
    using Error::Error;
    static QString text();
    // the text naming the logins that hold what the statement waited for (none known: the
    // text without names)
    static QString heldText(const QStringList &holders);
    // the table whose row the statement waited for, as the server named it, and the row's
    // place in it ("(0,1)") (PostgreSQL)
    QString table() const;
    QString tuple() const;
};

// The silent abort: a handler that has already told the user ends the action with it. It is
// never shown.
class KORVA_DB_EXPORT Abort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// A write refused by a rule checked inside its transaction: the transaction is rolled back as
// the refusal leaves it, and the action's guard tells the user the text (an error box) once no
// lock is held any more. Elsewhere it stops the action as the silent abort does.
class KORVA_DB_EXPORT Refused : public Abort
{
public:
    explicit Refused(QString text) : m_text(std::move(text)) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Raises the silent abort.
[[noreturn]] KORVA_DB_EXPORT void abort();

} // namespace korva::db
