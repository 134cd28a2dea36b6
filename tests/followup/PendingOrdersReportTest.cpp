// The pending purchase orders report on both engines: which orders its queries list and how,
// the two reports laid out from them, their PDF, and the window that asks for them.
#include "FollowUpFixture.h"
#include "support/Commands.h"
#include "support/Modal.h"
#include "support/PdfText.h"

#include "followup/PendingOrdersReports.h"
#include "followup/U_Relatorio_Follow_up_Novo.h"
#include "framework/U_Preview.h"
#include "platform/format/Format.h"
#include "platform/report/Document.h"
#include "platform/report/Layout.h"
#include "platform/report/Output.h"
#include "platform/report/Viewer.h"
#include "platform/ui/DataControls.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPrintDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace korva;
using korva::followup::PendingOrdersReports;
using korva::test::CommandRun;

namespace {

// Each test adds orders through the base fixture, opens a report through reports and checks query
// rows, laid-out page texts, PDF text, the korva-report command or the report window.
class PendingOrdersReportTest : public korva::test::FollowUpTest
{
protected:
    void SetUp() override
    {
        FollowUpTest::SetUp();
        // Two suppliers, 10 and 20, exist in every test. Orders refer to them by code.
        fixture->supplier(10, "Tecelagem Açaí");
        fixture->supplier(20, "Aviamentos São João");
    }

    // the rows as "order situation lateness", in the report's order
    static QStringList listed(db::Query &q)
    {
        // Reads the rows by index in query order, formatting each row as order, situation and days
        // late, for example "2024/2 Vencidas 1".
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r)
            out << QString("%1 %2 %3")
                       .arg(q.valueAt(r, q.fieldByName("ORDEM_COMPRA").index()).toString(),
                            q.valueAt(r, q.fieldByName("SITUACAO").index()).toString(),
                            q.valueAt(r, q.fieldByName("ATRASO").index()).toString());
        return out;
    }

    static QStringList textsOf(report::Report &r)
    {
        QStringList texts;
        // Walks every laid-out page, returning true to continue. Texts are collected in layout
        // order, so tests can locate a value and read its neighbours by position.
        report::forEachPage(r, [&](const report::Page &p) {
            texts << p.texts();
            return true;
        });
        return texts;
    }

    // open(analytic, company, supplier, situation) opens the matching query and returns its
    // report. Zero for company or supplier means all.
    PendingOrdersReports reports;
};

