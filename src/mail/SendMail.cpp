/*
 * Exposes a C interface that sends mail over SMTP with libcurl and keeps SMTP passwords encrypted
 * with libsodium under a key configured for the installation. Each entry point records its outcome
 * in thread_local state: returned strings point into result, which the next call on the same
 * thread or EsquecerSenha replaces, and UltimoErro gives the reason of the last failure. Enviar
 * checks the addresses, builds a multipart MIME message with a base64 UTF-8 body and base64
 * attachments, and then relies on three curl callbacks sharing an Upload to hold the message back
 * until authentication was sent and to tell the caller as the hand-over starts. Two stored forms
 * exist: k1 with secretbox, and k2 with an AEAD cipher bound to a value given by the caller, plus
 * digests that tell which of key or binding changed.
 */
#include "SendMail.h"

#include "platform/db/Error.h"
#include "platform/db/Settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringDecoder>
#include <QUuid>

#include <curl/curl.h>
#include <sodium.h>

#include <string>

namespace {

// The reason of the last failure on this thread; every entry point except the flag readers clears
// it at its start.
thread_local std::string lastError;
// Set only by EnviarComAviso, and only when libcurl reports CURLE_LOGIN_DENIED.
thread_local bool lastErrorCredentials = false;
// Backing store of every returned char pointer; a later call on the same thread overwrites it.
thread_local std::string result;
// Set by DecryptVinculado when it read a value in the older k1 form.
thread_local bool lastWasOldForm = false;

// Caller texts are cut to this many characters, and Encrypt and EncryptVinculado refuse a stored
// form longer than it.
constexpr qsizetype shortTextLength = 255;

// UTF-8, or ISO 8859-1 from a caller that still sends its single-byte code page
QString callerText(const QByteArray &bytes)
{
    // Stateless, so hasError reflects only these bytes; a single invalid sequence makes the whole
    // text be read as Latin-1, so a lone byte 0xE9 becomes "é".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// a short text of the caller, cut where the interface cuts it
QString shortText(const char *text)
{
    // A null pointer gives an empty text; left counts UTF-16 units, not bytes.
    return text ? callerText(QByteArray(text)).left(shortTextLength) : QString();
}

void fail(const QString &why)
{
    // Only the last reason is kept; a later fail on the same thread replaces it.
    lastError = why.toStdString();
}

// an address as it may be shown in a reason: its control characters made visible
QString shown(const QString &address)
{
    // "a\nb" becomes "a\x0ab", so the reason shows where the control character was.
    QString out;
    for (const QChar c : address)
        out += c.unicode() < 0x20 || c.unicode() == 0x7f
                   ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QChar(u'0'))
                   : QString(c);
    return out;
}

// Why an address is not one plain address (empty when it is). It goes into the SMTP commands
// and the headers: a line break or an angle bracket there would let a stored address add
// recipients or commands of its own.
QString addressProblem(const QString &address)
{
    // The checks run in this order and the first problem found is the one reported; isSpace also
    // catches Unicode spaces.
    for (const QChar c : address) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("tem um caractere de controle");
        if (c == u'<' || c == u'>')
            return QStringLiteral("tem \"<\" ou \">\"");
        if (c.isSpace())
            return QStringLiteral("tem espaço");
    }
    const qsizetype at = address.indexOf(u'@');
    // Exactly one "@", neither first nor last: "@x", "a@" and "a@b@c" are refused, while "a@b"
    // passes, since no dot is required.
    if (at <= 0 || at != address.lastIndexOf(u'@') || at == address.size() - 1)
        return QStringLiteral("não é um endereço (nome@domínio)");
    return QString();
}

// The addresses of a field ("a@x.com; b@y.com" or "a@x.com, b@y.com"), each checked.
bool addressesOf(const QString &field, const QString &role, QStringList &out)
{
    out.clear();
    for (const QString &piece : field.split(QRegularExpression(QStringLiteral("[;,]")))) {
        const QString address = piece.trimmed();
        if (address.isEmpty())
            continue;
        if (const QString problem = addressProblem(address); !problem.isEmpty()) {
            fail(QStringLiteral("O endereço de %1 \"%2\" %3; a mensagem não foi enviada.")
                     .arg(role, shown(address), problem));
            // The first bad address stops the scan with out partly filled; every caller returns on
            // false without using it.
            return false;
        }
        out << address;
    }
    return true;
}

