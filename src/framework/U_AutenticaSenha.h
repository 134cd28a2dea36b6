#pragma once

// Asks for the mail account's password; the caller reads Autenticou, the "remember" box and the
// typed password afterwards. The password is shown as asterisks and never logged.
#include "C_Global_Form.h"

#include <QCheckBox>
#include <QLineEdit>

namespace korva {

class TF_AutenticaSenha : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_AutenticaSenha(QWidget *parent = nullptr);

    bool Autenticou = false;
    QToolButton *B_Confirma;
    QLineEdit *edtEmail;
    QLineEdit *edtSenha;
    QCheckBox *cbGravaSenha;

    void B_ConfirmaClick();
    void B_SairClick() override;

protected:
    void FormShow() override;
};

} // namespace korva
