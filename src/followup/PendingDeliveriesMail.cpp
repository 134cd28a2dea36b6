// The e-mail path of the follow-up's "Enviar Pendências": the subject and message confirmed by
// the buyer, the account's password asked when the server authenticates, up to four attempts,
// and the password kept (protected) or dropped as the buyer chose.
#include "MailPassword.h"
#include "U_Configuracao_Mail.h"
#include "U_Detalhe_Follow_Up.h"

#include "framework/U_AutenticaSenha.h"
#include "mail/SendMail.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/ui/MessageBox.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>
#include <string>

namespace korva {

namespace {

// The buyer's decision on the password, once the message went out: kept only in its protected
// form, bound to this server and account, and only when asked to. A password that cannot be
// protected (no installation key) is told once and not kept; the message has gone all the same.
// Whether it was kept.
bool keepPassword(const followup::MailAccount &account, const QByteArray &secret, bool keep)
{
    QVariant storedForm;
    if (keep) {
        const QString protectedForm = followup::protectPassword(account, secret);
        if (!protectedForm.isNull()) {
            storedForm = protectedForm;
        } else {
            ui::messageBox(QStringLiteral("O e-mail foi enviado, mas a senha não pode ser "
                                          "lembrada: ") +
                               QString::fromUtf8(UltimoErro()),
                           ui::Icon::Warning);
            keep = false;
        }
    }
    db::Query update;
    update.setSql(QStringLiteral(
        "UPDATE /*PRG# 1590*/ KORVA_FIS.EMPRESA SET SENHA_AUTENTICACAO = :SENHA_AUTENTICACAO, "
        "GRAVAR_SENHA_AUTENTICACAO = :GRAVAR_SENHA_AUTENTICACAO WHERE CODIGO_EMPRESA = "
        ":CODIGO_EMPRESA"));
    update.paramByName(QStringLiteral("SENHA_AUTENTICACAO")).setDataType(db::FieldType::String);
    update.paramByName(QStringLiteral("SENHA_AUTENTICACAO")).setValue(storedForm);
    update.paramByName(QStringLiteral("GRAVAR_SENHA_AUTENTICACAO")).setAsInteger(keep ? 1 : 0);
    update.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(account.company);
    update.exec();
    return keep;
}

QString failureText(const std::exception &e)
{
    if (const auto *error = dynamic_cast<const db::Error *>(&e))
        return error->message();
    return QString::fromLocal8Bit(e.what());
}

} // namespace

void TF_Detalhe_Follow_up::EnviarEmailPendencias(const QStringList &anexos, bool restoreBaixados)
{
    auto restore = [&] {
        if (restoreBaixados)
            ckBaixados->setChecked(true);
    };
    QString subject;
    QString message;
    {
        const std::unique_ptr<TF_Configuracao_Mail> dialog(new TF_Configuracao_Mail(this));
        F_Configuracao_Mail = dialog.get();
        dialog->tipo = 3;
        dialog->setWindowTitle(QStringLiteral("Configuração do E-Mail Ref. Pendências do "
                                              "Fornecedor"));
        dialog->exec();
        F_Configuracao_Mail = nullptr;
        if (dialog->result != QStringLiteral("mrOK")) {
            restore();
            return;
        }
        if (ui::messageBox(QStringLiteral("Deseja enviar e-mail das pendências ao fornecedor ?"),
                           ui::Icon::Information,
                           ui::Button::Ok | ui::Button::Cancel) != ui::Button::Ok) {
            restore();
            return;
        }
        subject = dialog->Edit1->text();
        for (const QString &line : dialog->Memo1->toPlainText().split(u'\n'))
            message += line + QStringLiteral("\r\n");
    }

    db::Query &row = *Q_Fornecedor;
    auto text = [&row](const char *column) {
        return row.fieldByName(QString::fromLatin1(column)).asString();
    };
    auto number = [&row](const char *column) {
        return int(row.fieldByName(QString::fromLatin1(column)).asInteger());
    };
    // the library takes UTF-8: a subject or password beyond Latin-1 goes as typed
    const QByteArray hostPop3 = text("HOST_POP3").toUtf8();
    const QByteArray hostSmtp = text("HOST_SMTP").toUtf8();
    const QByteArray buyer = text("E_MAIL_COMPRADOR").toUtf8();
    const QByteArray supplier = text("E_MAIL").toUtf8();
    const QByteArray subjectText = subject.toUtf8();
    const std::wstring body = message.toStdWString();
    QList<QByteArray> files;
    for (const QString &file : anexos)
        files << file.toUtf8();
    std::vector<const char *> fileList;
    for (const QByteArray &file : files)
        fileList.push_back(file.constData());
    fileList.push_back(nullptr);
    const int authenticate = number("UTILIZA_AUTENTICACAO_SERVIDOR");
    const QString name = text("NOME_FORNECEDOR");

    bool sent = false;
    bool keep = number("GRAVAR_SENHA_AUTENTICACAO") == 1;
    const followup::MailAccount account{int(number("CODIGO_EMPRESA")), text("HOST_SMTP"),
                                        number("PORTA_SMTP"), text("E_MAIL_COMPRADOR")};
    // a password kept for another server or account is not given to this one: asked again
    const followup::StoredPassword stored =
        followup::readStoredPassword(account, text("SENHA_AUTENTICACAO"));
    if (!stored.problem.isEmpty() && authenticate == 1)
        ui::messageBox(stored.problem, ui::Icon::Warning);
    QString password = stored.password;
    QByteArray secret;
    // only a password the server refused is worth asking again: any other failure is told once
    for (int attempt = 0; attempt < 4 && !sent; ++attempt) {
        if (authenticate == 1) {
            const std::unique_ptr<TF_AutenticaSenha> prompt(new TF_AutenticaSenha(nullptr));
            prompt->edtEmail->setText(text("E_MAIL_COMPRADOR"));
            prompt->cbGravaSenha->setChecked(keep);
            if (keep && attempt == 0)
                prompt->edtSenha->setText(password);
            prompt->Autenticou = false;
            prompt->exec();
            if (!prompt->Autenticou)
                return; // the buyer gave up: nothing sent, nothing restored
            keep = prompt->cbGravaSenha->isChecked();
            password = prompt->edtSenha->text();
        } else {
            keep = false;
        }
        secret = password.toUtf8();
        sent = Enviar(hostPop3.constData(), number("PORTA_POP3"), buyer.constData(),
                      secret.constData(), hostSmtp.constData(), number("PORTA_SMTP"),
                      buyer.constData(), secret.constData(), buyer.constData(), "",
                      supplier.constData(), subjectText.constData(), fileList.data(), body.c_str(),
                      authenticate, number("POSSUI_CONEXAO_SEGURA_SSL"), "", 0, 1) == 1;
        if (sent)
            break;
        // the reason, which the library never words with the password
        const bool refusedPassword = UltimoErroCredenciais() == 1;
        ui::messageBox(QStringLiteral("Problema no envio do E-mail ...\r\n") +
                           QString::fromUtf8(UltimoErro()),
                       ui::Icon::Error);
        if (authenticate != 1 || !refusedPassword)
            break;
    }
    // once the mail went, nothing after it may fail the action: a failed action is offered to
    // run again, and the supplier would get the mail twice
    QStringList notRecorded;
    if (sent) {
        try {
            keep = keepPassword(account, secret, keep);
        } catch (const std::exception &e) {
            keep = false;
            notRecorded << QStringLiteral("a escolha sobre a senha não foi gravada (%1)")
                               .arg(failureText(e));
        }
        // without the secure flag an attacker on the path can strip STARTTLS and read the
        // password: told once, when it is kept for such a server
        if (keep && authenticate == 1 && number("POSSUI_CONEXAO_SEGURA_SSL") != 1 &&
            !m_toldInsecureMail) {
            m_toldInsecureMail = true;
            ui::messageBox(
                QStringLiteral("A senha foi guardada, mas a conta de e-mail da empresa não exige "
                               "conexão segura: alguém na rede pode impedir a criptografia e ler "
                               "a senha. Peça ao administrador que ligue a conexão segura da "
                               "empresa (com a autoridade certificadora dela)."),
                ui::Icon::Warning);
        }
    }
    // the password's copies go with the send
    secret.fill('\0');
    password.fill(QChar(u'\0'));
    if (!sent) {
        restore();
        return;
    }
    try {
        restore();
    } catch (const std::exception &e) {
        notRecorded << QStringLiteral("a lista de ordens não pôde ser lida de novo (%1)")
                           .arg(failureText(e));
    }
    const bool overdue = ckVencidos->isChecked();
    const bool open = ckAbertos->isChecked();
    QString kinds;
    if (overdue && open)
        kinds = QStringLiteral("VENCIDAS e ABERTAS");
    else if (overdue)
        kinds = QStringLiteral("VENCIDAS");
    else if (open)
        kinds = QStringLiteral("ABERTAS");
    if (!kinds.isEmpty())
        ui::messageBox(QStringLiteral("Enviado e-mail das Ordens de Compra ") + kinds +
                           QStringLiteral(" ao fornecedor ") + name + QStringLiteral(" !"),
                       ui::Icon::Information);
    if (!notRecorded.isEmpty())
        ui::messageBox(QStringLiteral("O e-mail foi enviado ao fornecedor %1, mas %2. Não o "
                                      "envie de novo.")
                           .arg(name, notRecorded.join(QStringLiteral("; e "))),
                       ui::Icon::Warning);
}

} // namespace korva