QByteArray wrapped(const QByteArray &base64)
{
    QByteArray out;
    // Lines of 76 characters each ending in CRLF: 100 base64 characters become one line of 76 and
    // one of 24.
    for (qsizetype at = 0; at < base64.size(); at += 76)
        out += base64.mid(at, 76) + "\r\n";
    return out;
}

// A header value as MIME encoded words where it is not plain ASCII, each word short enough
// for a header line.
QByteArray headerText(const QString &text)
{
    // Only printable ASCII 32–126 passes unchanged; a tab or any accented letter sends the whole
    // value through encoded words.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](QChar c) { return c.unicode() >= 32 && c.unicode() < 127; });
    if (ascii)
        return text.toLatin1();
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString piece(text[i]);
        // A surrogate pair is taken together, so no encoded word splits a character.
        if (text[i].isHighSurrogate() && i + 1 < text.size())
            piece += text[++i];
        const QByteArray utf8 = piece.toUtf8();
        // 45 bytes encode to 60 base64 characters, so each word, with "=?UTF-8?B?" and "?=", is 72
        // characters long.
        if (chunk.size() + utf8.size() > 45) {
            words << chunk;
            chunk.clear();
        }
        chunk += utf8;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray out;
    for (const QByteArray &w : words) {
        // Words after the first start a folded continuation line, CRLF followed by a space.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray address(const QString &mail)
{
    // The angle brackets are added here; addressesOf has already refused addresses that contain
    // them or control characters.
    return "<" + mail.trimmed().toUtf8() + ">";
}

QByteArray addressList(const QStringList &mails)
{
    QList<QByteArray> out;
    for (const QString &m : mails)
        out << address(m);
    return out.join(", ");
}

QByteArray contentType(const QString &fileName)
{
    // The suffix is compared in lower case, so "Rel.PDF" is sent as application/pdf; unknown
    // suffixes fall back to octet-stream.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return "application/pdf";
    if (suffix == QLatin1String("xls"))
        return "application/vnd.ms-excel";
    if (suffix == QLatin1String("xlsx"))
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    return "application/octet-stream";
}

// State shared by the read, debug and progress callbacks through their data pointers for a single
// transfer.
struct Upload
{
    QByteArray data;
    qsizetype sent = 0;
    bool authenticationRequired = false;
    bool authenticated = false; // the AUTH command went to the server
    bool refused = false;       // the transfer was stopped before the message
    // told once, as the message itself starts to go
    int (*handingOver)(void *) = nullptr;
    void *context = nullptr;
    bool handedOver = false;
    bool stoppedByCaller = false;
};

// The server is told nothing of the message until it has authenticated the sender when that
// was asked for (libcurl quietly skips AUTH on a server that does not offer it).
size_t readMessage(char *buffer, size_t size, size_t count, void *data)
{
    auto *upload = static_cast<Upload *>(data);
    // If authentication was asked for and no AUTH has gone out yet, the message is not released.
    if (upload->authenticationRequired && !upload->authenticated) {
        upload->refused = true;
        return CURL_READFUNC_ABORT;
    }
    // the server asked for the message (it took the envelope): the hand-over starts now
    if (!upload->handedOver) {
        upload->handedOver = true;
        // A nonzero answer from the caller's hand-over callback stops the transfer before any byte
        // of the message is sent.
        if (upload->handingOver && upload->handingOver(upload->context) != 0) {
            upload->stoppedByCaller = true;
            return CURL_READFUNC_ABORT;
        }
    }
    const qsizetype room = qsizetype(size * count);
    // Copies at most the room libcurl offers; once everything is sent n is 0, which ends the
    // upload.
    const qsizetype n = std::min(room, upload->data.size() - upload->sent);
    memcpy(buffer, upload->data.constData() + upload->sent, size_t(n));
    upload->sent += n;
    return size_t(n);
}

// Sees the commands sent; nothing of it is kept or logged (AUTH carries the credentials).
int watchCommands(CURL *, curl_infotype type, char *text, size_t size, void *data)
{
    auto *upload = static_cast<Upload *>(data);
    // Only the lines sent to the server are examined; replies and data are ignored.
    if (type != CURLINFO_HEADER_OUT)
        return 0;
    // MIME headers never reach this check as commands; a MAIL FROM seen before any AUTH while
    // authentication is required marks the transfer refused.
    if (size >= 5 && strncmp(text, "AUTH ", 5) == 0)
        upload->authenticated = true;
    else if (size >= 10 && strncmp(text, "MAIL FROM:", 10) == 0 && upload->authenticationRequired &&
             !upload->authenticated)
        upload->refused = true;
    return 0;
}

// Stops the transfer as soon as the sender is announced without having authenticated.
int stopRefused(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero return makes libcurl abort the transfer, which stops it at the next progress call
    // after MAIL FROM.
    return static_cast<Upload *>(data)->refused ? 1 : 0;
}

// Wipes a buffer the library filled (sodium_memzero: the compiler may not leave it out).
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
}

void wipe(QString &text)
{
    // The size is the text's byte length, UTF-16 units times sizeof(QChar).
    if (!text.isEmpty())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
}

bool readKey(unsigned char key[crypto_secretbox_KEYBYTES])
{
    QString hex;
    try {
        // An exception while reading the setting becomes the reason and the key counts as missing.
        hex = korva::db::installationSetting("KORVA_MAIL_KEY", QStringLiteral("mail_key"));
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        return false;
    }
    QByteArray text = hex.trimmed().toLatin1();
    QByteArray bytes = QByteArray::fromHex(text);
    // fromHex skips characters that are not hex digits, so a 64-character text with a stray letter
    // yields fewer bytes; both sizes must match for the key to be used.
    const bool usable =
        text.size() == 2 * crypto_secretbox_KEYBYTES && bytes.size() == crypto_secretbox_KEYBYTES;
    if (usable)
        memcpy(key, bytes.constData(), crypto_secretbox_KEYBYTES);
    // the key's text leaves no copy behind
    wipe(bytes);
    wipe(text);
    wipe(hex);
    if (!usable) {
        fail(QStringLiteral("A chave de proteção das senhas de e-mail (KORVA_MAIL_KEY ou a linha "
                            "mail_key= do arquivo de configuração) não está definida ou não tem "
                            "64 dígitos hexadecimais."));
        return false;
    }
    return true;
}

// Stored forms start with these prefixes; Decrypt accepts only the first and DecryptVinculado
// tells them apart by the second.
const char prefix[] = "k1:";
const char boundPrefix[] = "k2:";

// A short keyed digest (the installation's key): the stored form carries one of the key and one
// of the binding, so that a reading that fails can say which of the two changed.
QByteArray keyedDigest(const unsigned char *key, const QByteArray &what, size_t length)
{
    // The digest of length bytes is returned as hex, so 4 bytes give 8 characters and 8 bytes give
    // 16.
    QByteArray out(qsizetype(length), '\0');
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), length,
                       reinterpret_cast<const unsigned char *>(what.constData()),
                       size_t(what.size()), key, crypto_secretbox_KEYBYTES);
    return out.toHex();
}

