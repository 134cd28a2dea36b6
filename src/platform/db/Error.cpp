/*
 * Builds the texts that the data layer's exceptions carry. technicalText joins whichever details a
 * failure has. ConnectionLost and Busy supply the fixed wording shown to the user. Busy recovers
 * the waited-for table and row by matching the text its statement holds, so callers can ask
 * Connection::lockHolders who holds them.
 */
#include "Error.h"

#include <QRegularExpression>

namespace korva::db {

// m_what is declared last, so it is initialized after m_message has taken the moved-in text;
// what() returns those UTF-8 bytes, which live as long as the error.
Error::Error(QString message, QString statement, QString nativeCode, QString where)
    : m_message(std::move(message)), m_statement(std::move(statement)),
      m_nativeCode(std::move(nativeCode)), m_where(std::move(where)), m_what(m_message.toUtf8())
{}

QString Error::technicalText() const
{
    QString text = m_message;
    // Empty parts are left out: message "x", code "40001" and statement "UPDATE t" give
    // "x\nCódigo: 40001\nComando:\nUPDATE t".
    if (!m_nativeCode.isEmpty())
        text += QStringLiteral("\nCódigo: ") + m_nativeCode;
    if (!m_where.isEmpty())
        text += QStringLiteral("\nOrigem: ") + m_where;
    if (!m_statement.isEmpty())
        text += QStringLiteral("\nComando:\n") + m_statement;
    return text;
}

QString ConnectionLost::text()
{
    return QStringLiteral("A conexão com o servidor foi perdida (o servidor foi reiniciado ou a "
                          "rede caiu). Nada desta operação foi gravado, e o que você digitou "
                          "continua na tela.");
}

QString ConnectionLost::uncertainText()
{
    return QStringLiteral(
        "A conexão com o servidor foi perdida no meio da gravação: não se sabe se "
        "ela chegou ao banco. Depois de reconectar, confira os dados antes de "
        "gravar de novo; o que você digitou continua na tela.");
}

QString Busy::text()
{
    return QStringLiteral("Outro programa está gravando neste banco de dados e não o liberou a "
                          "tempo. Nada desta operação foi gravado, e o que você digitou continua "
                          "na tela: tente de novo em instantes.");
}

QString Busy::heldText(const QStringList &holders)
{
    // Holders are joined with ", " inside parentheses; with none, the sentence names nobody.
    const QString who = holders.isEmpty() ? QStringLiteral("Outro comprador ou programa")
                                          : QStringLiteral("Outro comprador ou programa (%1)")
                                                .arg(holders.join(QStringLiteral(", ")));
    return who + QStringLiteral(" está gravando o que esta operação precisa gravar e não o "
                                "liberou a tempo. Nada desta operação foi gravado, e o que você "
                                "digitou continua na tela: tente de novo em instantes.");
}

QString Busy::table() const
{
    // "while updating tuple (0,1) in relation "ordem_compra"", from the server's context
    static const QRegularExpression relation(QStringLiteral("relation \"([^\"]+)\""));
    // Connection::controlFailed stores the SQL plus the server's text as the statement, so the
    // context is found there; without a match the result is empty, and lockHolders then asks
    // nothing.
    const QRegularExpressionMatch match = relation.match(statement());
    return match.hasMatch() ? match.captured(1) : QString();
}

QString Busy::tuple() const
{
    // The capture keeps the parentheses, giving "(0,1)", the form lockHolders casts to tid.
    static const QRegularExpression place(QStringLiteral("tuple (\\(\\d+,\\d+\\)) in relation"));
    const QRegularExpressionMatch match = place.match(statement());
    return match.hasMatch() ? match.captured(1) : QString();
}

void abort()
{
    throw Abort();
}

} // namespace korva::db
