#pragma once

// The subject and message of an e-mail to the supplier, proposed by kind and confirmed or
// edited by the buyer before sending.
#include "framework/C_Filter.h"

class QLineEdit;
class QPlainTextEdit;

namespace korva {

class TF_Configuracao_Mail : public TFilter
{
    Q_OBJECT
public:
    explicit TF_Configuracao_Mail(QWidget *parent = nullptr);

    // 0 quotation, 2 order, 3 pending deliveries; other values: order (report or PDF)
    int tipo = 0;
    // "mrOK" after OK, "mrCancel" after Cancel; empty when closed otherwise
    QString result;
    QLineEdit *Edit1;
    QPlainTextEdit *Memo1;

    void B_OKClick() override;
    void B_CancelaClick() override;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TF_Configuracao_Mail *F_Configuracao_Mail;

} // namespace korva