const QByteArray bindingChanged =
    QByteArrayLiteral("o servidor de e-mail da empresa mudou: informe a senha novamente");

} // namespace

extern "C" {

int Enviar(const char *HostPop3, int PortaPop3, const char *UsuarioPop3, const char *SenhaPop3,
           const char *HostSmtp, int PortaSmtp, const char *UsuarioSmtp, const char *SenhaSmtp,
           const char *Remetente, const char *NomeRemetente, const char *Destinatario,
           const char *Assunto, const char *const *Anexos, const wchar_t *Mensagem,
           int Autenticacao, int ConexaoSegura, const char *ResponderPara, int TempoLimite,
           int AnexosObrigatorios)
{
    // Enviar is EnviarComAviso with no hand-over callback.
    return EnviarComAviso(HostPop3, PortaPop3, UsuarioPop3, SenhaPop3, HostSmtp, PortaSmtp,
                          UsuarioSmtp, SenhaSmtp, Remetente, NomeRemetente, Destinatario, Assunto,
                          Anexos, Mensagem, Autenticacao, ConexaoSegura, ResponderPara, TempoLimite,
                          AnexosObrigatorios, nullptr, nullptr);
}

// The POP3 parameters are unnamed and unused; only the SMTP ones take part.
int EnviarComAviso(const char *, int, const char *, const char *, const char *HostSmtp,
                   int PortaSmtp, const char *UsuarioSmtp, const char *SenhaSmtp,
                   const char *Remetente, const char *NomeRemetente, const char *Destinatario,
                   const char *Assunto, const char *const *Anexos, const wchar_t *Mensagem,
                   int Autenticacao, int ConexaoSegura, const char *ResponderPara, int TempoLimite,
                   int AnexosObrigatorios, int (*AoEntregar)(void *), void *Contexto)
{
    lastError.clear();
    lastErrorCredentials = false;
    try {
        const QString host = shortText(HostSmtp).trimmed();
        const QString from = shortText(Remetente).trimmed();
        QStringList senders, recipients, replyTo;
        // Sender, recipient and reply-to are checked in this order, and the first bad address is
        // the one reported.
        if (!addressesOf(from, QStringLiteral("remetente"), senders) ||
            !addressesOf(shortText(Destinatario), QStringLiteral("destinatário"), recipients) ||
            !addressesOf(shortText(ResponderPara), QStringLiteral("resposta"), replyTo))
            return 0;
        // The check comes after the split, so a field holding only separators or spaces counts as
        // not given.
        if (host.isEmpty() || senders.isEmpty() || recipients.isEmpty()) {
            fail(QStringLiteral("Servidor, remetente ou destinatário não informado."));
            return 0;
        }
        if (senders.size() > 1 || replyTo.size() > 1) {
            fail(QStringLiteral("Um só endereço de remetente e de resposta; a mensagem não foi "
                                "enviada."));
            return 0;
        }
        // Base64 text cannot contain "=_", so this boundary can never occur in the body or in an
        // attachment.
        const QByteArray boundary = "=_korva_" + QUuid::createUuid().toByteArray(QUuid::Id128);
        QByteArray message;
        message +=
            "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
        const QString name = shortText(NomeRemetente).trimmed();
        // The display name is encoded only when present; otherwise From holds just the bracketed
        // address.
        message += "From: " + (name.isEmpty() ? QByteArray() : headerText(name) + " ") +
                   address(senders.first()) + "\r\n";
        message += "To: " + addressList(recipients) + "\r\n";
        if (!replyTo.isEmpty())
            message += "Reply-To: " + address(replyTo.first()) + "\r\n";
        message += "Subject: " + headerText(shortText(Assunto)) + "\r\n";
        // The SMTP host name serves as the domain part of the Message-ID.
        message += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "@" +
                   host.toUtf8() + ">\r\n";
        message += "MIME-Version: 1.0\r\n";
        message += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
        message += "--" + boundary + "\r\n";
        message += "Content-Type: text/plain; charset=UTF-8\r\n";
        message += "Content-Transfer-Encoding: base64\r\n\r\n";
        // A null message gives an empty body, which still goes out as a text part.
        const QString body = Mensagem ? QString::fromWCharArray(Mensagem) : QString();
        message += wrapped(body.toUtf8().toBase64());
        // Anexos is a null-terminated array, and a null array means no attachments.
        for (const char *const *file = Anexos; file && *file; ++file) {
            const QString path = callerText(QByteArray(*file));
            QFile attachment(path);
            if (!attachment.open(QIODevice::ReadOnly)) {
                // With AnexosObrigatorios 1 an unreadable file stops the whole sending; with any
                // other value it is left out and the rest goes.
                if (AnexosObrigatorios == 1) {
                    fail(QStringLiteral("O anexo %1 não pôde ser lido.").arg(path));
                    return 0;
                }
                continue;
            }
            const QString fileName = QFileInfo(path).fileName();
            message += "--" + boundary + "\r\n";
            message += "Content-Type: " + contentType(fileName) + "; name=\"" +
                       headerText(fileName) + "\"\r\n";
            message +=
                "Content-Disposition: attachment; filename=\"" + headerText(fileName) + "\"\r\n";
            message += "Content-Transfer-Encoding: base64\r\n\r\n";
            message += wrapped(attachment.readAll().toBase64());
        }
        message += "--" + boundary + "--\r\n";

        CURL *curl = curl_easy_init();
        if (!curl) {
            fail(QStringLiteral("Não foi possível iniciar o envio."));
            return 0;
        }
        // The Upload lives on the stack; the callbacks reach it only during curl_easy_perform
        // below.
        Upload upload;
        upload.data = message;
        upload.authenticationRequired = Autenticacao == 1;
        upload.handingOver = AoEntregar;
        upload.context = Contexto;
        const bool implicitTls = ConexaoSegura == 1 && PortaSmtp == 465;
        const QByteArray url = (implicitTls ? QByteArray("smtps://") : QByteArray("smtp://")) +
                               host.toUtf8() + ":" + QByteArray::number(PortaSmtp);
        const QByteArray mailFrom = address(senders.first());
        const QByteArray user = shortText(UsuarioSmtp).toUtf8();
        const QByteArray password = shortText(SenhaSmtp).toUtf8();
        curl_slist *envelope = nullptr;
        // These are the envelope recipients; the To header carries the same list.
        for (const QString &recipient : std::as_const(recipients))
            envelope = curl_slist_append(envelope, address(recipient).constData());
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        // A limit of zero or less becomes 60 seconds for the whole transfer.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(TempoLimite > 0 ? TempoLimite : 60));
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
        // The CA file comes from the installation setting, then from CURL_CA_BUNDLE, and otherwise
        // libcurl's own default is used.
        QByteArray authorities = QFile::encodeName(
            korva::db::installationSetting("KORVA_MAIL_CA_FILE", QStringLiteral("mail_ca_file")));
        if (authorities.isEmpty())
            authorities = qgetenv("CURL_CA_BUNDLE");
        if (!authorities.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, authorities.constData());
        if (ConexaoSegura == 1) {
            if (!implicitTls)
                curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        } else {
            // encrypted whenever the server can: a server that offers STARTTLS never sees the
            // password in clear text; its certificate is not checked (the flag 1 asks for that)
            curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
            curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        }
        // Credentials go to libcurl only when authentication was asked for; otherwise no AUTH is
        // sent and the Upload does not require one.
        if (upload.authenticationRequired) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        }
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, envelope);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
        curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, watchCommands);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &upload);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L); // to the watcher only, never printed
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopRefused);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &upload);
        // The progress callback is called only when NOPROGRESS is 0, so stopRefused would never
        // run without it.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        const CURLcode code = curl_easy_perform(curl);
        // The list and the handle are freed before the outcome is read; only the Upload flags and
        // the code are needed after this.
        curl_slist_free_all(envelope);
        curl_easy_cleanup(curl);
        // The password bytes are zeroed once libcurl, which received a pointer to them, is
        // finished.
        sodium_memzero(const_cast<char *>(password.constData()), size_t(password.size()));
        // Both stops make libcurl fail with an abort code, so the flags are checked first to
        // report the real cause: the caller's stop, then the missing authentication.
        if (upload.stoppedByCaller) {
            fail(QStringLiteral("O envio foi interrompido antes de a mensagem ser entregue."));
            return 0;
        }
        if (upload.refused) {
            fail(QStringLiteral("O servidor %1 não ofereceu autenticação; a mensagem não foi "
                                "enviada.")
                     .arg(host));
            return 0;
        }
        if (code != CURLE_OK) {
            // Only a refused login raises the credentials flag; every other failure reports
            // libcurl's text with host and port.
            lastErrorCredentials = code == CURLE_LOGIN_DENIED;
            fail(lastErrorCredentials
                     ? QStringLiteral("O servidor %1 recusou o usuário ou a senha.").arg(host)
                     : QStringLiteral("%1 (servidor %2, porta %3)")
                           .arg(QString::fromUtf8(curl_easy_strerror(code)), host)
                           .arg(PortaSmtp));
            return 0;
        }
        return 1;
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
        return 0;
    }
}

