/*
 * Lets the user compose e-mail notifications for a list of entities and stores them as
 * notification rows. gerenciarNotificacoes must run first: it records the process, table and
 * company, loads the sender choices and fills the recipients grid with one ticked row per entity,
 * carrying the addresses of the process's mail type. Attachments are kept as owned copies in
 * listaAnexos and mirrored in a list view. On send, the ticked rows become TNotificacoes; they are
 * validated, their new addresses are registered with the entity, and each one is inserted with its
 * attachments in its own transaction.
 */
#include "U_Notify.h"

#include "framework/C_PesquisaGlobal2.h"
#include "module/CommonRoutines.h"
#include "module/ModuleGlobals.h"
#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/format/Format.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/GridView.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace korva {

// Returns the first tag whose variable matches, as a pointer into ListaTags, or nullptr; the
// pointer stays good only while the list is not resized.
TTag *TEntidade::tag(const QString &variavel)
{
    for (TTag &t : ListaTags)
        if (t.variavel.toString() == variavel)
            return &t;
    return nullptr;
}

namespace {

// The buttons take no focus, so clicking one does not take focus from the field or grid cell being
// edited.
QToolButton *sideButton(QWidget *parent, const QString &name, const QString &text,
                        const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// the name of an address type as the address lookup shows it
QString mailTypeNames()
{
    // Codes not listed, and a null type, fall into the ELSE branch.
    return QStringLiteral(
        "CASE em.tipo_mail WHEN 'FI' THEN 'Financeiro' WHEN 'FA' THEN 'Faturamento' WHEN 'CO' "
        "THEN 'Comercial' WHEN 'EX' THEN 'Exportação' WHEN 'PE' THEN 'Pessoal' WHEN 'CP' THEN "
        "'Compras' ELSE 'Transferencia de Arquivos' END");
}

} // namespace

TF_Notify::TF_Notify(QWidget *parent) : TF_Single_Form5(parent)
{
    setObjectName(QStringLiteral("F_Notify"));
    setWindowTitle(QStringLiteral("Notificação"));
    btnEnviar = addToolButton(QStringLiteral("btnEnviar"), QStringLiteral("&Enviar"),
                              QStringLiteral("Enviar Notificação"));

    qryDestinatario = new db::Query(this);
    qryDestinatario->setObjectName(QStringLiteral("qryDestinatario"));
    // WHERE 1 = 2 returns no row: the query only gives the grid its columns, and the recipient
    // rows are appended in memory.
    qryDestinatario->setSql(QStringLiteral(
        "SELECT 0 SELECIONADO, E.ID_ENTIDADE ID_ENTIDADE, E.CODIGO_ENTIDADE CODIGO_CLIENTE, "
        "E.NOME RAZAO_SOCIAL, E.E_MAIL EMAIL FROM KORVA_VEN.ENTIDADE E WHERE 1 = 2"));
    // Declared up front so the appended rows have typed fields to write into.
    for (const char *number : {"SELECIONADO", "ID_ENTIDADE", "CODIGO_CLIENTE"})
        qryDestinatario->declareField(QString::fromLatin1(number), db::FieldType::Integer);
    qryDestinatario->declareField(QStringLiteral("RAZAO_SOCIAL"), db::FieldType::String);
    qryDestinatario->declareField(QStringLiteral("EMAIL"), db::FieldType::String);
    // the recipients live in the window only: the cache is never written
    qryDestinatario->setCachedUpdates(true);
    dsDestinatario = new ui::DataSource(qryDestinatario, this);
    qryRemetente = new db::Query(this);
    qryRemetente->setObjectName(QStringLiteral("qryRemetente"));
    // The process's default sender comes first (ORDEM 1), then the addresses of the employee whose
    // user name matches the database user (ORDEM 2); the first row is the one preselected.
    qryRemetente->setSql(QStringLiteral(
        "SELECT ORDEM, REMETENTE_DEFAULT FROM (SELECT 1 ORDEM, REMETENTE_DEFAULT FROM "
        "KORVA.PROCESSO_NOTIFICACAO WHERE ID_PROCESSO_NOTIFICACAO = :ID_PROCESSO UNION SELECT 2, "
        "EM.EMAIL FROM KORVA_RH.FUNCIONARIO F JOIN KORVA_VEN.ENTIDADE_EMAIL EM ON F.ID_ENTIDADE = "
        "EM.ID_ENTIDADE WHERE TRIM(F.USERNAME) = TRIM(:USUARIO)) R ORDER BY 1"));
    dsRemetente = new ui::DataSource(qryRemetente, this);
    qryEntidade = new db::Query(this);
    qryEntidade->setObjectName(QStringLiteral("qryEntidade"));
    // The left join keeps an entity with no address as one row with a null EMAIL, whose type then
    // counts as 'PE'.
    qryEntidade->setSql(QStringLiteral(
        "SELECT E.CODIGO_ENTIDADE, E.NOME, EM.EMAIL, COALESCE(EM.TIPO_MAIL, 'PE') TIPO_MAIL FROM "
        "KORVA_VEN.ENTIDADE E LEFT JOIN KORVA_VEN.ENTIDADE_EMAIL EM ON EM.ID_ENTIDADE = "
        "E.ID_ENTIDADE WHERE E.ID_ENTIDADE = :ID_ENTIDADE ORDER BY EM.ID_ENTIDADE_EMAIL"));

    pnlRemetente = new QWidget(clientArea());
    pnlRemetente->setObjectName(QStringLiteral("pnlRemetente"));
    auto *sender = new QHBoxLayout(pnlRemetente);
    sender->setContentsMargins(0, 0, 0, 0);
    sender->addWidget(new QLabel(QStringLiteral("Remetente"), pnlRemetente));
    cmbRemetente = new ui::DBLookupComboBox(pnlRemetente);
    cmbRemetente->setObjectName(QStringLiteral("cmbRemetente"));
    cmbRemetente->setListSource(dsRemetente, QStringLiteral("REMETENTE_DEFAULT"),
                                QStringLiteral("REMETENTE_DEFAULT"));
    sender->addWidget(cmbRemetente, 1);
    clientLayout()->addWidget(pnlRemetente);

    auto *recipients = new QGroupBox(QStringLiteral("Destinatários"), clientArea());
    auto *recipientsRow = new QHBoxLayout(recipients);
    grdDestinatario = new ui::GridView(recipients);
    grdDestinatario->setObjectName(QStringLiteral("grdDestinatario"));
    grdDestinatario->setDataSource(dsDestinatario);
    ui::GridColumn tick(QStringLiteral("grdDestinatarioDBTVSelecionado"),
                        QStringLiteral("SELECIONADO"), QString());
    tick.checkBox = true;
    tick.editable = true;
    tick.postImmediately = true;
    tick.width = 24;
    ui::GridColumn code(QStringLiteral("grdDestinatarioDBTVCodigo"),
                        QStringLiteral("CODIGO_CLIENTE"), QStringLiteral("Código"));
    code.width = 60;
    ui::GridColumn name(QStringLiteral("grdDestinatarioDBTVRazaoSocial"),
                        QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Razão Social"));
    name.width = 220;
    ui::GridColumn mail(QStringLiteral("grdDestinatarioDBTVEmail"), QStringLiteral("EMAIL"),
                        QStringLiteral("e-mail"));
    // The e-mail cell uses a memo editor, so it can hold several addresses on separate lines;
    // recipientsOf splits them again when they are stored.
    mail.editable = true;
    mail.editor = ui::GridColumn::Editor::Memo;
    mail.width = 260;
    grdDestinatario->setColumns({tick, code, name, mail});
    recipientsRow->addWidget(grdDestinatario, 1);
    auto *side = new QVBoxLayout;
    btnEmailDestinatario = sideButton(recipients, QStringLiteral("btnEmailDestinatario"),
                                      QStringLiteral("@"), QStringLiteral("Adicionar e-mail"));
    b_SelecionarTodos = sideButton(recipients, QStringLiteral("b_SelecionarTodos"),
                                   QStringLiteral("✓"), QStringLiteral("Selecionar Todos"));
    b_DesmarcarTodos = sideButton(recipients, QStringLiteral("b_DesmarcarTodos"),
                                  QStringLiteral("✗"), QStringLiteral("Desmarcar Todos"));
    b_InverterSelecao = sideButton(recipients, QStringLiteral("b_InverterSelecao"),
                                   QStringLiteral("⇄"), QStringLiteral("Inverter Seleção"));
    for (QToolButton *b :
         {btnEmailDestinatario, b_SelecionarTodos, b_DesmarcarTodos, b_InverterSelecao})
        side->addWidget(b);
    side->addStretch();
    recipientsRow->addLayout(side);
    clientLayout()->addWidget(recipients, 2);

    auto *subject = new QHBoxLayout;
    subject->addWidget(new QLabel(QStringLiteral("Assunto"), clientArea()));
    edtAssunto = new QLineEdit(clientArea());
    edtAssunto->setObjectName(QStringLiteral("edtAssunto"));
    subject->addWidget(edtAssunto, 1);
    btnLocalizarAssunto = sideButton(clientArea(), QStringLiteral("btnLocalizarAssunto"),
                                     QStringLiteral("..."), QStringLiteral("Selecionar o Assunto"));
    subject->addWidget(btnLocalizarAssunto);
    clientLayout()->addLayout(subject);
    clientLayout()->addWidget(new QLabel(QStringLiteral("Mensagem"), clientArea()));
    meMensagens = new QPlainTextEdit(clientArea());
    meMensagens->setObjectName(QStringLiteral("meMensagens"));
    clientLayout()->addWidget(meMensagens, 2);

    pnlAnexo = new QWidget(clientArea());
    pnlAnexo->setObjectName(QStringLiteral("pnlAnexo"));
    auto *attachments = new QVBoxLayout(pnlAnexo);
    attachments->setContentsMargins(0, 0, 0, 0);
    auto *attachmentBar = new QHBoxLayout;
    attachmentBar->addWidget(new QLabel(QStringLiteral("Anexo"), pnlAnexo));
    btnAnexarArquivo = sideButton(pnlAnexo, QStringLiteral("btnAnexarArquivo"), QStringLiteral("+"),
                                  QStringLiteral("Anexar Arquivo"));
    btnRemoverAnexo = sideButton(pnlAnexo, QStringLiteral("btnRemoverAnexo"), QStringLiteral("-"),
                                 QStringLiteral("Remover Anexo"));
    attachmentBar->addWidget(btnAnexarArquivo);
    attachmentBar->addWidget(btnRemoverAnexo);
    attachmentBar->addStretch();
    attachments->addLayout(attachmentBar);
    lvAnexos = new QTreeWidget(pnlAnexo);
    lvAnexos->setObjectName(QStringLiteral("lvAnexos"));
    lvAnexos->setRootIsDecorated(false);
    lvAnexos->setHeaderLabels({QStringLiteral("Arquivo"), QStringLiteral("Tamanho")});
    lvAnexos->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvAnexos->headerItem()->setTextAlignment(1, Qt::AlignCenter);
    lvAnexos->setMaximumHeight(110);
    attachments->addWidget(lvAnexos);
    clientLayout()->addWidget(pnlAnexo);

    opdCaminhoDocumento = new QFileDialog(this);
    opdCaminhoDocumento->setObjectName(QStringLiteral("opdCaminhoDocumento"));
    opdCaminhoDocumento->setNameFilter(QStringLiteral("*.*"));
    opdCaminhoDocumento->setFileMode(QFileDialog::ExistingFile);

    connect(btnEnviar, &QToolButton::clicked, this, ui::guarded([this] { btnEnviarClick(); }));
    connect(btnAnexarArquivo, &QToolButton::clicked, this,
            ui::guarded([this] { btnAnexarArquivoClick(); }));
    connect(btnRemoverAnexo, &QToolButton::clicked, this,
            ui::guarded([this] { btnRemoverAnexoClick(); }));
    connect(lvAnexos, &QTreeWidget::itemDoubleClicked, this,
            ui::guarded([this] { lvAnexosDblClick(); }));
    connect(b_SelecionarTodos, &QToolButton::clicked, this,
            ui::guarded([this] { b_SelecionarTodosClick(); }));
    connect(b_DesmarcarTodos, &QToolButton::clicked, this,
            ui::guarded([this] { b_DesmarcarTodosClick(); }));
    connect(b_InverterSelecao, &QToolButton::clicked, this,
            ui::guarded([this] { b_InverterSelecaoClick(); }));
    connect(btnEmailDestinatario, &QToolButton::clicked, this,
            ui::guarded([this] { btnEmailDestinatarioClick(); }));
    connect(btnLocalizarAssunto, &QToolButton::clicked, this,
            ui::guarded([this] { btnLocalizarAssuntoClick(); }));
    // Only one shared lookup exists at a time. It is created here when none exists and is owned by
    // this window, and the destroyed connection clears the global pointer so the next window makes
    // a new one.
    if (!F_PesquisaGlobal2) {
        // the shared lookup made here goes with this window
        F_PesquisaGlobal2 = new TF_PesquisaGlobal2(this);
        connect(F_PesquisaGlobal2, &QObject::destroyed, [] { F_PesquisaGlobal2 = nullptr; });
    }
    resize(720, 620);
}

TF_Notify::~TF_Notify()
{
    // listaAnexos owns the copies made by adicionarAnexo; the notifications hold only pointers to
    // them.
    qDeleteAll(listaAnexos);
    listaAnexos.clear();
}

QString TF_Notify::processMailType() const
{
    // Process 1 maps to 'FI', 2 to 'CP' and any other to 'PE', the type under which new addresses
    // are registered.
    return idProcesso == 1 ? QStringLiteral("FI")
                           : (idProcesso == 2 ? QStringLiteral("CP") : QStringLiteral("PE"));
}

void TF_Notify::gerenciarNotificacoes(int idTipoProcesso, const QString &tabela,
                                      const TListaEntidades &ListaEntidade, double vCodigoEmpresa,
                                      bool vExibiListaAnexos)
{
    // Set before the grid is filled, because alimentarGridDestinatario reads idProcesso.
    idProcesso = idTipoProcesso;
    vTabela = tabela;
    codigoEmpresa = vCodigoEmpresa;
    pnlAnexo->setVisible(vExibiListaAnexos);
    // Without the attachment panel the message box takes its space: 378 pixels high instead of
    // 248.
    meMensagens->setFixedHeight(vExibiListaAnexos ? 248 : 378);
    qryDestinatario->close();
    // Reopening the query that returns no rows starts the grid with its columns only, before the
    // entities are appended.
    qryDestinatario->open();
    qryRemetente->close();
    qryRemetente->paramByName(QStringLiteral("ID_PROCESSO")).setAsInteger(idTipoProcesso);
    qryRemetente->paramByName(QStringLiteral("USUARIO")).setAsString(GetDatabaseUser().trimmed());
    qryRemetente->open();
    cmbRemetente->reload();
    // The first row is the process default when one exists, or else the user's first address.
    if (!qryRemetente->isEmpty()) {
        qryRemetente->first();
        cmbRemetente->setKeyValue(
            qryRemetente->fieldByName(QStringLiteral("REMETENTE_DEFAULT")).value());
    }
    alimentarGridDestinatario(ListaEntidade);
    // The entity list is kept for alimentarListaNotificacoes, which matches each ticked row back
    // to its entity by id.
    ListaEntidades = ListaEntidade;
}

void TF_Notify::alimentarGridDestinatario(const TListaEntidades &entities)
{
    // Unlike processMailType, this gives no type for other processes, so their rows start without
    // any address.
    const QString type = idProcesso == 1 ? QStringLiteral("FI")
                                         : (idProcesso == 2 ? QStringLiteral("CP") : QString());
    db::Query &grid = *qryDestinatario;
    for (const auto &[id, entity] : entities) {
        qryEntidade->close();
        qryEntidade->paramByName(QStringLiteral("ID_ENTIDADE")).setAsString(id);
        qryEntidade->open();
        bool first = true;
        // The first address row of an entity creates its grid row, ticked; later rows only add
        // addresses. For process 1, rows typed FI a@x, CO b@x and FI c@x give the e-mail a@x;c@x.
        for (qryEntidade->first(); !qryEntidade->eof(); qryEntidade->next()) {
            const bool matches =
                !type.isEmpty() &&
                qryEntidade->fieldByName(QStringLiteral("TIPO_MAIL")).asString() == type;
            const QString address = qryEntidade->fieldByName(QStringLiteral("EMAIL")).asString();
            if (first) {
                first = false;
                grid.append();
                grid.fieldByName(QStringLiteral("SELECIONADO")).setValue(1);
                grid.fieldByName(QStringLiteral("CODIGO_CLIENTE"))
                    .setValue(qryEntidade->fieldByName(QStringLiteral("CODIGO_ENTIDADE")).value());
                grid.fieldByName(QStringLiteral("RAZAO_SOCIAL"))
                    .setValue(qryEntidade->fieldByName(QStringLiteral("NOME")).value());
                // ID_ENTIDADE comes from the list's key, not from the query, so the row can later
                // be matched to that same key.
                grid.fieldByName(QStringLiteral("ID_ENTIDADE")).setValue(id.toLongLong());
                if (matches)
                    grid.fieldByName(QStringLiteral("EMAIL")).setValue(address);
                grid.post();
                continue;
            }
            if (!matches)
                continue;
            grid.edit();
            db::Field &mail = grid.fieldByName(QStringLiteral("EMAIL"));
            const QString current = mail.asString();
            mail.setValue(current.trimmed().isEmpty() ? address
                                                      : current + QStringLiteral(";") + address);
            grid.post();
        }
    }
    // Leaves the cursor on the first recipient.
    grid.first();
}

bool TF_Notify::adicionarAnexo(const TAnexo &anexo, const QVariant &idEntidade)
{
    // Names are compared ignoring case, so a file name can be attached only once, whatever folder
    // it comes from.
    for (const TAnexo *listed : std::as_const(listaAnexos))
        if (listed->nomeArquivo.compare(anexo.nomeArquivo, Qt::CaseInsensitive) == 0) {
            ui::messageBox(QStringLiteral("ATENÇÃO: O Arquivo \" ") + anexo.nomeArquivo +
                               QStringLiteral("\" já foi anexado. Por favor verifique."),
                           ui::Icon::Warning);
            return false;
        }
    auto *copy = new TAnexo(anexo);
    // An idEntidade of 0 sends the file to every recipient; any other value limits it to that
    // entity in notificar.
    copy->idEntidade = idEntidade;
    listaAnexos << copy;
    return true;
}

void TF_Notify::removerAnexo(const QString &nomeArquivo)
{
    // Only the first entry with exactly this name is removed and freed; this comparison is
    // case-sensitive, unlike the one in adicionarAnexo.
    for (qsizetype i = 0; i < listaAnexos.size(); ++i)
        if (listaAnexos[i]->nomeArquivo == nomeArquivo) {
            delete listaAnexos.takeAt(i);
            return;
        }
}

// With 1536 bytes the result is 1.5 Kb. Exactly 1024 stays in bytes and exactly 1048576 is shown
// as 1024 Kb, since each larger unit needs strictly more.
QString TF_Notify::formatarTamanho(qint64 bytes)
{
    // "#.##": up to two decimals, no forced zeros, the user's decimal separator
    if (bytes > 1073741824)
        return format::formatFloat(QStringLiteral("#.## Gb"), double(bytes) / 1073741824);
    if (bytes > 1048576)
        return format::formatFloat(QStringLiteral("#.## Mb"), double(bytes) / 1048576);
    if (bytes <= 1024)
        return format::formatFloat(QStringLiteral("#.## bytes"), double(bytes));
    return format::formatFloat(QStringLiteral("#.## Kb"), double(bytes) / 1024);
}

QString TF_Notify::getTamanhoArquivoFormatado(const QString &path)
{
    const QFileInfo info(path);
    // A missing file is passed as -1 and so is shown as -1 bytes.
    return formatarTamanho(info.exists() ? info.size() : -1);
}

QString TF_Notify::SubstituiVariavelMensagem(const QList<TTag> &tags, QString text)
{
    return followup::fillTags(tags, std::move(text));
}

bool TF_Notify::validarEmail(const QString &address)
{
    static const QString forbidden =
        QStringLiteral("àâêôûãõáéíóúçüñýÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑÝ*;:/\\|#$%&*§!()][{}<>˜ˆ´ªº+¹²³");
    if (address.size() < 8 || address.count(u'@') != 1 || !address.contains(u'.'))
        return false;
    // a line break (anywhere) or a blank inside would end the address where a mail server
    // reads it, and what follows would be read as more of the message
    if (std::any_of(address.begin(), address.end(),
                    [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        return false;
    const QString inner = address.trimmed();
    if (std::any_of(inner.begin(), inner.end(), [](QChar c) { return c.isSpace(); }))
        return false;
    // An address may not start or end with '.' or '@'; this also keeps the neighbour reads below
    // inside the string.
    for (QChar edge : {address.front(), address.back()})
        if (edge == u'.' || edge == u'@')
            return false;
    const qsizetype at = address.indexOf(u'@');
    if (address[at + 1] == u'.' || address[at - 1] == u'.')
        return false;
    // Accented letters and the listed symbols, ';' among them, reject the whole address.
    return std::none_of(address.begin(), address.end(),
                        [](QChar c) { return forbidden.contains(c); });
}

void TF_Notify::FormShow()
{
    // The list view is rebuilt from listaAnexos, so attachments added through adicionarAnexo
    // before the window is shown appear in it.
    TF_Single_Form5::FormShow();
    lvAnexos->clear();
    for (const TAnexo *a : std::as_const(listaAnexos)) {
        auto *item = new QTreeWidgetItem(lvAnexos, {a->nomeArquivo, a->tamanhoArquivo});
        item->setTextAlignment(1, Qt::AlignCenter);
    }
}

void TF_Notify::btnAnexarArquivoClick()
{
    // Cancelling the dialog or picking nothing adds nothing.
    if (opdCaminhoDocumento->exec() != QDialog::Accepted ||
        opdCaminhoDocumento->selectedFiles().isEmpty())
        return;
    const QString path = opdCaminhoDocumento->selectedFiles().constFirst();
    if (!QFileInfo::exists(path))
        return;
    TAnexo a;
    a.nomeArquivo = QFileInfo(path).fileName();
    a.caminhoArquivo = path;
    a.tamanhoArquivo = getTamanhoArquivoFormatado(path);
    // The file goes to every recipient (idEntidade 0), and its row is added to the view only when
    // it was accepted as not yet attached.
    if (adicionarAnexo(a, 0)) {
        auto *item = new QTreeWidgetItem(lvAnexos, {a.nomeArquivo, a.tamanhoArquivo});
        item->setTextAlignment(1, Qt::AlignCenter);
    }
}

void TF_Notify::btnRemoverAnexoClick()
{
    const QList<QTreeWidgetItem *> selected = lvAnexos->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem *item = selected.constFirst();
    const QString name = item->text(0);
    // The name is read before the item is deleted, because removerAnexo needs it.
    delete item;
    removerAnexo(name);
}

void TF_Notify::lvAnexosDblClick()
{
    QTreeWidgetItem *item = lvAnexos->currentItem();
    if (!item)
        return;
    for (const TAnexo *a : std::as_const(listaAnexos))
        if (a->nomeArquivo == item->text(0)) {
            // Opens the file, by path, with the desktop's default program.
            QDesktopServices::openUrl(QUrl::fromLocalFile(a->caminhoArquivo.trimmed()));
            return;
        }
}

void TF_Notify::setTicks(const std::function<int(int)> &tick)
{
    db::Query &q = *qryDestinatario;
    // Pending edits are posted first, so the loop reads saved values, and the current row is noted
    // so it can be restored at the end.
    q.checkBrowseMode();
    const int at = q.recNo();
    for (q.first(); !q.eof(); q.next()) {
        db::Field &f = q.fieldByName(QStringLiteral("SELECIONADO"));
        const int now = int(f.asInteger());
        const int next = tick(now);
        // Rows whose value would not change are skipped, so only real changes are edited and
        // posted.
        if (next == now)
            continue;
        q.edit();
        f.setValue(next);
        q.post();
    }
    // A recNo below zero (no current row) leaves the cursor where the loop ended.
    if (at >= 0)
        q.moveTo(at);
}

void TF_Notify::b_SelecionarTodosClick()
{
    // 0 becomes 1; other values are left as they are.
    setTicks([](int v) { return v == 0 ? 1 : v; });
}

void TF_Notify::b_DesmarcarTodosClick()
{
    // Only 1 becomes 0; other values stay as they are.
    setTicks([](int v) { return v == 1 ? 0 : v; });
}

void TF_Notify::b_InverterSelecaoClick()
{
    // Any non-zero value becomes 0, and 0 becomes 1.
    setTicks([](int v) { return v != 0 ? 0 : 1; });
}

void TF_Notify::btnEmailDestinatarioClick()
{
    db::Query &q = *qryDestinatario;
    if (q.isEmpty())
        return;
    q.checkBrowseMode();
    // The row is put in edit before the lookup and cancelled when nothing is chosen, so a
    // cancelled lookup leaves the e-mail unchanged.
    q.edit();
    const QString excluded =
        idProcesso == 1 ? QStringLiteral("FI")
                        : (idProcesso == 2 ? QStringLiteral("CP") : QStringLiteral("TODOS"));
    const QString sql =
        QStringLiteral("SELECT em.email \"Email\", %1 \"Tipo de Email\" FROM "
                       "KORVA_VEN.entidade_email em JOIN KORVA_VEN.entidade e ON em.id_entidade "
                       "= e.id_entidade WHERE em.tipo_mail <> '%2' AND e.codigo_entidade = %3")
            .arg(mailTypeNames(), excluded)
            .arg(q.fieldByName(QStringLiteral("CODIGO_CLIENTE")).asInteger());
    const QVariant address = F_PesquisaGlobal2->Open(sql, 1, 2, 3, pgWordSearch);
    if (address.isNull() || !address.isValid()) {
        q.cancel();
        return;
    }
    db::Field &mail = q.fieldByName(QStringLiteral("EMAIL"));
    const QString current = mail.asString();
    mail.setValue(current.trimmed().isEmpty() ? address.toString()
                                              : current + u';' + address.toString());
    q.post();
}

void TF_Notify::btnLocalizarAssuntoClick()
{
    const QString process = QString::number(qint64(idProcesso));
    // Lists the auto texts of this process; the value returned is then used as the text's code.
    const QVariant code = F_PesquisaGlobal2->Open(
        QStringLiteral("SELECT a.id_auto_texto \"Código\", a.assunto \"Assunto\", a.mensagem "
                       "\"Mensagem\" FROM KORVA.auto_texto a WHERE a.id_processo_notificacao = ") +
            process,
        1, 2, 3, pgWordSearch);
    if (code.isNull() || !code.isValid())
        return;
    const QString condition = QStringLiteral("id_processo_notificacao = ") + process;
    // The subject replaces what was typed, while the message is appended to the text already
    // there.
    edtAssunto->setText(LookupValue(QStringLiteral("korva.auto_texto"), QStringLiteral("assunto"),
                                    QStringLiteral("id_auto_texto"), condition, code)
                            .toString());
    meMensagens->appendPlainText(LookupValue(QStringLiteral("korva.auto_texto"),
                                             QStringLiteral("mensagem"),
                                             QStringLiteral("id_auto_texto"), condition, code)
                                     .toString());
}

QList<TNotificacoes> TF_Notify::alimentarListaNotificacoes()
{
    QList<TNotificacoes> out;
    db::Query &q = *qryDestinatario;
    const QString sender = cmbRemetente->keyValue().toString();
    for (q.first(); !q.eof(); q.next()) {
        // Only rows ticked with exactly 1 become notifications.
        if (q.fieldByName(QStringLiteral("SELECIONADO")).asInteger() != 1)
            continue;
        TNotificacoes n;
        n.assunto = edtAssunto->text();
        n.mensagem = meMensagens->toPlainText();
        n.remetente = sender;
        n.destinatario = q.fieldByName(QStringLiteral("EMAIL")).asString();
        n.tabela = vTabela;
        n.chave = q.fieldByName(QStringLiteral("ID_ENTIDADE")).asInteger();
        n.nome = q.fieldByName(QStringLiteral("RAZAO_SOCIAL")).asString();
        n.idProcesso = idProcesso;
        n.codigoEmpresa = codigoEmpresa;
        // Every notification shares the same attachment pointers, still owned by listaAnexos;
        // notificar chooses which of them apply to each entity.
        n.ListaAnexos = listaAnexos;
        const QString key = n.chave.toString();
        // The entity is found by comparing its key with the row's id as text; if several match,
        // the last one is kept.
        for (const auto &[id, entity] : std::as_const(ListaEntidades))
            if (id == key)
                n.Entidade = entity;
        // A ticked row with no matching entity stops the whole send; btnEnviarClick catches the
        // error and shows it.
        if (!n.Entidade)
            throw db::Error(
                QStringLiteral("A entidade %1 não está na lista de entidades.").arg(key));
        out << n;
    }
    return out;
}

bool TF_Notify::validarListaDeEmail(const QList<TNotificacoes> &notifications)
{
    // Each notification is checked for message, sender, subject and e-mail, in that order, and the
    // first problem found ends the whole check with one warning.
    for (const TNotificacoes &n : notifications) {
        const QString who = n.chave.toString() + QStringLiteral(" - ") + n.nome + u'!';
        QString problem;
        if (n.mensagem.trimmed().isEmpty())
            problem = QStringLiteral("É Necessário Informar uma Mensagem para a Entidade: ");
        else if (n.remetente.trimmed().isEmpty())
            problem = QStringLiteral("É Necessário Informar o Remetente para a Entidade: ");
        else if (n.assunto.trimmed().isEmpty())
            problem = QStringLiteral("É Necessário Informar o Assunto para a Entidade: ");
        else if (n.destinatario.trimmed().isEmpty())
            problem = QStringLiteral("É Necessário informar o Email para a Entidade: ");
        else {
            // several addresses go separated by ";" or ","
            const QStringList pieces =
                n.destinatario.trimmed().split(QRegularExpression(QStringLiteral("[;,]")));
            if (!std::all_of(pieces.begin(), pieces.end(), validarEmail))
                problem = QStringLiteral("Email Inválido para a Entidade: ");
        }
        if (!problem.isEmpty()) {
            ui::messageBox(problem + who, ui::Icon::Warning);
            return false;
        }
    }
    return true;
}

namespace {

// The addresses of a recipients' text, each on its own: separated by ";" or "," (as the check
// accepts them) or by line breaks.
QStringList recipientsOf(const QString &text)
{
    QStringList addresses;
    for (const QString &piece : text.split(QRegularExpression(QStringLiteral("[;,\r\n]")))) {
        const QString address = piece.trimmed();
        if (!address.isEmpty())
            addresses << address;
    }
    return addresses;
}

} // namespace

void TF_Notify::gravarEmailsEntidade(const QList<TNotificacoes> &notifications)
{
    const QString type = processMailType();
    for (const TNotificacoes &n : notifications) {
        for (const QString &address : recipientsOf(n.destinatario)) {
            // The address is looked for ignoring case, within the entity and the process's mail
            // type; one already there is skipped.
            db::Query find;
            find.setSql(QStringLiteral(
                "SELECT 1 FROM KORVA_VEN.ENTIDADE_EMAIL WHERE ID_ENTIDADE = :ID_ENTIDADE AND "
                "TIPO_MAIL = :TIPO_EMAIL AND LOWER(EMAIL) = LOWER(:EMAIL)"));
            find.paramByName(QStringLiteral("ID_ENTIDADE")).setAsInteger(n.chave.toLongLong());
            find.paramByName(QStringLiteral("TIPO_EMAIL")).setAsString(type);
            find.paramByName(QStringLiteral("EMAIL")).setAsString(address);
            find.open();
            if (!find.isEmpty())
                continue;
            try {
                // Each new address is committed in its own transaction, so a failure on one
                // address does not undo the others.
                db::Transaction transaction(db::Connection::byName(find.databaseName()));
                db::Query insert;
                insert.setSql(QStringLiteral(
                    "INSERT INTO KORVA_VEN.ENTIDADE_EMAIL (ID_ENTIDADE_EMAIL, ID_ENTIDADE, "
                    "TIPO_MAIL, EMAIL) VALUES (:ID_ENTIDADE_EMAIL, :ID_ENTIDADE, :TIPO_MAIL, "
                    ":EMAIL)"));
                insert.paramByName(QStringLiteral("ID_ENTIDADE_EMAIL"))
                    .setAsFloat(NextSequenceValue(QStringLiteral("KORVA_VEN.SQ_ENTIDADE_EMAIL")));
                insert.paramByName(QStringLiteral("ID_ENTIDADE"))
                    .setAsInteger(n.chave.toLongLong());
                insert.paramByName(QStringLiteral("TIPO_MAIL")).setAsString(type);
                // Stored in lower case, matching the case-insensitive check above.
                insert.paramByName(QStringLiteral("EMAIL")).setAsString(address.toLower());
                insert.exec();
                transaction.commit();
            } catch (const std::exception &) {
                // an address that cannot be registered does not stop the notifications
            }
        }
    }
}

bool TF_Notify::notificar(QList<TNotificacoes> &notifications)
{
    // result ends as the outcome of the last notification handled, and stays false when the list
    // is empty.
    bool result = false;
    for (TNotificacoes &n : notifications) {
        // The id comes from the sequence and is shared by the notification row and its attachment
        // rows.
        const double id = NextSequenceValue(QStringLiteral("KORVA.SQ_NOTIFICACAO"));
        QList<const TAnexo *> applicable;
        QStringList names;
        // An attachment applies when its idEntidade is 0 (all recipients) or equals this entity's
        // id, compared as text.
        for (const TAnexo *a : std::as_const(n.ListaAnexos))
            if (a->idEntidade.toLongLong() == 0 ||
                a->idEntidade.toString() == n.Entidade->idEntidade.toString()) {
                applicable << a;
                names << a->nomeArquivo;
            }
        // If the entity has a <LISTA_ANEXO> tag, it is set to the names of the applicable files
        // before the texts are filled, so a message can list them, e.g. "a.pdf; b.xlsx".
        if (TTag *list = n.Entidade->tag(QStringLiteral("<LISTA_ANEXO>")))
            list->valor = names.join(QStringLiteral("; "));
        const QString message = SubstituiVariavelMensagem(n.Entidade->ListaTags, n.mensagem);
        const QString subject = SubstituiVariavelMensagem(n.Entidade->ListaTags, n.assunto);
        // the notification is stored with its attachments or not at all
        QList<QPair<QString, QByteArray>> files;
        try {
            // All files are read into memory before anything is written. A file that cannot be
            // opened skips this notification with an error message, and the loop goes on to the
            // next one.
            for (const TAnexo *a : std::as_const(applicable)) {
                QFile file(a->caminhoArquivo);
                if (!file.open(QIODevice::ReadOnly))
                    throw db::Error(a->caminhoArquivo + QStringLiteral(": ") + file.errorString());
                files.append({a->nomeArquivo, file.readAll()});
            }
        } catch (const std::exception &e) {
            ui::messageBox(QStringLiteral("Erro ao gerar Anexo Notificação. Erro: ") +
                               QString::fromUtf8(e.what()),
                           ui::Icon::Error);
            result = false;
            continue;
        }
        try {
            db::Query insert;
            // The notification and its attachment rows share one transaction, committed only after
            // the last attachment insert; an exception before that point skips the commit.
            db::Transaction transaction(db::Connection::byName(insert.databaseName()));
            // The row is stored with ENVIADO 0, and the creation date and user are taken by the
            // database.
            insert.setSql(QStringLiteral(
                "INSERT INTO KORVA.NOTIFICACAO (ID_NOTIFICACAO, ID_PROCESSO_NOTIFICACAO, "
                "DATA_CRIACAO, USUARIO_CRIACAO, TIPO, REMETENTE, DESTINATARIO, ASSUNTO, MENSAGEM, "
                "ENVIADO, TABELA, CHAVE, CODIGO_EMPRESA) VALUES (:ID_NOTIFICACAO, "
                ":ID_PROCESSO_NOTIFICACAO, SYSDATE(), TRIM(DB_USER()), :TIPO, :REMETENTE, "
                ":DESTINATARIO, :ASSUNTO, :MENSAGEM, 0, :TABELA, :CHAVE, :CODIGO_EMPRESA)"));
            insert.paramByName(QStringLiteral("ID_NOTIFICACAO")).setAsFloat(id);
            insert.paramByName(QStringLiteral("ID_PROCESSO_NOTIFICACAO")).setAsFloat(n.idProcesso);
            insert.paramByName(QStringLiteral("TIPO")).setAsString(QStringLiteral("E"));
            insert.paramByName(QStringLiteral("REMETENTE")).setAsString(n.remetente);
            // the readers of a notification take its recipients separated by ";"
            insert.paramByName(QStringLiteral("DESTINATARIO"))
                .setAsString(recipientsOf(n.destinatario).join(u';'));
            insert.paramByName(QStringLiteral("TABELA")).setAsString(n.tabela);
            insert.paramByName(QStringLiteral("CHAVE")).setAsString(n.chave.toString());
            insert.paramByName(QStringLiteral("CODIGO_EMPRESA")).setAsFloat(n.codigoEmpresa);
            insert.paramByName(QStringLiteral("MENSAGEM")).setAsString(message);
            insert.paramByName(QStringLiteral("ASSUNTO")).setAsString(subject);
            insert.exec();
            for (const auto &[name, content] : std::as_const(files)) {
                db::Query attachment;
                attachment.setSql(QStringLiteral(
                    "INSERT INTO KORVA.NOTIFICACAO_ANEXO (ID_NOTIFICACAO_ANEXO, ID_NOTIFICACAO, "
                    "ANEXO, NOME_ARQUIVO) VALUES (:ID_NOTIFICACAO_ANEXO, :ID_NOTIFICACAO, :ANEXO, "
                    ":NOME_ARQUIVO)"));
                attachment.paramByName(QStringLiteral("ID_NOTIFICACAO_ANEXO"))
                    .setAsFloat(NextSequenceValue(QStringLiteral("KORVA.SQ_NOTIFICACAO_ANEXO")));
                attachment.paramByName(QStringLiteral("ID_NOTIFICACAO")).setAsFloat(id);
                attachment.paramByName(QStringLiteral("ANEXO")).setAsBlob(content);
                attachment.paramByName(QStringLiteral("NOME_ARQUIVO")).setAsString(name);
                attachment.exec();
            }
            transaction.commit();
        } catch (const std::exception &e) {
            ui::messageBox(QStringLiteral("Erro ao gerar Notificação. Erro: ") +
                               QString::fromUtf8(e.what()),
                           ui::Icon::Error);
            result = false;
            continue;
        }
        result = true;
    }
    return result;
}

void TF_Notify::btnEnviarClick()
{
    if (ui::messageBox(QStringLiteral("Deseja Enviar as Notificações?"), ui::Icon::Question,
                       ui::Button::Yes | ui::Button::No) != ui::Button::Yes)
        return;
    db::Query &q = *qryDestinatario;
    // The grid's open editor is closed and the row posted, so a tick or an address just typed is
    // in the data before it is read.
    grdDestinatario->finishEditing();
    q.checkBrowseMode();
    bool anyTicked = false;
    const int tick = q.fieldByName(QStringLiteral("SELECIONADO")).index();
    // Stops at the first row ticked with 1; the values are read by row index.
    for (int row = 0; row < q.recordCount() && !anyTicked; ++row)
        anyTicked = q.valueAt(row, tick).toInt() == 1;
    if (!anyTicked) {
        ui::messageBox(QStringLiteral("ATENÇÃO! Não existe(m) destinatário(s) selecionado(s). Por "
                                      "favor verifique."),
                       ui::Icon::Warning);
        return;
    }
    try {
        // The list is built and then validated; only a valid list registers new addresses and then
        // stores the notifications.
        QList<TNotificacoes> notifications = alimentarListaNotificacoes();
        if (validarListaDeEmail(notifications)) {
            gravarEmailsEntidade(notifications);
            if (notificar(notifications))
                ui::messageBox(QStringLiteral("Notificações Geradas com Sucesso!"),
                               ui::Icon::Warning);
        }
        // The window closes after the attempt, whether validation passed or not; only an exception
        // keeps it open, with its message shown.
        B_SairClick();
    } catch (const std::exception &e) {
        ui::messageBox(QStringLiteral("Erro: ") + QString::fromUtf8(e.what()), ui::Icon::Warning);
    }
}

} // namespace korva
