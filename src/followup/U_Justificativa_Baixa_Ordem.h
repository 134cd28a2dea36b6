#pragma once

// Writing an order off: the reason, the validation of its entry notes, the closing of their
// purchase-order divergences and the write-off itself.
#include "framework/C_Filter.h"

#include <QLineEdit>

namespace korva {

class TF_Justificativa_Baixa_Ordem : public TFilter
{
    Q_OBJECT
public:
    explicit TF_Justificativa_Baixa_Ordem(QWidget *parent = nullptr);

    QLineEdit *Edit1;
    void B_OKClick() override;

    // the workstation's date; replaceable for tests
    static std::function<QDate()> today;
};

} // namespace korva