const char *Encrypt(const char *Senha)
{
    lastError.clear();
    // sodium_init may be called repeatedly; only a negative result means the library cannot work.
    if (sodium_init() < 0) {
        fail(QStringLiteral("A biblioteca de criptografia não pôde ser iniciada."));
        return nullptr;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!readKey(key))
        return nullptr;
    const QByteArray plain = shortText(Senha).toUtf8();
    // Layout: 24 bytes of nonce, then the 16-byte MAC and the ciphertext that
    // crypto_secretbox_easy writes, 40 + n bytes in all.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    // A fresh random nonce on every call, so the same password gives a different stored text each
    // time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          size_t(plain.size()), nonce, key);
    sodium_memzero(key, sizeof key);
    // "k1:" plus base64: an 8-byte password gives 48 bytes, 64 base64 characters and 67 in all;
    // passwords up to 149 bytes fit in 255.
    result = prefix + box.toBase64().toStdString();
    // result already holds the long value, but the caller gets null and the reason.
    if (result.size() > size_t(shortTextLength)) {
        fail(QStringLiteral("A senha é longa demais para ser guardada."));
        return nullptr;
    }
    return result.c_str();
}

const char *Decrypt(const char *SenhaProtegida)
{
    lastError.clear();
    // A null or blank value decrypts to an empty password with no error.
    const QByteArray text = QByteArray(SenhaProtegida ? SenhaProtegida : "").trimmed();
    if (text.isEmpty()) {
        result.clear();
        return result.c_str();
    }
    if (sodium_init() < 0) {
        fail(QStringLiteral("A biblioteca de criptografia não pôde ser iniciada."));
        return nullptr;
    }
    // A value without the k1 prefix yields an empty box and falls into the format error below.
    const QByteArray box = text.startsWith(prefix)
                               ? QByteArray::fromBase64(text.mid(int(strlen(prefix))))
                               : QByteArray();
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    unsigned char key[crypto_secretbox_KEYBYTES];
    // The format is checked before the key is read, so a malformed value fails even where no key
    // is configured.
    if (box.size() < overhead) {
        fail(QStringLiteral("A senha guardada não está no formato protegido desta instalação."));
        return nullptr;
    }
    if (!readKey(key))
        return nullptr;
    // The plaintext is the box minus its 40 bytes of nonce and MAC.
    std::string plain(size_t(box.size() - overhead), '\0');
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const int opened = crypto_secretbox_open_easy(
        reinterpret_cast<unsigned char *>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
        size_t(box.size() - crypto_secretbox_NONCEBYTES), nonce, key);
    sodium_memzero(key, sizeof key);
    if (opened != 0) {
        fail(QStringLiteral("A senha guardada não pode ser lida com a chave desta instalação."));
        return nullptr;
    }
    result = plain; // UTF-8, as every short text of the library may be
    // The local copy is wiped; the password now lives only in result until EsquecerSenha.
    sodium_memzero(plain.data(), plain.size());
    return result.c_str();
}

