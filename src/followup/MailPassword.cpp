/*
 * Protects a company's mail password by binding it to the company, the SMTP host and port and the
 * account, and reads it back. Both directions use the same binding text from mailBinding, so a
 * password is only read back under the account it was stored for. When a password turns out to be
 * in the older form, readStoredPassword protects it again, bound, and rewrites the company row.
 * That rewrite only happens if the row still holds what was read.
 */
#include "MailPassword.h"

#include "mail/SendMail.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"

namespace korva::followup {

QString mailBinding(const MailAccount &account)
{
    // Host and user are trimmed and lowercased, so case or spaces make no difference: company 3,
    // host " Mail.Local ", port 587, user "Compras" give
    // "empresa=3;host=mail.local;porta=587;usuario=compras".
    return QStringLiteral("empresa=%1;host=%2;porta=%3;usuario=%4")
        .arg(account.company)
        .arg(account.host.trimmed().toLower())
        .arg(account.port)
        .arg(account.user.trimmed().toLower());
}

QString protectPassword(const MailAccount &account, const QByteArray &password)
{
    const QByteArray binding = mailBinding(account).toUtf8();
    const char *protectedForm = EncryptVinculado(password.constData(), binding.constData());
    // A null pointer from the library becomes a null string, which callers test with isNull.
    return protectedForm ? QString::fromLatin1(protectedForm) : QString();
}

StoredPassword readStoredPassword(const MailAccount &account, const QString &stored)
{
    // A blank column means nothing is remembered, and the library is not called.
    if (stored.trimmed().isEmpty())
        return {};
    // Latin-1 matches the form protectPassword stores.
    const QByteArray text = stored.toLatin1();
    const QByteArray binding = mailBinding(account).toUtf8();
    const char *plain = DecryptVinculado(text.constData(), binding.constData());
    if (!plain)
        return {QString(), QString::fromUtf8(UltimoErro())};
    StoredPassword out{QString::fromUtf8(plain), QString()};
    const bool older = SenhaFormaAntiga() == 1;
    EsquecerSenha(); // the library's copy goes: the caller holds the only one
    if (older) {
        QByteArray secret = out.password.toUtf8();
        const QString bound = protectPassword(account, secret);
        // The plain copy made for protecting is zeroed once it is no longer needed.
        secret.fill('\0');
        // With no usable key nothing is written, but the password read is still returned.
        if (!bound.isNull()) {
            // only over what was read: another buyer's newer password stays
            db::Query update;
            update.setSql(QStringLiteral(
                "UPDATE /*PRG# 1590*/ KORVA_FIS.EMPRESA SET SENHA_AUTENTICACAO = :NOVA WHERE "
                "CODIGO_EMPRESA = :EMPRESA AND SENHA_AUTENTICACAO = :LIDA"));
            update.paramByName(QStringLiteral("NOVA")).setAsString(bound);
            update.paramByName(QStringLiteral("EMPRESA")).setAsInteger(account.company);
            update.paramByName(QStringLiteral("LIDA")).setAsString(stored);
            try {
                update.exec();
            } catch (const db::ConnectionLost &) {
                // A lost connection goes to the caller; other database errors only skip the
                // rewrite.
                throw;
            } catch (const db::Error &) {
                // not written (a user who may only read): read again in the older form next time
            }
        }
    }
    return out;
}

} // namespace korva::followup
