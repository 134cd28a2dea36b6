#pragma once

// The lookup with a check-box column for several rows at once and a filter on an active flag;
// it returns a list of strings.
#include "C_PesquisaGlobal2.h"

#include "platform/ui/GridView.h"

#include <QCheckBox>
#include <optional>

namespace korva {

struct TParametrosPesquisa
{
    QString Sql;
    QVariant ResultField = 1;
    QVariant DefaultField = 2;
    QVariant DefaultOperator = 3;
    QString nomeCampoAtivo;
    pgStyle Style = pgWordSearch;
    bool utilizaMultiplasSelecao = false;
};

class TF_PesquisaGlobal5Report : public TPesquisaCampos
{
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal5Report(QWidget *parent = nullptr);

    TParametrosPesquisa parametrosPesquisa;
    ui::GridView *cxGrid1;
    QFrame *pnlMultiplasSelecao;
    QToolButton *b_SelecionarTodos;
    QToolButton *b_DesmarcarTodos;
    QToolButton *b_InverterSelecao;
    QFrame *pnlAtivo;
    QCheckBox *chkAtivos;
    QCheckBox *chkInativos;

    // the chosen rows' field; nothing when the user cancels
    std::optional<QStringList> Open();
    void LimparParametros();
    void MontarConsulta();
    void B_LocalizaClick();
    // Selecionar Todos / Desmarcar Todos / Inverter Seleção: 1, 0 or -1 (invert)
    void markAll(int mark);

protected:
    void search() override { B_LocalizaClick(); }
    void showEvent(QShowEvent *event) override;

private:
    int selField() const; // the SEL field's index, or -1
    QList<ui::GridColumn> m_columns;
    bool m_showing = false;
};

} // namespace korva