TEST_P(PendingOrdersReportTest, SituationFollowsTheForecastAndCappedReceipts)
{
    // due today: still open, 0 days late
    order(2024, 1, 10, todayDate, {{1000, 10, 0, 1.0}});
    // due yesterday: overdue by one day
    order(2024, 2, 10, todayDate.addDays(-1), {{1000, 10, 0, 1.0}});
    // no forecast: open
    order(2024, 3, 10, QDate(), {{1000, 10, 0, 1.0}});
    // one item over-received, the other half received: 10 + 5 capped is below 20 ordered
    order(2024, 4, 10, todayDate.addDays(-3), {{1000, 10, 15, 2.0}, {1001, 10, 5, 3.0}});
    // written off: never listed, whatever it received
    order(2024, 5, 10, todayDate.addDays(-3), {{1000, 10, 0, 1.0}},
          {{"data_baixa", todayDate.addDays(-1)}});
    // fully received, not sent, or only unapproved items: never listed
    order(2024, 6, 10, todayDate.addDays(-3), {{1000, 10, 10, 1.0}});
    // An order marked as not sent must stay off every list.
    order(2024, 7, 10, todayDate.addDays(-3), {{1000, 10, 0, 1.0}}, {{"enviada", 0}});
    // Order 8 is built with fixture calls so its only item can carry aprovado = 0.
    fixture->order(2024, 8, 1, 10, {{"previsao_entrega", todayDate.addDays(-3)}});
    fixture->item(++itemId, 2024, 8, 1000, 10, 0, 1.0, {{"aprovado", 0}});

    db::Query &both = *reports.Q_Sintetico;
    // The synthetic query is opened for all companies, all suppliers and both situations.
    reports.open(false, 0, 0, PendingOrdersReports::Ambas);
    // within the supplier "Abertas" sorts before "Vencidas"
    EXPECT_EQ(listed(both), (QStringList{"2024/1 Abertas 0", "2024/3 Abertas 0",
                                         "2024/2 Vencidas 1", "2024/4 Vencidas 3"}));
    const QVariantMap partial = row(both, "ORDEM_COMPRA", "2024/4");
    // The order has two items of 10 units each. They received 15 and 5 units. Raw receipts sum to
    // 20. Capping each item at its ordered 10 gives 10 + 5 = 15.
    EXPECT_DOUBLE_EQ(partial["QUANTIDADE_RECEBIDA"].toDouble(), 20) << "receipts as they are";
    EXPECT_DOUBLE_EQ(partial["QUANTIDADE_RECEBIDA_SOLICITADA"].toDouble(), 15) << "capped";
    EXPECT_DOUBLE_EQ(partial["QUANTIDADE_PENDENTE"].toDouble(), 20) << "the ordered quantity";
    // Only the second item still owes 5 units at 3.0, giving 15. The over-received item adds
    // nothing. The order's total value is 10 × 2.0 + 10 × 3.0 = 50.
    EXPECT_DOUBLE_EQ(partial["VALOR_PENDENTE"].toDouble(), 5 * 3.0);
    EXPECT_DOUBLE_EQ(partial["VALOR_TOTAL"].toDouble(), 10 * 2.0 + 10 * 3.0);

    reports.open(false, 0, 0, PendingOrdersReports::Vencidas);
    EXPECT_EQ(listed(both), (QStringList{"2024/2 Vencidas 1", "2024/4 Vencidas 3"}));
    reports.open(false, 0, 0, PendingOrdersReports::Abertas);
    EXPECT_EQ(listed(both), (QStringList{"2024/1 Abertas 0", "2024/3 Abertas 0"}));

    // the analytic report lists the items still owed, each with its pending value
    reports.open(true, 0, 0, PendingOrdersReports::Vencidas);
    db::Query &items = *reports.Q_Analitico;
    ASSERT_EQ(items.recordCount(), 2) << "the over-received item owes nothing";
    EXPECT_EQ(items.valueAt(0, items.fieldByName("ORDEM_COMPRA").index()).toString(), "2024/2");
    const QVariantMap half = row(items, "MATERIAL", "Zíper");
    // TOTAL is the 5 units still owed at 3.0. TOTAL_INDICE is the 10 ordered at 3.0. VALOR_TOTAL
    // repeats the whole order's 50.
    EXPECT_DOUBLE_EQ(half["TOTAL"].toDouble(), 5 * 3.0);
    EXPECT_DOUBLE_EQ(half["TOTAL_INDICE"].toDouble(), 10 * 3.0);
    EXPECT_DOUBLE_EQ(half["VALOR_TOTAL"].toDouble(), 50.0) << "the whole order's value";
}

TEST_P(PendingOrdersReportTest, HeaderNamesTheCompanyAndSupplierOrAll)
{
    order(2024, 1, 10, todayDate, {{1000, 10, 0, 1.0}});
    // The second order belongs to company 2, so filtering by company separates the two orders.
    order(2024, 2, 20, todayDate, {{1000, 10, 0, 1.0}}, {{"codigo_empresa", 2}});
    db::Query &q = *reports.Q_Sintetico;
    reports.open(false, 0, 0, PendingOrdersReports::Ambas);
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.fieldByName("CABECALHO_EMPRESA").asString(), "0 - Todas");
    EXPECT_EQ(q.fieldByName("FORNECEDOR").asString(), "0 - <Todos>");
    EXPECT_EQ(q.fieldByName("USUARIO").asString(), user);
    EXPECT_EQ(q.fieldByName("NOME_FORNECEDOR").asString(), "10 - Tecelagem Açaí");

    // The company code prints zero-padded to two digits.
    reports.open(false, 2, 20, PendingOrdersReports::Ambas);
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldByName("CABECALHO_EMPRESA").asString(), "02 - Korva Confecções");
    EXPECT_EQ(q.fieldByName("FORNECEDOR").asString(), "20 - Aviamentos São João");
    // Supplier 20's only order is in company 2, so company 1 with supplier 20 lists nothing.
    reports.open(false, 1, 20, PendingOrdersReports::Ambas);
    EXPECT_EQ(q.recordCount(), 0);
}

