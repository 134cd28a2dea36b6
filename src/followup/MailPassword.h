#pragma once

// A company's remembered mail password, bound to where it goes: the company, its SMTP server's
// host and port and the account. The window's "Enviar Pendências" and the scheduled reminders
// read and keep it through here.
#include <QString>

namespace korva::followup {

struct MailAccount
{
    int company = 0;
    QString host;
    int port = 0;
    QString user;
};

// What the password is bound to, as the protected form records it.
QString mailBinding(const MailAccount &account);

struct StoredPassword
{
    QString password; // empty when none is remembered or it cannot be read
    QString problem;  // why it cannot be read (the server changed, another key); empty when it can
};

// The remembered password back. One of the older, unbound form is stored again bound (when the
// row still holds what was read); one bound to another server or account is never given out.
StoredPassword readStoredPassword(const MailAccount &account, const QString &stored);

// The protected form to store, or a null string (reason: the mail library's) when there is no
// usable key.
QString protectPassword(const MailAccount &account, const QByteArray &password);

} // namespace korva::followup
