/*
 * Builds the export dialog on top of the consult window: the search button becomes the save
 * button, and a format combo with a path field and a browse button fill the client area. The
 * caller sets Q_Registro and ppRelatorio before exec. SalvarClick checks the path and hands the
 * work to a private TF_Print_Form5, which writes a PDF of the report or a spreadsheet of the
 * query's rows.
 */
#include "U_RelatorioExportar.h"

#include "U_Print_Form5.h"

#include "platform/report/Report.h"
#include "platform/ui/Guard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/SaveDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

namespace korva {

TF_RelatorioExportar::TF_RelatorioExportar(QWidget *parent) : TF_Consult_Form5(parent)
{
    setObjectName(QStringLiteral("F_RelatorioExportar"));
    setWindowTitle(QStringLiteral("Exportar"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // the search button becomes the save button
    B_Localiza->disconnect(this);
    B_Localiza->setText(QStringLiteral("&Salvar"));
    B_Localiza->setToolTip(QStringLiteral("Salvar"));
    connect(B_Localiza, &QToolButton::clicked, this, ui::guarded([this] { SalvarClick(); }));
    setToolBarButtonVisible(ToolBar1, b_detalhe, false);
    setToolBarButtonVisible(ToolBar1, b_imprime, false);

    auto *form = new QGridLayout;
    auto *formatLabel = new QLabel(QStringLiteral("Formato"), clientArea());
    cxComboFormaExportar = new QComboBox(clientArea());
    cxComboFormaExportar->setObjectName(QStringLiteral("cxComboFormaExportar"));
    cxComboFormaExportar->addItems({QStringLiteral("Excel"), QStringLiteral("PDF")});
    formatLabel->setBuddy(cxComboFormaExportar);
    auto *pathLabel = new QLabel(QStringLiteral("Caminho"), clientArea());
    caminho = new QLineEdit(clientArea());
    caminho->setObjectName(QStringLiteral("caminho"));
    caminho->setMinimumWidth(320);
    pathLabel->setBuddy(caminho);
    b_arquivo = new QToolButton(clientArea());
    b_arquivo->setObjectName(QStringLiteral("b_arquivo"));
    b_arquivo->setText(QStringLiteral("..."));
    // NoFocus keeps the focus in the path field while the browse button is clicked.
    b_arquivo->setFocusPolicy(Qt::NoFocus);
    connect(b_arquivo, &QToolButton::clicked, this, ui::guarded([this] { b_arquivoClick(); }));
    form->addWidget(formatLabel, 0, 0);
    form->addWidget(cxComboFormaExportar, 1, 0);
    form->addWidget(pathLabel, 0, 1);
    form->addWidget(caminho, 1, 1);
    form->addWidget(b_arquivo, 1, 2);
    clientLayout()->addLayout(form);
    clientLayout()->addStretch(1);

    // The helper window is only used for its export methods and is never shown.
    m_print = new TF_Print_Form5(this);
    resize(520, 130);
    // Called last, as the concrete window, so the consult form's set-up sees the finished
    // controls.
    FormCreate();
}

TF_RelatorioExportar::~TF_RelatorioExportar()
{
    // Deleting a QObject child removes it from its parent's children, so Qt does not delete it a
    // second time.
    delete m_print;
}

void TF_RelatorioExportar::FormShow()
{
    TF_Consult_Form5::FormShow();
    // Each time the dialog is shown the format goes back to Excel, the first item.
    cxComboFormaExportar->setCurrentIndex(0);
}

void TF_RelatorioExportar::b_arquivoClick()
{
    const QString path = ui::askSavePath(
        this, QStringLiteral("xlsx"),
        {QStringLiteral("Planilha do Excel (*.xlsx)"), QStringLiteral("Todos os arquivos (*)")});
    // A cancelled save dialog returns an empty path and leaves the typed path as it was.
    if (!path.isEmpty())
        caminho->setText(path);
}

void TF_RelatorioExportar::SalvarClick()
{
    // Clearing the focus commits the field being edited before its text is read.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    if (caminho->text().isEmpty()) {
        ui::messageBox(QStringLiteral("Não foi informado o caminho para salvar o arquivo. Por "
                                      "favor, verifique!"),
                       ui::Icon::Information);
        caminho->setFocus();
        return;
    }
    // For PDF ".pdf" is always appended, so a path typed as "relatorio" writes "relatorio.pdf";
    // Excel uses the text as typed. A null pointer for the chosen format does nothing, with no
    // message.
    if (cxComboFormaExportar->currentText() == QStringLiteral("PDF")) {
        if (ppRelatorio)
            m_print->exportar_pdf(*ppRelatorio, caminho->text() + QStringLiteral(".pdf"));
    } else if (Q_Registro) {
        m_print->exportar_excel2(*Q_Registro, caminho->text());
    }
}

} // namespace korva