TEST_P(PendingOrdersReportTest, AnalyticPrintsTheOrderOnItsFirstLineThenItsSubtotal)
{
    fixture->material(1002, "Linha");
    order(2024, 1, 10, todayDate.addDays(-2),
          {{1000, 10, 0, 1.0}, {1001, 4, 1, 2.5}, {1002, 2, 0, 10.0}});
    // two identical lines merge into one, their receipts added up
    order(2024, 2, 10, todayDate.addDays(-2), {{1000, 5, 1, 1.0}, {1000, 5, 2, 1.0}});
    // Opens the analytic report for supplier 10. Order 1 has three lines and order 2 has one
    // merged line, giving 4 records.
    report::Report &r = reports.open(true, 0, 10, PendingOrdersReports::Ambas);
    ASSERT_EQ(reports.Q_Analitico->recordCount(), 4);
    const QStringList texts = textsOf(r);
    const qsizetype first = texts.indexOf("Botão");
    ASSERT_GT(first, 0);
    const QString issued = format::dateText(QDate(2024, 1, 10));
    const QString due = format::dateText(todayDate.addDays(-2));
    // company, order, issue date and forecast, then the material and its figures
    EXPECT_EQ(texts.mid(first - 4, 4), (QStringList{"1", "2024/1", issued, due}));
    // Each item line prints nine texts, so the next lines start at first + 9 and first + 18, and
    // the subtotal at first + 27. The second material is 1002, which prints before 1001, so lines
    // are not ordered by material code.
    EXPECT_EQ(texts.mid(first, 9), (QStringList{"Botão", "10,00", "UN", "0,00", "1,000000", "0,00",
                                                "10,00", "1,00", "10,00"}));
    // the next two lines start with their material: nothing of the order repeats
    EXPECT_EQ(texts.mid(first + 9, 2), (QStringList{"Linha", "2,00"}));
    EXPECT_EQ(texts.mid(first + 18, 2), (QStringList{"Zíper", "4,00"}));
    // the order's subtotal: quantities, receipts, IPI, pending total, total at the index
    EXPECT_EQ(texts.mid(first + 27, 5), (QStringList{"16,00", "1,00", "0,00", "37,50", "40,00"}));
    // the merged line of the second order
    const qsizetype merged = texts.indexOf("2024/2");
    ASSERT_GT(merged, first);
    // After the order come its two dates, then the merged line. It shows a quantity of 5 and
    // receipts of 1 + 2 = 3.
    EXPECT_EQ(texts.mid(merged + 3, 5), (QStringList{"Botão", "5,00", "UN", "3,00", "1,000000"}));
    EXPECT_TRUE(texts.contains("Total Fornecedor"));
    EXPECT_TRUE(texts.contains("Total Vencidas"));
}