const char *EncryptVinculado(const char *Senha, const char *Vinculo)
{
    lastError.clear();
    if (sodium_init() < 0) {
        fail(QStringLiteral("A biblioteca de criptografia não pôde ser iniciada."));
        return nullptr;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!readKey(key))
        return nullptr;
    // The same installation key serves both forms, which this size check guarantees.
    static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == crypto_secretbox_KEYBYTES);
    QByteArray plain = shortText(Senha).toUtf8();
    // The binding goes in as associated data: it is not stored, and the same value must be given
    // again to decrypt.
    const QByteArray binding(Vinculo ? Vinculo : "");
    // Layout: 24 bytes of nonce, then the ciphertext followed by its 16-byte tag.
    QByteArray box(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size() +
                       crypto_aead_xchacha20poly1305_ietf_ABYTES,
                   '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &written,
        reinterpret_cast<const unsigned char *>(plain.constData()), size_t(plain.size()),
        reinterpret_cast<const unsigned char *>(binding.constData()), size_t(binding.size()),
        nullptr, nonce, key);
    sodium_memzero(plain.data(), size_t(plain.size()));
    // "k2:", 8 hex digits of key digest, ":", 16 of binding digest, ":" and base64; the fixed 29
    // characters leave 224 for base64, 168 bytes, so passwords up to 128 bytes fit.
    result = std::string(boundPrefix) + keyedDigest(key, "chave", 4).toStdString() + ':' +
             keyedDigest(key, "vinculo:" + binding, 8).toStdString() + ':' +
             box.toBase64().toStdString();
    sodium_memzero(key, sizeof key);
    if (result.size() > size_t(shortTextLength)) {
        fail(QStringLiteral("A senha é longa demais para ser guardada."));
        return nullptr;
    }
    return result.c_str();
}

