#pragma once

// Notifications stored for later delivery: the recipients (entities with their registered
// addresses of the process's kind), the sender, subject, message and attachments, reviewed by
// the user and stored one per ticked recipient with the placeholders replaced.
#include "NotificationText.h"

#include "framework/C_Global_Form.h"

#include <QVariant>

class QFileDialog;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

namespace korva {

namespace db {
class Query;
}
namespace ui {
class DataSource;
class DBLookupComboBox;
class GridView;
} // namespace ui

class TEntidade
{
public:
    QVariant idEntidade;
    QList<TTag> ListaTags; // in insertion order

    void adicionarTag(const TTag &tag) { ListaTags << tag; }
    void adicionarTag(const QVariant &variavel, const QVariant &valor)
    {
        ListaTags << TTag{variavel, valor};
    }
    TTag *tag(const QString &variavel);
};

struct TAnexo
{
    QString nomeArquivo;
    QString caminhoArquivo;
    QString tamanhoArquivo;
    QVariant idEntidade = 0; // 0: goes with every notification
};

struct TNotificacoes
{
    QVariant chave;
    QString tabela;
    QString remetente;
    QString destinatario;
    QString assunto;
    QString mensagem;
    QString nome;
    double codigoEmpresa = 0;
    double idProcesso = 0;
    QList<TAnexo *> ListaAnexos;   // the window's
    TEntidade *Entidade = nullptr; // the caller's
};

// entities under their id as text (the caller keeps them)
using TListaEntidades = QList<QPair<QString, TEntidade *>>;

class TF_Notify : public TF_Single_Form5
{
    Q_OBJECT
public:
    explicit TF_Notify(QWidget *parent = nullptr);
    ~TF_Notify() override;

    double idProcesso = 0;
    double codigoEmpresa = 0;
    QString vTabela;
    TListaEntidades ListaEntidades;
    QList<TAnexo *> listaAnexos; // owned

    QToolButton *btnEnviar;
    QWidget *pnlRemetente;
    ui::DBLookupComboBox *cmbRemetente;
    ui::GridView *grdDestinatario;
    QToolButton *btnEmailDestinatario;
    QToolButton *b_SelecionarTodos;
    QToolButton *b_DesmarcarTodos;
    QToolButton *b_InverterSelecao;
    QLineEdit *edtAssunto;
    QToolButton *btnLocalizarAssunto;
    QPlainTextEdit *meMensagens;
    QWidget *pnlAnexo;
    QToolButton *btnAnexarArquivo;
    QToolButton *btnRemoverAnexo;
    QTreeWidget *lvAnexos;
    QFileDialog *opdCaminhoDocumento;
    db::Query *qryDestinatario;
    db::Query *qryRemetente;
    db::Query *qryEntidade;
    ui::DataSource *dsDestinatario;
    ui::DataSource *dsRemetente;

    void gerenciarNotificacoes(int idTipoProcesso, const QString &tabela,
                               const TListaEntidades &ListaEntidade, double vCodigoEmpresa,
                               bool vExibiListaAnexos);
    // a copy of the attachment for the entity; false (and a warning) when one of that name is
    // already listed
    bool adicionarAnexo(const TAnexo &anexo, const QVariant &idEntidade);
    void removerAnexo(const QString &nomeArquivo);
    static QString getTamanhoArquivoFormatado(const QString &path);
    static QString formatarTamanho(qint64 bytes);
    static QString SubstituiVariavelMensagem(const QList<TTag> &tags, QString text);
    static bool validarEmail(const QString &address);

    void btnAnexarArquivoClick();
    void btnRemoverAnexoClick();
    void lvAnexosDblClick();
    void b_SelecionarTodosClick();
    void b_DesmarcarTodosClick();
    void b_InverterSelecaoClick();
    void btnEmailDestinatarioClick();
    void btnLocalizarAssuntoClick();
    void btnEnviarClick();

protected:
    void FormShow() override;

private:
    void alimentarGridDestinatario(const TListaEntidades &entities);
    QList<TNotificacoes> alimentarListaNotificacoes();
    bool validarListaDeEmail(const QList<TNotificacoes> &notifications);
    void gravarEmailsEntidade(const QList<TNotificacoes> &notifications);
    bool notificar(QList<TNotificacoes> &notifications);
    void setTicks(const std::function<int(int)> &tick);
    QString processMailType() const;
};

} // namespace korva