TEST_P(PendingOrdersReportTest, SyntheticPdfHasItsHeadingsTotalsAndAccents)
{
    order(2024, 1, 10, todayDate.addDays(5), {{1000, 10, 0, 100.0}},
          {{"observacao_followup", "Entrega parcial combinada com o fornecedor; confirmar a "
                                   "segunda remessa com o setor de expedição até sexta-feira."}});
    order(2024, 2, 10, todayDate.addDays(-4), {{1000, 1000, 0, 1234.5}});
    order(2024, 3, 20, todayDate.addDays(-4), {{1001, 3, 1, 10.0}});
    report::Report &r = reports.open(false, 0, 0, PendingOrdersReports::Ambas);
    QTemporaryDir dir;
    const QString path = dir.filePath("pendentes.pdf");
    // writePdf returns the number of pages written; three orders fit on one page.
    ASSERT_EQ(report::writePdf(r, path), 1);
    const QString text = test::pdfText(path);
    for (const char *expected :
         {"Relação de Ordens de Compra Vencida/Abertas (Sintético)", "0 - Todas", "0 - <Todos>",
          "10 - Tecelagem Açaí", "20 - Aviamentos São João", "Prev. Entrega", "Observação",
          "Total Fornecedor", "expedição", "Emissão:", "Pag.:",
          // supplier 10: 1,000.00 open and 1,234,500.00 overdue
          "1.235.500,00", "1.234.500,00",
          // everything: the three orders
          "1.235.530,00"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << text.toStdString();
    // Three orders are counted, summing 10 × 100 + 1000 × 1234.5 + 3 × 10 = 1,235,530.
    EXPECT_TRUE(QRegularExpression("Total\\s+3\\s+1\\.235\\.530,00").match(text).hasMatch())
        << "the count of orders and the sum of their values";
}

TEST_P(PendingOrdersReportTest, ALongFollowUpNotePrintsWholeAcrossPagesAboveTheFooter)
{
    // 90 lines in the note's 2,000 characters, on the last of several orders
    QStringList note;
    // The numbers are padded to two digits, so counting "Nota 01" in the PDF text cannot also
    // match "Nota 10".
    for (int i = 1; i <= 90; ++i)
        note << QStringLiteral("Nota %1").arg(i, 2, 10, QChar(u'0'));
    // Twenty orders come first, so the note's order starts low on a page and has to continue onto
    // the next.
    for (int n = 1; n <= 20; ++n)
        order(2024, n, 10, todayDate.addDays(5), {{1000, 10, 0, 1.0}});
    order(2024, 21, 10, todayDate.addDays(5), {{1000, 10, 0, 1.0}},
          {{"observacao_followup", note.join(u'\n')}});
    report::Report &r = reports.open(false, 0, 10, PendingOrdersReports::Ambas);
    // on the pages laid out: every line once, none below the page footer's top
    QMap<QString, int> printed;
    int pages = 0;
    report::forEachPage(r, [&](const report::Page &page) {
        ++pages;
        // The footer's top is the page height minus the bottom margin and the footer's height.
        const double footerTop = page.size.height() - r.margins.bottom() - r.pageFooter.height;
        for (const report::Primitive &p : page.items) {
            if (p.kind != report::Primitive::Kind::Text)
                continue;
            // A text's bottom is its top plus its line count times the line height of its font.
            const double bottom = p.rect.top() + p.lines.size() * report::lineHeight(p.font);
            // Only texts that start above the footer are checked. The footer's own texts sit below
            // that line.
            if (p.rect.top() < footerTop) {
                EXPECT_LE(bottom, footerTop + 1e-6)
                    << "page " << page.number << ": " << p.lines.join('|').toStdString();
            }
            for (const QString &line : p.lines)
                if (line.startsWith("Nota "))
                    ++printed[line];
        }
        return true;
    });
    EXPECT_GE(pages, 2);
    for (const QString &line : std::as_const(note))
        EXPECT_EQ(printed.value(line), 1) << line.toStdString();
    // and in the PDF
    QTemporaryDir dir;
    const QString path = dir.filePath("nota.pdf");
    // The PDF must have as many pages as the layout produced, and each note line must appear in it
    // once.
    ASSERT_EQ(report::writePdf(r, path), pages);
    const QString text = test::pdfText(path);
    for (const QString &line : std::as_const(note))
        EXPECT_EQ(text.count(line), 1) << line.toStdString();
}

TEST_P(PendingOrdersReportTest, OnlyTheChosenSituationIsTickedOnThePrintedPage)
{
    order(2024, 1, 10, todayDate.addDays(-3), {{1000, 10, 0, 1.0}});
    order(2024, 2, 10, todayDate.addDays(3), {{1000, 10, 0, 1.0}});
    for (int situation : {PendingOrdersReports::Vencidas, PendingOrdersReports::Abertas,
                          PendingOrdersReports::Ambas}) {
        for (bool analytic : {false, true}) {
            report::Report &r = reports.open(analytic, 0, 0, situation);
            report::Layout layout(r);
            report::Page page;
            ASSERT_TRUE(layout.nextPage(page));
            QStringList ticked, shown;
            for (const report::Primitive &p : page.items)
                if (p.kind == report::Primitive::Kind::CheckBox) {
                    shown << p.lines.value(0);
                    if (p.checked)
                        ticked << p.lines.value(0);
                }
            EXPECT_EQ(shown, (QStringList{"Vencidas", "Abertas", "Ambas"}));
            // The situation value is used as an index into the shown labels, so Vencidas, Abertas
            // and Ambas must keep their positions 0, 1 and 2.
            EXPECT_EQ(ticked, QStringList{shown.value(situation)}) << situation << analytic;
            // Closed before the next combination opens the reports again.
            reports.close();
        }
    }
}

// korva-report, run as a scheduled job runs it: exit status, standard error, the file
CommandRun runReportCommand(const QStringList &arguments, const QProcessEnvironment &env)
{
    // Runs the command-line program with the given arguments and environment. It returns the exit
    // code, standard output and standard error.
    return test::runCommand(QStringLiteral("korva-report"), arguments, env);
}

TEST_P(PendingOrdersReportTest, TheReportCommandRefusesBadInputAndWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("pendentes.pdf");
    {
        // An earlier file at the output path must come out of every refused run unchanged.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("o relatório de ontem");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList base{"--db", database->spec(), "--output", path};
    // The refused inputs are empty, non-numeric, mixed, negative and fractional codes, an unknown
    // format or situation, an unknown option, and a stray positional argument.
    const QList<QStringList> bad{
        {"--fornecedor", ""},    {"--fornecedor", "abc"}, {"--empresa", "1x"},
        {"--fornecedor", "-1"},  {"--company", "1.5"},    {"--format", "resumo"},
        {"--situacao", "todas"}, {"--desconhecida", "1"}, {"sobrando"},
    };
    for (const QStringList &args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CommandRun run = runReportCommand(base + args, env);
        // Each refusal exits with status 2 and writes one line to standard error, prefixed with
        // the program name.
        EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith("korva-report: ")) << run.err.toStdString();
        EXPECT_EQ(run.err.count('\n'), 1) << "one line: " << run.err.toStdString();
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(old.readAll()), "o relatório de ontem");
    }
    EXPECT_EQ(runReportCommand({"--output", path}, env).exitCode, 2) << "no database named";

    // help and version need neither a display nor a database
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    const CommandRun help = runReportCommand({"--help"}, env);
    EXPECT_EQ(help.exitCode, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains("--fornecedor")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("Example:")) << help.out.toStdString();
    const CommandRun version = runReportCommand({"--version"}, env);
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("korva-report ")) << version.out.toStdString();
}

