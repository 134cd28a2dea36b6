/*
 * Builds the supplier e-mail setup dialog: a subject line above a message box that takes the spare
 * height. Each show made from code refills both with default texts picked by tipo. An OK or Cancel
 * click stores mrOK or mrCancel in result, then runs the base filter's own handling.
 */
#include "U_Configuracao_Mail.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace korva {

TF_Configuracao_Mail *F_Configuracao_Mail = nullptr;

TF_Configuracao_Mail::TF_Configuracao_Mail(QWidget *parent) : TFilter(parent)
{
    setObjectName(QStringLiteral("F_Configuracao_Mail"));
    setWindowTitle(QStringLiteral("Configuração do E-Mail ao Fornecedor"));
    body()->addWidget(new QLabel(QStringLiteral("Assunto"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    body()->addWidget(Edit1);
    body()->addWidget(new QLabel(QStringLiteral("Mensagem"), this));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Stretch factor 1 gives the message box all the extra height when the dialog is resized.
    body()->addWidget(Memo1, 1);
    resize(480, 300);
}

void TF_Configuracao_Mail::showEvent(QShowEvent *event)
{
    TFilter::showEvent(event);
    // Spontaneous shows come from the window system, for example when a minimized window is
    // restored, so returning here keeps the user's edits; only a show() made from code resets the
    // texts.
    if (event->spontaneous())
        return;
    QStringList lines;
    // Any value other than 0, 2 or 3, including 1, takes the default branch.
    switch (tipo) {
    case 0:
        Edit1->setText(QStringLiteral("Referente a Proposta de Compra"));
        lines << QStringLiteral("E-Mail com o arquivo COTACAO.XLS anexado referente a Proposta "
                                "de Compra");
        break;
    case 2:
        Edit1->setText(QStringLiteral("Referente a Ordem de Compra"));
        lines << QStringLiteral("E-Mail com o arquivo ORDEM_COMPRA.PDF anexado referente a Ordem "
                                "de Compra");
        break;
    case 3:
        Edit1->setText(QStringLiteral("Referente a Entregas Pendentes"));
        lines << QStringLiteral("Prezado Fornecedor") << QString()
              << QStringLiteral("Segue E-Mail com o arquivo PENDENCIAS.PDF anexado referente as "
                                "Ordens de Compra que estão com entrega pendente.");
        break;
    default:
        Edit1->setText(QStringLiteral("Referente a Ordem de Compra"));
        lines << QStringLiteral("E-Mail com o arquivo ORDEM_COMPRA.QRP ou ORDEM_COMPRA.PDF "
                                "anexado referente a Ordem de Compra");
    }
    // For tipo 3 this gives three lines: the greeting, an empty line, and the attachment sentence.
    Memo1->setPlainText(lines.join(u'\n'));
}

void TF_Configuracao_Mail::B_OKClick()
{
    // Stored before delegating, so the value is already in place when the base handler runs.
    result = QStringLiteral("mrOK");
    TFilter::B_OKClick();
}

void TF_Configuracao_Mail::B_CancelaClick()
{
    result = QStringLiteral("mrCancel");
    TFilter::B_CancelaClick();
}

} // namespace korva
