#pragma once

// The first-generation lookup: the caller writes its statement (with a bind parameter
// "WordSearch") into the dialog's query; the word is matched as content, start or end.
#include "C_PesquisaBase.h"

#include <QLineEdit>
#include <QRadioButton>

class QFrame;

namespace korva {

namespace ui {
class DBGrid;
}

class TF_PesquisaGlobal : public TPesquisaBase
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal(QWidget *parent = nullptr,
                               const QString &formName = QStringLiteral("F_PesquisaGlobal"));

    int ResultField = 1;
    bool WordSearch = false;
    QVariantList Results;

    QFrame *Panel1;
    QLineEdit *Word_Search;
    QToolButton *B_Pesquisa;
    QRadioButton *RadioButton1;
    QRadioButton *RadioButton2;
    QRadioButton *RadioButton3;
    ui::DBGrid *DBGrid1;

    QVariant Open();
    QVariant GetResults(int index) const;
    void B_PesquisaClick();
    void DBGrid1TitleClick(const QString &fieldName);

protected:
    void search() override { B_PesquisaClick(); }
    void showEvent(QShowEvent *event) override;

private:
    void setWordParameter();
};

} // namespace korva