TEST_P(PendingOrdersReportTest, TheReportCommandWritesTheChosenSuppliersOrders)
{
    order(2024, 1, 10, todayDate.addDays(-4), {{1000, 10, 0, 12.5}});
    order(2024, 2, 20, todayDate.addDays(-4), {{1000, 10, 0, 99.0}});
    // as the buyer; the password comes from the environment, never from the command line
    const QProcessEnvironment env = test::commandEnvironment(*database, login());
    const QString spec = database->commandAddress(login());
    QTemporaryDir dir;
    const QString path = dir.filePath("fornecedor10.pdf");
    const CommandRun run = runReportCommand({"--db", spec, "--user", user, "--fornecedor", "10",
                                             "--situacao", "vencidas", "--output", path},
                                            env);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString text = test::pdfText(path);
    EXPECT_TRUE(text.contains("10 - Tecelagem Açaí")) << text.toStdString();
    // Only the overdue orders of supplier 10 are written.
    EXPECT_FALSE(text.contains("Aviamentos São João")) << "another supplier's orders";
}

TEST_P(PendingOrdersReportTest, WindowOpensOnTheFollowUpsSupplierAndChecksTheTypedOne)
{
    order(2024, 1, 10, todayDate, {{1000, 10, 0, 1.0}});
    order(2024, 2, 20, todayDate, {{1000, 10, 0, 1.0}});
    openWindow(1);
    db::Query &rows = run();
    ASSERT_EQ(rows.recordCount(), 2);
    // Moves the follow-up's current row to supplier 20, whose index row() reports under the "#row"
    // key.
    rows.moveTo(row(rows, "CODIGO_FORNECEDOR", 20)["#row"].toInt());

    // The report window is given the follow-up window as parent. It starts from the follow-up's
    // company and current supplier, with situation index 2 and format index 0.
    TF_Relatorio_Follow_up_Novo report(window.get());
    report.show();
    report.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&report));
    EXPECT_EQ(report.objectName(), "F_Relatorio_Follow_up_Novo");
    EXPECT_EQ(report.DBLookupComboEmpresa->keyValue().toInt(), 1);
    EXPECT_EQ(report.edtFornecedor->value(), 20);
    EXPECT_EQ(report.lblFornecedor->text(), "Aviamentos São João");
    EXPECT_EQ(report.RgSituacao->itemIndex(), 2);
    EXPECT_EQ(report.RgFormato->itemIndex(), 0);

    // Zero is accepted and labelled as all suppliers.
    report.edtFornecedor->setValue(0);
    EXPECT_TRUE(report.edtFornecedorExit());
    EXPECT_EQ(report.lblFornecedor->text(), "<Todos>");

    // An unknown code is refused with a warning. The field is cleared and keeps focus.
    report.edtFornecedor->setValue(99);
    EXPECT_FALSE(report.edtFornecedorExit());
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last().text, "Fornecedor não Cadastrado no Sistema!");
    EXPECT_EQ(boxes.last().icon, ui::Icon::Warning);
    EXPECT_EQ(report.lblFornecedor->text(), "");
    EXPECT_EQ(report.edtFornecedor->value(), 0) << "cleared";
    EXPECT_TRUE(report.edtFornecedor->hasFocus());
}

