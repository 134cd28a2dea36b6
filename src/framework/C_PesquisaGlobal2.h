#pragma once

// The lookup dialogs that search by a chosen field, operator and case mode: the second
// generation (TF_PesquisaGlobal2) and the fifth (TF_PesquisaGlobal5, with an ordering field and
// the one-row acceptance). TPesquisaCampos holds what they and TF_PesquisaGlobal5Report share.
#include "C_PesquisaBase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

class QFrame;

namespace korva {

namespace ui {
class DBGrid;
}

class TPesquisaCampos : public TPesquisaBase
{
    Q_OBJECT
public:
    TPesquisaCampos(QWidget *parent, const QString &formName, int generation);

    QFrame *Panel1;
    QComboBox *ComboBox1;
    QComboBox *ComboBox2;
    QLineEdit *Word_Search;
    QRadioButton *RadioMaiuscula;
    QRadioButton *RadioMinuscula;
    QRadioButton *RadioIdentico;
    QToolButton *B_Pesquisa = nullptr; // second generation: on the panel
    QToolButton *B_Localiza = nullptr; // fifth generation: in the toolbar

    // the search condition's line for the panel's choices
    QString searchCondition() const;

protected:
    // the common search steps; the fifth generation then accepts a single row
    void runSearch();
    bool acceptSingleRow();
    void fillFieldNames();
    int generation() const { return m_generation; }
    bool m_wordSearch = false;

private:
    int m_generation;
};

// The grid of the second and fifth generations: the statement in its marker layout, the
// field, operator and case of the search panel, ordering by a column title.
class TPesquisaGrade : public TPesquisaCampos
{
    Q_OBJECT
public:
    TPesquisaGrade(QWidget *parent, const QString &formName, int generation);

    ui::DBGrid *DBGrid1;
    void DBGrid1TitleClick(const QString &fieldName);

protected:
    QVariant openWith(const QStringList &layout, int ResultField, int DefaultField,
                      int DefaultOperator, pgStyle Style);
};

class TF_PesquisaGlobal2 : public TPesquisaGrade
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal2(QWidget *parent = nullptr,
                                const QString &formName = QStringLiteral("F_PesquisaGlobal2"));

    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style);
    void B_PesquisaClick();

protected:
    void search() override { B_PesquisaClick(); }
    void showEvent(QShowEvent *event) override;
};

// The fifth generation: an ordering field, and a search that finds a single row accepts it.
class TF_PesquisaGlobal5 : public TPesquisaGrade
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5(QWidget *parent = nullptr);

    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator,
                  pgStyle Style, const QString &OrderField);
    void B_LocalizaClick();

protected:
    void search() override { B_LocalizaClick(); }
    void showEvent(QShowEvent *event) override;
};

} // namespace korva