const char *DecryptVinculado(const char *SenhaProtegida, const char *Vinculo)
{
    lastError.clear();
    lastWasOldForm = false;
    const QByteArray text = QByteArray(SenhaProtegida ? SenhaProtegida : "").trimmed();
    // A value not in the k2 form goes to Decrypt; the old-form flag is raised only when that
    // succeeds on a non-empty value.
    if (!text.startsWith(boundPrefix)) {
        const char *plain = Decrypt(SenhaProtegida);
        lastWasOldForm = plain && !text.isEmpty();
        return plain;
    }
    if (sodium_init() < 0) {
        fail(QStringLiteral("A biblioteca de criptografia não pôde ser iniciada."));
        return nullptr;
    }
    // Base64 never contains ":", so a well-formed value splits into exactly three parts.
    const QList<QByteArray> parts = text.mid(int(strlen(boundPrefix))).split(':');
    const QByteArray box = parts.size() == 3 ? QByteArray::fromBase64(parts[2]) : QByteArray();
    const qsizetype overhead =
        crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES;
    // Any other number of parts leaves box empty and fails here, which keeps parts[0] and parts[1]
    // below within range.
    if (box.size() < overhead) {
        fail(QStringLiteral("A senha guardada não está no formato protegido desta instalação."));
        return nullptr;
    }
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!readKey(key))
        return nullptr;
    const QByteArray binding(Vinculo ? Vinculo : "");
    // The digests only choose the message; whether the password opens is decided by the decryption
    // itself.
    const bool sameKey = keyedDigest(key, "chave", 4) == parts[0];
    const bool sameBinding = keyedDigest(key, "vinculo:" + binding, 8) == parts[1];
    std::string plain(size_t(box.size() - overhead), '\0');
    unsigned long long length = 0;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const int opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char *>(plain.data()), &length, nullptr,
        nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
        size_t(box.size() - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES),
        reinterpret_cast<const unsigned char *>(binding.constData()), size_t(binding.size()), nonce,
        key);
    sodium_memzero(key, sizeof key);
    if (opened != 0) {
        sodium_memzero(plain.data(), plain.size());
        // A changed key is reported first, then a changed binding, and with both matching the
        // stored text itself must have been altered.
        if (!sameKey)
            fail(QStringLiteral("A senha guardada não pode ser lida com a chave desta "
                                "instalação."));
        else if (!sameBinding)
            fail(QString::fromUtf8(bindingChanged));
        else
            fail(QStringLiteral("A senha guardada foi alterada e não pode ser lida."));
        return nullptr;
    }
    // length is the size written by the decryption, which sets the password's exact length.
    result.assign(plain.data(), size_t(length));
    sodium_memzero(plain.data(), plain.size());
    return result.c_str();
}

int SenhaFormaAntiga(void)
{
    // Reflects the last DecryptVinculado on this thread; nothing else changes it.
    return lastWasOldForm ? 1 : 0;
}

void EsquecerSenha(void)
{
    // The returned password is zeroed before result is emptied, so no copy stays in memory on this
    // thread.
    if (!result.empty())
        sodium_memzero(result.data(), result.size());
    result.clear();
}

const char *UltimoErro(void)
{
    // Empty after a call that succeeded, since each entry point clears the reason at its start.
    return lastError.c_str();
}

int UltimoErroCredenciais(void)
{
    // Meaningful after EnviarComAviso; no other entry point sets or clears the flag.
    return lastErrorCredentials ? 1 : 0;
}

} // extern "C"