TEST_P(PendingOrdersReportTest, FollowUpPrintButtonOpensTheReportWindow)
{
    order(2024, 1, 10, todayDate, {{1000, 10, 0, 1.0}});
    openWindow(0);
    run();
    QString seen;
    // The handler records the name and title of the window the print button opens, then closes it.
    test::whenModal([&](QWidget *w) {
        seen = w->objectName() + " " + w->windowTitle();
        w->close();
    });
    window->b_imprime->click();
    EXPECT_EQ(seen, "F_Relatorio_Follow_up_Novo Relação de Ordens de Compra Pendentes");
}

TEST_P(PendingOrdersReportTest, F3LooksTheSupplierUpAndImprimeOffersThePages)
{
    order(2024, 1, 10, todayDate, {{1000, 10, 0, 1.0}});
    openWindow(0);
    TF_Relatorio_Follow_up_Novo report(window.get());
    report.show();
    report.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&report));
    // F3 opens the supplier lookup; closing it without a choice changes nothing
    QString lookup;
    // Queued before F3 is pressed. Closing the lookup without a choice must leave the supplier as
    // all.
    test::whenModal([&](QWidget *w) {
        lookup = w->objectName();
        w->close();
    });
    report.edtFornecedor->setFocus();
    QTest::keyClick(report.edtFornecedor, Qt::Key_F3);
    EXPECT_EQ(lookup, "F_PesquisaGlobal5");
    EXPECT_EQ(report.lblFornecedor->text(), "<Todos>");

    // "Imprime" lays the report out and offers its pages to print; cancelled, nothing happens
    int maxPage = 0;
    // Reads the page count offered to print before closing the dialog. Closing it cancels
    // printing, and the query is left closed.
    test::whenModal([&](QWidget *w) {
        if (auto *dialog = qobject_cast<QPrintDialog *>(w))
            maxPage = dialog->maxPage();
        w->close();
    });
    report.B_Imprime->click();
    EXPECT_EQ(maxPage, 1);
    EXPECT_FALSE(report.Q_Sintetico->isActive());
}

TEST_P(PendingOrdersReportTest, VisualizaShowsThePreviewOfTheChosenReportOnce)
{
    order(2024, 1, 10, todayDate.addDays(-1), {{1000, 10, 0, 1.0}});
    openWindow(0);
    TF_Relatorio_Follow_up_Novo report(window.get());
    report.show();
    report.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&report));
    // Selects the analytic format and the overdue situation.
    report.RgFormato->setItemIndex(1);
    report.RgSituacao->setItemIndex(0);
    int previews = 0;
    QStringList pageTexts;
    test::whenModal([&](QWidget *w) {
        ++previews;
        auto *preview = qobject_cast<TF_Preview *>(w);
        ASSERT_NE(preview, nullptr);
        // a second click while the preview is up is ignored
        report.B_Visualiza->click();
        // Waits until the preview has executed and the viewer has finished producing pages before
        // reading page 1.
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview->Executed; }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !preview->ppViewer1->producing(); }, 20000));
        pageTexts = preview->ppViewer1->document()->page(1).texts();
        preview->close();
    });
    report.B_Visualiza->click();
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(pageTexts.contains("Relação de Ordem de Compra Vencida/Aberta (Analítico)"));
    EXPECT_TRUE(pageTexts.contains("Total Vencidas"));
    // After the preview closes, the query is closed and the button flag is cleared.
    EXPECT_FALSE(report.Q_Analitico->isActive()) << "the query is closed afterwards";
    EXPECT_FALSE(report.BotaoClicado);
}

// Runs each TEST_P once for every database engine the suite is instantiated with.
KORVA_DB_TEST_SUITE(PendingOrdersReportTest);

} // namespace
