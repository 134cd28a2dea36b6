// Deterministic, realistic demo data for the ERP database: companies, suppliers, materials,
// purchase orders in every state the follow-up tells apart, notes, stock and settings.
#include "ErpDatabase.h"
#include "SchemaParts.h"

#include "platform/db/Error.h"
#include "platform/db/SqlText.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <exception>

namespace korva::erpdb {

namespace {

// A small deterministic generator (the standard distributions differ between libraries).
class Rng
{
public:
    // The seed goes through one multiply-add with unsigned 64-bit wraparound, so the generator
    // never starts from the raw seed value itself.
    explicit Rng(quint64 seed) : m_state(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    quint32 next()
    {
        // One xorshift step: three shift-and-xor passes over the 64-bit state. Each output depends
        // only on the state, so a given seed gives the same sequence on every compiler and
        // standard library.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        // Returns bits 16 to 47 of the new state as the 32-bit result.
        return quint32(m_state >> 16);
    }
    // Both ends are included, by a modulo: range(5, 15) takes next() % 11 and adds 5, giving 5 to
    // 15. When the span does not divide 2^32 evenly, the smaller values come up very slightly more
    // often.
    int range(int low, int high) { return low + int(next() % quint32(high - low + 1)); }
    // Keeps six decimal digits of a draw, so the result runs from 0 up to 0.999999 and never
    // reaches 1.
    double real() { return (next() % 1000000) / 1000000.0; }
    // real() never reaches 1, so chance(1.0) always holds and chance(0.0) never does. chance(0.3)
    // holds for about 30% of draws, and each call uses exactly one draw whatever its outcome.
    bool chance(double p) { return real() < p; }
    // Draws one index over the whole list through range(0, size - 1). The list must not be empty.
    template <typename T> const T &pick(const QList<T> &list)
    {
        return list.at(range(0, int(list.size()) - 1));
    }

private:
    // The whole position in the sequence. Assigning a freshly seeded Rng to an existing one, as
    // the order loop does, restarts its sequence.
    quint64 m_state;
};

// A null QString, such as a default-constructed one, becomes the unquoted SQL word NULL. Every
// other string is quoted through db::quoteLiteral, which is why optional mail and CNPJ values can
// be passed straight in.
QString lit(const QString &text)
{
    return text.isNull() ? QStringLiteral("NULL") : db::quoteLiteral(text);
}

// Integers go into the row lists bare, with no quotes.
QString lit(int v)
{
    return QString::number(v);
}

// Fixed-point text with at most `decimals` places, without trailing zeros or a bare point:
// num(12.5) becomes "12.5000" and then "12.5", and num(40) becomes "40". The trimming runs only
// when a point is present, so num(100, 0) keeps "100" intact.
QString num(double v, int decimals = 4)
{
    QString s = QString::number(v, 'f', decimals);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

// An invalid QDate, such as a missing forecast or an unset redelivery date, becomes NULL. Every
// valid date is quoted in yyyy-MM-dd form, the form used for every date column below.
QString lit(const QDate &d)
{
    return d.isValid() ? db::quoteLiteral(d.toString(QStringLiteral("yyyy-MM-dd")))
                       : QStringLiteral("NULL");
}

// The bare SQL word placed, unquoted, into row lists for columns left empty.
const QString null = QStringLiteral("NULL");

// Rows of one table, written as multi-row INSERTs.
class Bulk
{
public:
    // The table and column texts are pasted into the SQL as given. Each row passed to add must
    // hold exactly that many values, in that order.
    Bulk(QSqlDatabase &db, QString table, QString columns)
        : m_db(db), m_table(std::move(table)), m_columns(std::move(columns))
    {}
    // the rows left are written at the end of the scope, unless it ends by an exception
    ~Bulk() noexcept(false)
    {
        // Compares the number of exceptions in flight with the number seen at construction. If
        // they are equal, the scope is ending normally and the pending rows are written. If the
        // count is higher, the Bulk is being destroyed during unwinding, so nothing more is sent
        // and the caller's rollback discards the pending rows.
        if (std::uncaught_exceptions() == m_uncaught)
            flush();
    }
    // Values arrive already as SQL literals from lit, num or null and are joined as they are.
    // Nothing is quoted here.
    void add(const QStringList &values)
    {
        m_rows << u'(' + values.join(u',') + u')';
        ++m_count;
        // Once 400 rows are pending, they go out as one statement, so a statement's size stays
        // bounded whatever the scale.
        if (m_rows.size() >= 400)
            flush();
    }
    void flush()
    {
        // With nothing pending, no statement is sent, so a second flush or a flush of an empty
        // Bulk does nothing.
        if (m_rows.isEmpty())
            return;
        // All pending rows go out as one multi-row INSERT. The list is cleared only after exec
        // returns, so a failing statement leaves the rows pending and the destructor then skips
        // them during unwinding.
        engines::exec(m_db, QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                .arg(m_table, m_columns, m_rows.join(u',')));
        m_rows.clear();
    }
    // Counts every row ever added, whether flushed or not. This is the figure the summary reports
    // for orders and items.
    int count() const { return m_count; }

private:
    QSqlDatabase &m_db;
    QString m_table;
    QString m_columns;
    // Rows waiting to be sent, each already wrapped in parentheses.
    QStringList m_rows;
    int m_count = 0;
    // Captured when the Bulk is built and read by the destructor to tell normal scope exit from
    // unwinding.
    int m_uncaught = std::uncaught_exceptions();
};

// A valid CNPJ (14 digits with both check digits) as "NN.NNN.NNN/NNNN-NN".
QString cnpj(int base, int branch)
{
    // Builds the 12-digit body: base zero-padded to 8 digits followed by branch zero-padded to 4.
    // Base 11222340 with branch 1 gives 112223400001.
    QString digits =
        QStringLiteral("%1%2").arg(base, 8, 10, QChar(u'0')).arg(branch, 4, 10, QChar(u'0'));
    // Modulo-11 check digit over as many leading digits as there are weights. A remainder of 0 or
    // 1 gives 0; any other remainder r gives 11 - r, so a remainder of 7 gives 4.
    auto check = [](const QString &d, const QList<int> &weights) {
        int sum = 0;
        for (int i = 0; i < weights.size(); ++i)
            sum += d.at(i).digitValue() * weights.at(i);
        const int r = sum % 11;
        return r < 2 ? 0 : 11 - r;
    };
    // The first check digit covers 12 digits. The second covers 13, including the first, so the
    // two appends must stay in this order.
    digits += QString::number(check(digits, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    digits += QString::number(check(digits, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    // Splits the 14 digits into groups of 2, 3, 3, 4 and 2 and joins them with the punctuation of
    // the format.
    return QStringLiteral("%1.%2.%3/%4-%5")
        .arg(digits.mid(0, 2), digits.mid(2, 3), digits.mid(5, 3), digits.mid(8, 4),
             digits.mid(12, 2));
}

QByteArray logoPng(int company)
{
    static const QList<QColor> colors{QColor(0, 70, 140), QColor(150, 30, 40), QColor(20, 120, 60),
                                      QColor(200, 120, 0)};
    QImage image(240, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Picks the colour by company in rotation: company 1 takes the first colour, and company 5
    // would take it again. Company codes start at 1, which keeps the index non-negative.
    const QColor c = colors.at((company - 1) % colors.size());
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    // A 64-pixel disc with a 32-pixel white disc centred inside it forms a ring.
    p.drawEllipse(QRect(8, 8, 64, 64));
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(24, 24, 32, 32));
    p.setBrush(c.lighter(130));
    // Four bars 28 pixels wide at x = 88, 124, 160 and 196. Bar i starts at y = 60 - 12i with
    // height 12 + 12i, so every bar ends at y = 72 and the heights rise 12, 24, 36, 48 from left
    // to right.
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRect(88 + i * 36, 60 - i * 12, 28, 12 + i * 12));
    // The painter has to finish before the image is encoded, otherwise the save could miss the
    // drawing.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes the image as PNG into the in-memory byte array, which is bound to the logotipo
    // column as binary data.
    image.save(&buffer, "PNG");
    return bytes;
}

// State passed through the loading steps. Every date derives from today, and rng is the main
// random sequence, reseeded once for the recent orders.
struct Context
{
    QSqlDatabase &db;
    Rng rng{20261215};
    QDate today;
    // Multiplies the counts of suppliers, materials, processes and orders. It is always at least
    // 1.
    int scale;
};

const QStringList surnames{"Silva",   "Oliveira", "Santos", "Almeida",  "Ferreira", "Souza",
                           "Costa",   "Pereira",  "Lima",   "Carvalho", "Ribeiro",  "Gomes",
                           "Martins", "Araújo",   "Rocha",  "Barbosa",  "Cardoso",  "Teixeira",
                           "Moreira", "Mendes",   "Nunes",  "Vieira",   "Castro",   "Freitas"};
const QStringList tradePrefixes{"Tecelagem",     "Indústria de Botões",
                                "Distribuidora", "Comercial",
                                "Malharia",      "Fiação",
                                "Embalagens",    "Química",
                                "Aviamentos",    "Papelaria",
                                "Metalúrgica",   "Transportes e Comércio"};
const QStringList suffixes{"Ltda", "S.A.", "Ltda", "EIRELI", "Ltda ME", "Ltda"};
const QList<QPair<QString, QString>> cities{
    {"São Paulo", "SP"},      {"Americana", "SP"},      {"Blumenau", "SC"},
    {"Brusque", "SC"},        {"Jaraguá do Sul", "SC"}, {"Rio de Janeiro", "RJ"},
    {"Belo Horizonte", "MG"}, {"Fortaleza", "CE"},      {"Recife", "PE"},
    {"Curitiba", "PR"},       {"Caxias do Sul", "RS"},  {"Goiânia", "GO"},
    {"Divinópolis", "MG"},    {"Maringá", "PR"}};

// One base material: family, group, name and unit code. Each is expanded into several named
// variants and, at large scales, into extra rounds.
struct MaterialSpec
{
    int familia;
    int grupo;
    QString nome;
    QString unidade;
};

} // namespace

// The number is stored in the demo marker row, next to the scale, when data is loaded.
int demoDataVersion()
{
    // 2: goods receipts with their dates, promise history, most old lines received; 3: years of
    // history in time order, lots for the lines of materials bought in lots; 4: the last months
    // of a history drawn alike whatever its years; 5: the manager's rights on the payment forms
    return 5;
}

// Loads every table in a fixed order: marker, companies and users, texts and parameters, indexes,
// accounting, materials, suppliers and entities, products and stock, then orders with their lines,
// receipts and payments. Afterwards it advances the sequences, rebuilds the summaries, recreates
// the triggers, commits when it opened the transaction and updates statistics. All randomness
// comes from fixed seeds and dates come from today, so the same options give the same rows.
DemoSummary fillDemoData(QSqlDatabase &db, const DemoOptions &options)
{
    // A fixed options.today makes every date reproducible. Without one, the current date is used
    // and the dates move with each run. A scale of zero or below is raised to 1.
    Context ctx{db, Rng(20261215), options.today.isValid() ? options.today : QDate::currentDate(),
                qMax(1, options.scale)};
    Rng &rng = ctx.rng;
    const QDate today = ctx.today;
    DemoSummary summary;
    // Progress callbacks are optional; without one, tell does nothing.
    const auto tell = [&options](const QString &step, int percent) {
        if (options.progress)
            options.progress(step, percent);
    };
    // a caller's transaction (a database replaced in one transaction) is joined, never ended here
    const bool own = !engines::inTransaction(db);
    if (own)
        engines::exec(db, QStringLiteral("BEGIN"));
    try {
        // rows go in table by table; their keys are checked at commit
        engines::deferForeignKeys(db);
        // The same engine kind picks both the trigger statements dropped here and those recreated
        // at the end.
        const engines::Kind kind = engines::kindOf(db);
        // made here between statements, a large company's rows can keep the transaction
        // waiting longer than the server lets a buyer's stay idle
        if (kind == engines::Kind::PostgreSQL)
            engines::exec(db, QStringLiteral("SET LOCAL idle_in_transaction_session_timeout = 0"));
        // the delivery score's summary is made once at the end, not once per row loaded
        // and the lines take their order's company from the rows written, not row by row
        for (const QString &statement :
             dropDeliveryScoreTriggers(kind) + dropOrderCompanyTriggers(kind) +
                 dropPendingTotalsTriggers(kind) + dropOrderRuleTriggers(kind))
            engines::exec(db, statement);
        // the mark of a database made here (tools that change what they find look for it)
        engines::exec(db, QStringLiteral("INSERT INTO korva.banco_demonstracao (criado, escala, "
                                         "versao_demo) SELECT sysdate(), %1, %2 FROM dual")
                              .arg(ctx.scale)
                              .arg(demoDataVersion()));
        tell(QStringLiteral("empresas, usuários e direitos"), 0);
        // ---- companies, users, rights ------------------------------------------------------
        struct Company
        {
            int code;
            QString name, fantasia, city, uf;
            int auth, ssl;
        };
        // Four fixed companies. Company 4 becomes a branch of company 1 through the filial row
        // below, and it gets no accounts and no materials parameters.
        const QList<Company> companies{
            {1, "Korva Indústria Têxtil Ltda", "Korva Têxtil", "Blumenau", "SC", 1, 1},
            {2, "Korva Comércio de Confecções Ltda", "Korva Confecções", "São Paulo", "SP", 0, 0},
            {3, "Korva Distribuidora Nordeste S.A.", "Korva Nordeste", "Recife", "PE", 1, 0},
            {4, "Têxtil Araçá Ltda", "Araçá", "Brusque", "SC", 0, 0}};
        for (const Company &c : companies) {
            // A prepared statement with bound values is used here because the logo is binary PNG
            // data, which cannot pass through the lit helpers.
            QSqlQuery q(db);
            q.prepare(QStringLiteral(
                "INSERT INTO korva_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cgc, "
                "endereco, numero, cidade, uf, fone, logotipo, smtp, porta, pop3, "
                "e_mail_comprador, "
                "utiliza_autenticacao_servidor, possui_conexao_segura_ssl, "
                "gravar_senha_autenticacao) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"));
            q.addBindValue(c.code);
            q.addBindValue(c.name);
            q.addBindValue(c.fantasia);
            // The CNPJ base is 11222333 plus 7 times the code, with branch 1. Company 1 gets base
            // 11222340 and company 4 gets 11222361.
            q.addBindValue(cnpj(11222333 + c.code * 7, 1));
            q.addBindValue(QStringLiteral("Rua das Indústrias"));
            // Street number 100 times the code plus 15: 115, 215, 315, 415.
            q.addBindValue(QString::number(100 * c.code + 15));
            q.addBindValue(c.city);
            q.addBindValue(c.uf);
            // The phone's last four digits are 1000 plus 111 times the code: 1111, 1222, 1333,
            // 1444.
            q.addBindValue(QStringLiteral("(47) 3322-%1").arg(1000 + c.code * 111));
            q.addBindValue(logoPng(c.code));
            q.addBindValue(QStringLiteral("smtp.korva.com.br"));
            // Port 465 when SSL is on and 587 otherwise. The POP3 port is always 110.
            q.addBindValue(c.ssl ? 465 : 587);
            q.addBindValue(110);
            q.addBindValue(QStringLiteral("compras%1@korva.com.br").arg(c.code));
            q.addBindValue(c.auth);
            q.addBindValue(c.ssl);
            // A failed insert raises db::Error with the driver's text and the query. The catch
            // below then rolls back if it owns the transaction.
            if (!q.exec())
                throw db::Error(q.lastError().databaseText(), q.lastQuery());
        }
        summary.companies = int(companies.size());
        // Makes company 4 a branch of company 1.
        engines::exec(db, QStringLiteral("INSERT INTO korva_fis.filial (codigo_empresa, "
                                         "codigo_empresa_filial) VALUES (1, 4)"));

        QStringList users{QStringLiteral("COMPRADOR"), QStringLiteral("GERENTE")};
        {
            QSqlQuery q(db);
            // The connection's user name is added only when the query returns a row. A failed or
            // empty query just leaves it out.
            q.exec(QStringLiteral("SELECT db_user() FROM dual"));
            if (q.next())
                users << q.value(0).toString();
        }
        // Extra users from the options are stored in upper case, like the fixed ones.
        for (const QString &u : options.users)
            users << u.toUpper();
        // Removes repeats, for example when the connection user or an option equals COMPRADOR, so
        // no user row is inserted twice.
        users.removeDuplicates();
        {
            Bulk u(db, "korva.usuario", "username, nome, ativo");
            Bulk ue(db, "korva.usuario_empresa", "username, codigo_empresa");
            // Every listed user is active and linked to all four companies.
            for (const QString &name : users) {
                u.add({lit(name), lit(QStringLiteral("Usuário ") + name), "1"});
                for (const Company &c : companies)
                    ue.add({lit(name), lit(c.code)});
            }
            // The intern is added outside the list and linked only to company 1, so it sees fewer
            // companies than the others.
            u.add({lit(QStringLiteral("ESTAGIARIO")), lit(QStringLiteral("Estagiário de compras")),
                   "1"});
            ue.add({lit(QStringLiteral("ESTAGIARIO")), "1"});
        }
        {
            Bulk p(db, "korva.programa", "programa, descricao");
            const QList<QPair<int, QString>> programs{
                {1640, "Follow-up de compras"},     {1590, "Detalhe do follow-up"},
                {1712, "Baixa de ordem de compra"}, {1506, "Alteração de ordem de compra"},
                {1507, "Item da ordem de compra"},  {6247, "Relação de ordens pendentes"}};
            for (const auto &[code, name] : programs)
                p.add({lit(code), lit(name)});
            // The program rows go in before the rights rows that name them.
            p.flush();
            Bulk up(db, "korva.usuario_programa",
                    "username, programa, no_insert, no_update, no_delete");
            // The intern gets all three no_ flags set to 1 on each of the six programs.
            for (const auto &[code, name] : programs)
                up.add({lit(QStringLiteral("ESTAGIARIO")), lit(code), "1", "1", "1"});
            // The manager's rows carry explicit zeros, naming these programs with no restriction
            // flags set.
            up.add({lit(QStringLiteral("GERENTE")), "1506", "0", "0", "0"});
            // the payment forms, shared by every company: the manager's to keep
            up.add({lit(QStringLiteral("GERENTE")), "1508", "0", "0", "0"});
        }

        tell(QStringLiteral("textos e parâmetros"), 0);
        // ---- notification texts and purchasing parameters -------------------------------------
        engines::exec(db,
                      QStringLiteral("UPDATE korva.processo_notificacao SET remetente_default = "
                                     "'compras@korva.com.br' WHERE id_processo_notificacao = 2"));
        engines::exec(
            db, QStringLiteral("UPDATE korva.processo_notificacao SET remetente_default = "
                               "'financeiro@korva.com.br' WHERE id_processo_notificacao = 1"));
        {
            // Auto texts 1 and 2 belong to notification process 2 and text 3 to process 1. The
            // angle-bracket tags are stored as literal text.
            Bulk t(db, "korva.auto_texto",
                   "id_auto_texto, id_processo_notificacao, assunto, mensagem");
            t.add({"1", "2", lit(QStringLiteral("Pendências de entrega - <RAZAO_SOCIAL_EMPRESA>")),
                   lit(QStringLiteral(
                       "Prezado fornecedor <RAZAO_SOCIAL_FORNECEDOR>,\n\nSegue em anexo "
                       "(<LISTA_ANEXO>) a relação das ordens de compra com entrega "
                       "pendente, entre elas a <NUMERO_ORDEM_COMPRA>.\nDúvidas: "
                       "<E_MAIL_COMPRADOR> - <FONE_EMPRESA>\n<RAZAO_SOCIAL_EMPRESA> - "
                       "<ENDERECO_EMPRESA>"))});
            t.add({"2", "2",
                   lit(QStringLiteral("Cobrança de entrega - processo <NUMERO_PROCESSO>")),
                   lit(QStringLiteral("Solicitamos a entrega dos itens pendentes da ordem "
                                      "<NUMERO_ORDEM_COMPRA>."))});
            t.add({"3", "1", lit(QStringLiteral("Aviso financeiro")),
                   lit(QStringLiteral("Comunicado do financeiro."))});
        }
        {
            Bulk p(db, "korva_mat.parametro_materiais",
                   "codigo_empresa, utiliza_notify_follow_up, id_auto_texto_follow_up, "
                   "compra_atualiza_tabela_preco, empenho_objeto_compra_direta");
            // Materials parameters exist for companies 1 to 3 only. Only company 2 has follow-up
            // notification turned on. Company 3 has no follow-up auto text (NULL) and uses 'I'
            // instead of 'U'.
            p.add({"1", "0", "1", "1", lit(QStringLiteral("U"))});
            p.add({"2", "1", "1", "0", lit(QStringLiteral("U"))});
            p.add({"3", "0", null, "0", lit(QStringLiteral("I"))});
        }
        // reminders of overdue deliveries: three levels per company, stored notifications for
        // companies 2 and 4, e-mail for 1 and 3; company 3 reminds a head office once
        {
            Bulk n(db, "korva_mat.lembrete_nivel",
                   "codigo_empresa, nivel, dias_atraso, assunto, mensagem, canal");
            const QStringList subjects{
                QStringLiteral("Lembrete: entrega em atraso - <RAZAO_SOCIAL_EMPRESA>"),
                QStringLiteral("Segundo aviso: entregas atrasadas - <RAZAO_SOCIAL_EMPRESA>"),
                QStringLiteral("URGENTE: entregas atrasadas há mais de 20 dias")};
            const QStringList texts{
                QStringLiteral("Prezado fornecedor <RAZAO_SOCIAL_FORNECEDOR>,\n\nSegue "
                               "(<LISTA_ANEXO>) a relação das ordens de compra com entrega em "
                               "atraso. Pedimos a gentileza de confirmar a nova data.\n"
                               "<E_MAIL_COMPRADOR> - <FONE_EMPRESA>"),
                QStringLiteral("Prezado fornecedor <RAZAO_SOCIAL_FORNECEDOR>,\n\nAs entregas "
                               "da relação anexa (<LISTA_ANEXO>) seguem em atraso. Solicitamos "
                               "retorno imediato.\n<E_MAIL_COMPRADOR>"),
                QStringLiteral("Prezado fornecedor <RAZAO_SOCIAL_FORNECEDOR>,\n\nAs entregas "
                               "da relação anexa (<LISTA_ANEXO>) estão atrasadas há mais de 20 "
                               "dias. Sem retorno, as ordens poderão ser canceladas.\n"
                               "<RAZAO_SOCIAL_EMPRESA>")};
            // Days late that start each level, indexed by level - 1: 3, 10 and 20.
            const int days[] = {3, 10, 20};
            // Writes 4 companies times 3 levels, 12 rows. Even company codes get channel N and odd
            // codes get E.
            for (int company = 1; company <= 4; ++company)
                for (int level = 1; level <= 3; ++level)
                    n.add({lit(company), lit(level), lit(days[level - 1]), lit(subjects[level - 1]),
                           lit(texts[level - 1]),
                           lit(company % 2 == 0 ? QStringLiteral("N") : QStringLiteral("E"))});
            n.flush();
            // Only company 3 has agrupar_matriz set to 1.
            engines::exec(db, QStringLiteral("INSERT INTO korva_mat.lembrete_parametro "
                                             "(codigo_empresa, agrupar_matriz) VALUES (1, 0), "
                                             "(2, 0), (3, 1), (4, 0)"));
        }

        tell(QStringLiteral("índices"), 0);
        // ---- indexes
        // ------------------------------------------------------------------------------
        {
            // Only index 1 is flagged as a currency (moeda 1). Index 5 gets no values below.
            Bulk i(db, "korva_fin.indice", "codigo_indice, descricao, moeda");
            i.add({"1", lit(QStringLiteral("REAL")), "1"});
            i.add({"2", lit(QStringLiteral("DÓLAR COMERCIAL")), "0"});
            i.add({"3", lit(QStringLiteral("EURO")), "0"});
            i.add({"4", lit(QStringLiteral("IGP-M (fator)")), "0"});
            i.add({"5", lit(QStringLiteral("UFIR (sem cotação)")), "0"});
            i.flush();
            Bulk v(db, "korva_fin.indice_valor", "codigo_indice, data, valor");
            // Starting values of the random walks, taken at the oldest day.
            double usd = 4.95, eur = 5.40, igpm = 1.0;
            // Covers at least 800 days back. With 3 years of history it becomes 365 * 3 + 90 =
            // 1185 days. The loop then runs 30 days past today.
            const int valueDays = qMax(800, 365 * options.historyYears + 90);
            // the days a longer history adds draw numbers of their own: what follows is drawn
            // alike whatever the years
            Rng older(8261215);
            for (QDate d = today.addDays(-valueDays); d <= today.addDays(30); d = d.addDays(1)) {
                // Whatever historyYears is, the last 800 days plus the 30 ahead always consume the
                // same number of rng draws. Everything drawn after this loop therefore matches
                // across history lengths.
                Rng &draw = d < today.addDays(-800) ? older : rng;
                // Each day's factor lies between 0.9951 and about 1.0051, a slight upward tilt.
                // The walk advances on weekends too, although only weekdays are written.
                usd *= 1.0 + (draw.real() - 0.49) * 0.01;
                eur *= 1.0 + (draw.real() - 0.49) * 0.01;
                // Dollar and euro values are written Monday to Friday only.
                if (d.dayOfWeek() <= 5) {
                    v.add({"2", lit(d), num(usd, 6)});
                    v.add({"3", lit(d), num(eur, 6)});
                }
                // On the first of each month the IGP-M factor grows by 0 to 1.2% and is written
                // with 8 decimals.
                if (d.day() == 1) {
                    igpm *= 1.0 + draw.real() * 0.012;
                    v.add({"4", lit(d), num(igpm, 8)});
                }
            }
        }

        tell(QStringLiteral("contas e rateios"), 0);
        // ---- accounting: commitments, cost objects, accounts, apportionment
        // -----------------------
        {
            Bulk g(db, "korva_ger.grupo_empenho", "codigo_grupo_empenho, descricao, tipo");
            g.add({"1", lit(QStringLiteral("Despesas diretas")), lit(QStringLiteral("D"))});
            g.add({"2", lit(QStringLiteral("Despesas indiretas")), lit(QStringLiteral("I"))});
            g.add({"3", lit(QStringLiteral("Receitas")), lit(QStringLiteral("R"))});
            g.flush();
            Bulk e(
                db, "korva_ger.empenho",
                "codigo_empenho, descricao, ativo, tipo_empenho_financeiro, codigo_grupo_empenho");
            // Columns: code, description, active flag, financial type flag, commitment group. Only
            // the first six entries are reused for the accounts below, so the inactive account and
            // the revenue entry get no accounting account.
            const QList<QStringList> empenhos{
                {"3.1.01.001", "Matéria-prima têxtil", "1", "1", "1"},
                {"3.1.01.002", "Aviamentos de produção", "1", "1", "1"},
                {"3.1.02.001", "Produtos químicos", "1", "1", "1"},
                {"3.2.01.001", "Manutenção de máquinas", "1", "1", "2"},
                {"3.2.01.002", "Material de escritório", "1", "1", "2"},
                {"3.2.01.003", "Uniformes e EPI", "1", "1", "2"},
                {"3.2.09.999", "Conta desativada", "0", "1", "2"},
                {"4.1.01.001", "Receita de vendas", "1", "0", "3"}};
            for (const QStringList &r : empenhos)
                e.add({lit(r[0]), lit(r[1]), r[2], r[3], r[4]});
            e.flush();
            Bulk o(db, "korva_ger.objeto_custo", "codigo_objeto_custo, descricao, ativo");
            const QStringList objetos{"Tecelagem",  "Tinturaria", "Corte",         "Costura",
                                      "Acabamento", "Expedição",  "Administração", "Manutenção"};
            // Cost objects 1 to 8 follow the list order. Object 99 is added inactive.
            for (int k = 0; k < objetos.size(); ++k)
                o.add({lit(k + 1), lit(objetos[k]), "1"});
            o.add({"99", lit(QStringLiteral("Setor extinto")), "0"});
            o.flush();
            Bulk c(db, "korva_fis.conta_contabil",
                   "codigo_conta_contabil, codigo_empresa, conta, descricao, codigo_grupo_empenho, "
                   "codigo_conta_pai, possui_centro_custo");
            int id = 0;
            for (const Company &company : companies) {
                if (company.code == 4)
                    continue; // the branch company uses the accounts of its head office
                // The parent account ids come out as 1, 8 and 15 for companies 1, 2 and 3. Each
                // parent is followed by six children with ids parent + 1 to parent + 6.
                const int parent = ++id;
                c.add({lit(parent), lit(company.code), lit(QStringLiteral("3")),
                       lit(QStringLiteral("Custos e despesas")), "1", null, "0"});
                for (int k = 0; k < 6; ++k)
                    c.add({lit(++id), lit(company.code), lit(empenhos[k][0]), lit(empenhos[k][1]),
                           empenhos[k][4], lit(parent), k % 3 == 0 ? "0" : "1"});
            }
            c.flush();
            Bulk co(db, "korva_fis.conta_contabil_objeto_custo",
                    "codigo_conta_contabil, codigo_objeto_custo");
            co.add({"3", "2"});
            co.add({"5", "8"});
            co.add({"6", "7"});
            co.add({"6", "6"});
            co.flush();
            Bulk ec(db, "korva_ger.empenho_conta",
                    "codigo_empenho, codigo_empresa, codigo_objeto_custo");
            ec.add({lit(QStringLiteral("3.2.01.002")), "1", "7"});
            ec.add({lit(QStringLiteral("3.2.01.003")), "1", "4"});
            ec.flush();
            Bulk t(db, "korva_ger.tabela_rateio", "id_tabela_rateio, descricao");
            // Within each table the percentages add up to exactly 100: 60 + 40, and 33.33 + 33.33
            // + 33.34.
            t.add({"1", lit(QStringLiteral("Rateio produção (60/40)"))});
            t.add({"2", lit(QStringLiteral("Rateio três setores (33,33/33,33/33,34)"))});
            t.flush();
            Bulk ti(db, "korva_ger.tabela_rateio_item",
                    "id_tabela_rateio, sequencia, codigo_empenho, codigo_objeto_custo, percentual");
            ti.add({"1", "1", lit(QStringLiteral("3.1.01.001")), "1", "60"});
            ti.add({"1", "2", lit(QStringLiteral("3.1.01.001")), "2", "40"});
            ti.add({"2", "1", lit(QStringLiteral("3.2.01.001")), "3", "33.33"});
            ti.add({"2", "2", lit(QStringLiteral("3.2.01.001")), "4", "33.33"});
            ti.add({"2", "3", lit(QStringLiteral("3.2.01.001")), "5", "33.34"});
        }

        tell(QStringLiteral("materiais"), 0);
        // ---- materials
        // ---------------------------------------------------------------------------
        {
            Bulk u(db, "korva_mat.unidade_medida", "codigo_unidade_medida, descricao");
            const QList<QPair<QString, QString>> units{
                {"UN", "Unidade"}, {"PC", "Peça"},  {"KG", "Quilograma"},
                {"MT", "Metro"},   {"CX", "Caixa"}, {"RL", "Rolo"},
                {"LT", "Litro"},   {"PAR", "Par"},  {"CT", "Cento"}};
            for (const auto &[code, name] : units)
                u.add({lit(code), lit(name)});
        }
        struct FamilySpec
        {
            int code;
            QString name;
            int lots;
            QList<QPair<QString, QString>> groups; // name, commitment
        };
        // lots = 1 marks the families whose lines need lots, families 1 and 4. A group with an
        // empty commitment text is written as NULL below.
        const QList<FamilySpec> families{
            {1,
             "Tecidos",
             1,
             {{"Malhas", "3.1.01.001"}, {"Tecidos planos", "3.1.01.001"}, {"Jeans", "3.1.01.001"}}},
            {2,
             "Aviamentos",
             0,
             {{"Botões", "3.1.01.002"},
              {"Zíperes", "3.1.01.002"},
              {"Linhas", "3.1.01.002"},
              {"Etiquetas", "3.1.01.002"}}},
            {3, "Embalagens", 0, {{"Caixas", ""}, {"Sacos e filmes", ""}}},
            {4, "Produtos químicos", 1, {{"Corantes", "3.1.02.001"}, {"Amaciantes", "3.1.02.001"}}},
            {5,
             "Manutenção",
             0,
             {{"Peças de reposição", "3.2.01.001"}, {"Lubrificantes", "3.2.01.001"}}},
            {6, "Escritório", 0, {{"Papelaria", "3.2.01.002"}, {"Informática", "3.2.01.002"}}},
            {7,
             "Uniformes e EPI em grade",
             0,
             {{"Uniformes", "3.2.01.003"}, {"Calçados de segurança", "3.2.01.003"}}}};
        {
            Bulk f(db, "korva_mat.familia", "codigo_familia, nome, lote_validade_compra");
            Bulk g(
                db, "korva_mat.grupo",
                "codigo_familia, codigo_grupo, nome, codigo_empenho, permite_todas_contas_consumo");
            for (const FamilySpec &fam : families) {
                f.add({lit(fam.code), lit(fam.name), lit(fam.lots)});
                // Group codes restart at 1 inside each family. Only family 3 allows every
                // consumption account.
                for (int k = 0; k < fam.groups.size(); ++k)
                    g.add({lit(fam.code), lit(k + 1), lit(fam.groups[k].first),
                           fam.groups[k].second.isEmpty() ? null : lit(fam.groups[k].second),
                           fam.code == 3 ? "1" : "0"});
            }
            f.flush();
            g.flush();
            Bulk go(db, "korva_mat.grupo_objeto_empenho",
                    "codigo_familia, codigo_grupo, codigo_empenho");
            // Ties packaging group 3/1 to the office-supplies commitment, since that group has no
            // commitment of its own.
            go.add({"3", "1", lit(QStringLiteral("3.2.01.002"))});
        }
        {
            Bulk m(db, "korva_mat.marca", "codigo_marca, descricao");
            const QStringList brands{"Vicunha", "Santista", "YKK", "Coats Corrente",
                                     "Hering",  "Marisol",  "Bic", "Tramontina",
                                     "3M",      "Bracol"};
            // Brand codes 1 to 10 follow the list order. Materials pick among them at random.
            for (int k = 0; k < brands.size(); ++k)
                m.add({lit(k + 1), lit(brands[k])});
        }
        // Twenty-four base materials, listed by family. Family 7 items become graded by size, and
        // families 1 and 4 items are bought in lots.
        const QList<MaterialSpec> baseMaterials{{1, 1, "Malha PV penteada", "KG"},
                                                {1, 1, "Malha ribana 2x1", "KG"},
                                                {1, 2, "Tecido tricoline 100% algodão", "MT"},
                                                {1, 2, "Tecido oxford", "MT"},
                                                {1, 3, "Denim índigo 12 oz", "MT"},
                                                {1, 3, "Sarja stretch", "MT"},
                                                {2, 1, "Botão de poliéster 4 furos", "CT"},
                                                {2, 1, "Botão de pressão metálico", "CT"},
                                                {2, 2, "Zíper de nylon 20 cm", "UN"},
                                                {2, 2, "Zíper metálico 18 cm", "UN"},
                                                {2, 3, "Linha de costura 120", "UN"},
                                                {2, 4, "Etiqueta bordada de marca", "CT"},
                                                {3, 1, "Caixa de papelão ondulado", "UN"},
                                                {3, 2, "Saco plástico transparente", "KG"},
                                                {4, 1, "Corante reativo azul marinho", "KG"},
                                                {4, 2, "Amaciante catiônico", "LT"},
                                                {5, 1, "Agulha para máquina reta", "CX"},
                                                {5, 1, "Correia dentada", "UN"},
                                                {5, 2, "Óleo para máquina de costura", "LT"},
                                                {6, 1, "Papel sulfite A4", "CX"},
                                                {6, 2, "Toner para impressora laser", "UN"},
                                                {7, 1, "Camiseta uniforme", "PC"},
                                                {7, 1, "Calça operacional", "PC"},
                                                {7, 2, "Botina de segurança", "PAR"}};
        const QStringList variants{"",         " branco", " preto",  " azul",      " cinza",
                                   " premium", " tipo A", " tipo B", " reforçado", " econômico"};
        struct Material
        {
            int code;
            int familia;
            QString unit;
            bool graded;
        };
        QList<Material> materials;
        QHash<int, int> materialIndex;
        {
            Bulk m(db, "korva_mat.material",
                   "codigo_material, nome, codigo_familia, codigo_grupo, codigo_unidade_medida, "
                   "codigo_marca, forma_compra, aplicacao_direta, tipo_material");
            // Variants per base material grow with the scale up to the 10 listed. Rounds add one
            // per 10 of scale. Scale 1 gives 3 variants and 1 round, 72 materials. Scale 25 gives
            // 10 variants and 2 rounds, 480 materials.
            const int perBase = qMin(int(variants.size()), 2 + ctx.scale);
            int extraRounds = qMax(1, ctx.scale / 10);
            int code = 1000;
            for (int round = 0; round < extraRounds; ++round) {
                for (const MaterialSpec &spec : baseMaterials) {
                    for (int v = 0; v < perBase; ++v) {
                        // Material codes start at 1001 and rise without gaps in creation order.
                        ++code;
                        const bool graded = spec.familia == 7;
                        const QString name =
                            spec.nome + variants[v] +
                            (round > 0 ? QStringLiteral(" lote %1").arg(round) : QString());
                        const bool direct = spec.familia == 5 || spec.familia == 6;
                        // Brand is set for about 60% of materials, otherwise NULL. Purchase form
                        // is DI for about 95%, otherwise CO. Families 5 and 6 are direct
                        // application half of the time. Type P marks the graded family.
                        m.add({lit(code), lit(name), lit(spec.familia), lit(spec.grupo),
                               lit(spec.unidade), rng.chance(0.6) ? lit(rng.range(1, 10)) : null,
                               lit(rng.chance(0.95) ? QStringLiteral("DI") : QStringLiteral("CO")),
                               direct && rng.chance(0.5) ? "1" : "0",
                               lit(graded ? QStringLiteral("P") : QStringLiteral("S"))});
                        // Maps a material code to its position in materials, for the lookups in
                        // the order loop.
                        materialIndex.insert(code, int(materials.size()));
                        materials.append({code, spec.familia, spec.unidade, graded});
                    }
                }
            }
        }
        summary.materials = int(materials.size());

        tell(QStringLiteral("fornecedores"), 0);
        // ---- entities, suppliers, carriers, staff
        // -------------------------------------------------
        Bulk entidade(db, "korva_ven.entidade",
                      "id_entidade, codigo_entidade, nome, tipo, ativa, e_mail");
        Bulk email(db, "korva_ven.entidade_email",
                   "id_entidade_email, id_entidade, tipo_mail, email");
        int entityId = 0, emailId = 0;
        // Returns the new entity id. The entity code is always the id plus 10000.
        auto addEntity = [&](const QString &name, const QString &type, bool active,
                             const QString &mail) {
            ++entityId;
            entidade.add({lit(entityId), lit(entityId + 10000), lit(name), lit(type),
                          active ? "1" : "0", lit(mail)});
            return entityId;
        };
        auto addEmail = [&](int entity, const QString &type, const QString &address) {
            email.add({lit(++emailId), lit(entity), lit(type), lit(address)});
        };
        struct Supplier
        {
            int code;
            QList<int> materials;
        };
        QList<Supplier> suppliers;
        {
            Bulk f(db, "korva_mat.fornecedor",
                   "codigo_fornecedor, razao_social, nome_fantasia, cgc, cgc_matriz, cidade, uf, "
                   "fone, fax, e_mail, nome_vendedor, id_entidade");
            Bulk mf(db, "korva_mat.material_fornecedor", "codigo_material, codigo_fornecedor");
            // Forty suppliers per scale unit, with codes from 100 upward.
            const int count = 40 * ctx.scale;
            // The CNPJ base rises by 3 for each supplier that opens a new number, so no two head
            // offices share a base.
            int base = 12345670;
            for (int k = 0; k < count; ++k) {
                const int code = 100 + k;
                const auto &city = rng.pick(cities);
                QString name = rng.pick(tradePrefixes) + u' ' + rng.pick(surnames) +
                               QStringLiteral(" & ") + rng.pick(surnames) + u' ' +
                               rng.pick(suffixes);
                // head-office groups: every seventh supplier opens a group of three (head office
                // and two branches sharing CGC_MATRIZ); supplier 102 and 103 share 101's CNPJ
                QString cgc, matriz;
                // Suppliers 101 and 102 (k = 1 and 2) reuse the base of supplier 100 with branch
                // 1, so all three carry the same CNPJ and head-office number under one fixed name.
                if (k == 1 || k == 2) {
                    cgc = cnpj(base + 0, 1);
                    matriz = cgc;
                    name = QStringLiteral("Tecelagem Silva & Costa Ltda");
                } else if (k % 7 == 0) {
                    base += 3;
                    cgc = cnpj(base, 1);
                    matriz = cgc;
                } else if (k % 7 == 1 || k % 7 == 2) {
                    cgc = cnpj(base, 1 + k % 7);
                    matriz = cnpj(base, 1);
                    // Drops the last word of the name and appends the branch number. From
                    // "Malharia Rocha & Nunes Ltda ME" only "ME" goes, giving "Malharia Rocha &
                    // Nunes Ltda (filial 2)".
                    name =
                        name.section(u' ', 0, -2) + QStringLiteral(" (filial %1)").arg(k % 7 + 1);
                } else {
                    base += 3;
                    cgc = cnpj(base, 1);
                    // A standalone supplier has no head-office number about 30% of the time
                    // (NULL).
                    matriz = rng.chance(0.3) ? QString() : cgc;
                }
                // About 8% of suppliers get no mail. Their e_mail is NULL, and no e-mail rows are
                // added for them.
                const bool hasMail = !rng.chance(0.08);
                const QString mail =
                    hasMail ? QStringLiteral("vendas%1@fornecedor%1.com.br").arg(code) : QString();
                const int entity = addEntity(name, QStringLiteral("F"), true, mail);
                if (hasMail) {
                    addEmail(entity, QStringLiteral("CP"),
                             QStringLiteral("compras%1@fornecedor%1.com.br").arg(code));
                    if (rng.chance(0.5))
                        addEmail(entity, QStringLiteral("CP"),
                                 QStringLiteral("pedidos%1@fornecedor%1.com.br").arg(code));
                    addEmail(entity, QStringLiteral("FI"),
                             QStringLiteral("financeiro%1@fornecedor%1.com.br").arg(code));
                    if (rng.chance(0.4))
                        addEmail(entity, QStringLiteral("CO"),
                                 QStringLiteral("comercial%1@fornecedor%1.com.br").arg(code));
                }
                // The fantasy name is the first two words of the company name.
                f.add({lit(code), lit(name), lit(name.section(u' ', 0, 1)), lit(cgc),
                       matriz.isEmpty() ? null : lit(matriz), lit(city.first), lit(city.second),
                       lit(QStringLiteral("(%1) 3%2")
                               .arg(rng.range(11, 99))
                               .arg(rng.range(1000000, 9999999))),
                       rng.chance(0.3) ? lit(QStringLiteral("(%1) 3%2")
                                                 .arg(rng.range(11, 99))
                                                 .arg(rng.range(1000000, 9999999)))
                                       : null,
                       lit(mail), rng.chance(0.7) ? lit(rng.pick(surnames).toUpper()) : null,
                       lit(entity)});
                Supplier s{code, {}};
                // Draws 5 to 15 materials and skips repeats, so a supplier offers between 1 and 15
                // distinct materials.
                const int offered = rng.range(5, 15);
                for (int n = 0; n < offered; ++n) {
                    const int m = materials.at(rng.range(0, int(materials.size()) - 1)).code;
                    if (!s.materials.contains(m)) {
                        s.materials << m;
                        mf.add({lit(m), lit(code)});
                    }
                }
                suppliers << s;
            }
        }
        summary.suppliers = int(suppliers.size());
        // every thirteenth supplier asked not to be reminded
        {
            Bulk off(db, "korva_mat.lembrete_fornecedor_inativo", "codigo_fornecedor");
            // A supplier code is excluded from reminders when its remainder mod 13 is 5: 109, 122,
            // 135 and so on.
            for (const Supplier &s : std::as_const(suppliers))
                if (s.code % 13 == 5)
                    off.add({lit(s.code)});
        }
        {
            Bulk t(db, "korva_ven.transportadora",
                   "sequencial_transportadora, razao_social, id_entidade");
            const QStringList carriers{
                "Rodonaves Transportes",      "Braspress",
                "Jamef Encomendas",           "TNT Mercúrio",
                "Transportadora Catarinense", "Expresso São Miguel",
                "Patrus Transportes",         "Transportes Antigos Ltda (inativa)"};
            for (int k = 0; k < carriers.size(); ++k) {
                // Only the last carrier is created inactive.
                const int entity = addEntity(carriers[k], QStringLiteral("T"),
                                             k != carriers.size() - 1, QString());
                t.add({lit(k + 1), lit(carriers[k]), lit(entity)});
            }
            // The entity rows are written before the carrier rows that refer to them.
            entidade.flush();
            t.flush();
            Bulk fu(db, "korva_rh.funcionario",
                    "codigo_funcionario, nome, username, id_entidade, observacao_sigilosa");
            const QList<QStringList> staff{{"Mariana Souza", "COMPRADOR", "0"},
                                           {"Ricardo Almeida", "GERENTE", "1"},
                                           {"Lucas Pereira", "ESTAGIARIO", "0"}};
            int n = 0;
            for (const QStringList &s : staff) {
                const int entity = addEntity(s[0], QStringLiteral("E"), true, QString());
                addEmail(entity, QStringLiteral("PE"),
                         s[1].toLower() + QStringLiteral("@korva.com.br"));
                addEmail(entity, QStringLiteral("CP"),
                         QStringLiteral("compras.") + s[1].toLower() +
                             QStringLiteral("@korva.com.br"));
                // Each staff member's entity row is written before that member's staff row.
                entidade.flush();
                // Staff codes run 1 to 3. The third list value is written bare into
                // observacao_sigilosa, so only the manager has 1.
                fu.add({lit(++n), lit(s[0]), lit(s[1]), lit(entity), s[2]});
            }
            fu.flush();
            Bulk of(db, "korva_ger.objeto_custo_funcionario",
                    "codigo_objeto_custo, codigo_funcionario");
            // Staff 1 is linked to cost objects 7 and 4, and staff 2 to object 7.
            of.add({"7", "1"});
            of.add({"4", "1"});
            of.add({"7", "2"});
        }
        // Writes the entity and e-mail rows still pending before the tables that follow.
        entidade.flush();
        email.flush();
        {
            Bulk l(db, "korva_mat.local_entrega", "sequencial_local_entrega, descricao_local");
            const QStringList places{"Doca 1 - Matriz Blumenau", "Doca 2 - Tinturaria",
                                     "Centro de distribuição São Paulo", "Almoxarifado Recife",
                                     "Retirada no fornecedor"};
            for (int k = 0; k < places.size(); ++k)
                l.add({lit(k + 1), lit(places[k])});
        }
        {
            Bulk a(db, "korva_mat.almoxarifado",
                   "codigo_almoxarifado, codigo_empresa, descricao, ativo");
            int code = 0;
            for (const Company &c : companies)
                for (const QString &name :
                     {QStringLiteral("Matéria-prima"), QStringLiteral("Produto acabado"),
                      QStringLiteral("Manutenção")})
                    a.add({lit(++code), lit(c.code), lit(name + QStringLiteral(" - ") + c.fantasia),
                           code == 12 ? "0" : "1"});
            Bulk t(db, "korva_mat.tipo_movimentacao",
                   "codigo_tipo_movimentacao, descricao, classificacao");
            t.add({"1", lit(QStringLiteral("Entrada por compra")), lit(QStringLiteral("C"))});
            t.add({"2", lit(QStringLiteral("Venda")), lit(QStringLiteral("V"))});
            t.add({"3", lit(QStringLiteral("Transferência")), lit(QStringLiteral("T"))});
            t.add({"4", lit(QStringLiteral("Ajuste de inventário")), lit(QStringLiteral("A"))});
            Bulk fp(db, "korva_mat.forma_pagamento",
                    "codigo_forma_pagamento, descricao, tipo, data, dias");
            fp.add({"1", lit(QStringLiteral("À VISTA")), lit(QStringLiteral("VI")), "0", "0"});
            fp.add({"2", lit(QStringLiteral("30 DIAS")), lit(QStringLiteral("PR")), "0", "30"});
            fp.add({"3", lit(QStringLiteral("60 DIAS")), lit(QStringLiteral("PR")), "0", "60"});
            fp.add({"4", lit(QStringLiteral("90 DIAS")), lit(QStringLiteral("PR")), "0", "90"});
            // Form 5 carries a fixed date instead of a day count. Its data flag is 1 and dias is
            // NULL, and its payment lines get an explicit date.
            fp.add({"5", lit(QStringLiteral("DATA FIXA")), lit(QStringLiteral("PR")), "1", null});
        }

        tell(QStringLiteral("produtos, estoque e vendas"), 0);
        // the loose-unit product of each material bought in lots (its lines' lots are of it)
        QHash<int, int> looseUnit;
        // ---- products in sizes, stock and sales
        // -----------------------------------------------------
        {
            Bulk t(db, "korva_ven.tamanho", "id_tamanho, sigla, descricao, ordem");
            const QStringList clothes{"PP", "P", "M", "G", "GG", "XG"};
            // Clothing sizes get ids 1 to 6 and order 1 to 6.
            for (int k = 0; k < clothes.size(); ++k)
                t.add({lit(k + 1), lit(clothes[k]), lit(QStringLiteral("Tamanho ") + clothes[k]),
                       lit(k + 1)});
            // Shoe sizes get ids 20 to 26 and numbers 36 to 48 in steps of 2.
            for (int k = 0; k < 7; ++k)
                t.add({lit(20 + k), lit(QString::number(36 + 2 * k)),
                       lit(QStringLiteral("Número %1").arg(36 + 2 * k)), lit(20 + k)});
            t.flush();
            Bulk p(db, "korva_ven.produto",
                   "sequencial_produto, codigo_produto, codigo_material, descricao, "
                   "codigo_unidade_medida, id_tamanho, fator_conversao");
            Bulk c(db, "korva_ven.conta_corrente_produto",
                   "id_conta_corrente, sequencial_produto, codigo_almoxarifado, "
                   "codigo_tipo_movimentacao, operacao, data_saldo, quantidade");
            int seq = 0, movement = 0;
            // Only graded materials and the lot families get products. Other materials get no
            // product and no stock rows.
            for (const Material &m : materials) {
                if (m.graded) {
                    const bool shoes = m.unit == QStringLiteral("PAR");
                    const int sizes = shoes ? 7 : 6;
                    for (int k = 0; k < sizes; ++k) {
                        ++seq;
                        // The size id depends on the unit: shoe ids 20 + k for PAR materials,
                        // clothing ids k + 1 for the rest.
                        const int size = shoes ? 20 + k : k + 1;
                        p.add({lit(seq), lit(QStringLiteral("%1-%2").arg(m.code).arg(size)),
                               lit(m.code),
                               lit(QStringLiteral("Material %1 tamanho %2").arg(m.code).arg(size)),
                               lit(m.unit), lit(size), "1"});
                        // Stock goes to warehouses 1 and 2, company 1's first two. Each gets one
                        // entry of 20 to 200 units, 20 to 90 days ago, then three exits of 1 to 15
                        // units within the last 40 days.
                        for (int w = 1; w <= 2; ++w) {
                            c.add({lit(++movement), lit(seq), lit(w), "1", lit(QStringLiteral("E")),
                                   lit(today.addDays(-rng.range(20, 90))),
                                   lit(rng.range(20, 200))});
                            for (int s = 0; s < 3; ++s)
                                c.add({lit(++movement), lit(seq), lit(w), "2",
                                       lit(QStringLiteral("S")),
                                       lit(today.addDays(-rng.range(0, 40))),
                                       lit(rng.range(1, 15))});
                        }
                    }
                } else if (m.familia == 1 || m.familia == 4) {
                    // lots are recorded by product: a loose unit and a package of 50
                    for (int k = 0; k < 2; ++k) {
                        ++seq;
                        // The first product of each lot material is recorded here, for the lines'
                        // lots in the order loop.
                        if (k == 0)
                            looseUnit.insert(m.code, seq);
                        // Product codes are "<material>-UN" with factor 1 and "<material>-50" with
                        // factor 50. They have no size.
                        p.add(
                            {lit(seq),
                             lit(QStringLiteral("%1-%2").arg(m.code).arg(k == 0 ? "UN" : "50")),
                             lit(m.code),
                             lit(k == 0
                                     ? QStringLiteral("Material %1 unidade").arg(m.code)
                                     : QStringLiteral("Material %1 embalagem com 50").arg(m.code)),
                             lit(m.unit), null, k == 0 ? "1" : "50"});
                    }
                }
            }
        }

        tell(QStringLiteral("ordens de compra"), 0);
        // ---- purchase processes and orders
        // ------------------------------------------------------------
        const int historyYears = qMax(0, options.historyYears);
        // One thousand orders per scale unit and per year, with zero years counted as one. Scale 2
        // with 3 years gives 6000 orders.
        const int orderCount = 1000 * ctx.scale * qMax(1, historyYears);
        {
            Bulk pc(db, "korva_mat.processo_compra",
                    "ano_processo, numero_processo, descricao, data_abertura");
            // Processes cover every calendar year from max(700, 365 * years) days back to this
            // year, with 20 per scale unit each year. Their numbers match the range orders draw
            // from.
            for (int y = today.addDays(-qMax(700, 365 * options.historyYears)).year();
                 y <= today.year(); ++y)
                for (int n = 1; n <= 20 * ctx.scale; ++n)
                    pc.add({lit(y), lit(n),
                            lit(QStringLiteral("Processo de compra %1/%2").arg(y).arg(n)),
                            lit(QDate(y, 1, 1).addDays(n % 300))});
        }
        // The order tables stay open across the whole loop and are flushed explicitly after it, so
        // rows are sent in batches of up to 400.
        Bulk orders(db, "korva_mat.ordem_compra",
                    "ano_ordem_compra, numero_ordem_compra, numero_ordem, codigo_empresa, "
                    "codigo_fornecedor, codigo_indice, "
                    "ano_processo, numero_processo, enviada, direta, data_emissao, "
                    "data_faturamento, previsao_entrega, "
                    "previsao_entrega_original, data_baixa, usuario_baixa, justificativa_baixa, "
                    "observacao_followup, "
                    "id_integracao, redespacho, situacao_redespacho, data_aceite_redespacho, "
                    "data_recusa_redespacho, "
                    "data_fechamento_redespacho, valor_total, ipi, frete, desconto, tipo_frete, "
                    "sequencial_transportadora, "
                    "sequencial_local_entrega, observacao, observacao_sigilosa");
        Bulk items(db, "korva_mat.item_compra",
                   "id_item_compra, ano_ordem_compra, numero_ordem_compra, codigo_material, "
                   "codigo_unidade_medida, quantidade, "
                   "quantidade_recebida, valor_unitario, valor_total, percentual_ipi, "
                   "desconto_percentual, desconto_valor, "
                   "frete, aprovado, usuario, aplicacao_direta, tipo_aplicacao, "
                   "codigo_empresa_ordem");
        Bulk futures(db, "korva_mat.item_compra_entrega_futura",
                     "id_item_compra_entrega_futura, id_item_compra, quantidade, data_entrega");
        Bulk payments(db, "korva_mat.pagamento_ordem",
                      "ano_ordem_compra, numero_ordem_compra, codigo_forma_pagamento, data, "
                      "percentual_pagamento, codigo_empresa_ordem");
        Bulk notes(db, "korva_mat.nota_entrada",
                   "sequencial_nota_entrada, numero_nota, codigo_empresa, codigo_fornecedor, "
                   "data_entrada, situacao");
        Bulk divergences(db, "korva_mat.nota_entrada_divergencia",
                         "id_divergencia, sequencial_nota_entrada, origem, descricao");
        Bulk delivered(db, "korva_mat.ordem_compra_entregue",
                       "ano_ordem_compra, numero_ordem_compra, sequencial_nota_entrada");
        Bulk costs(
            db, "korva_mat.item_compra_custo",
            "id_item_compra_custo, id_item_compra, codigo_objeto_custo, codigo_empenho, valor");
        // goods receipts with their dates: most on time, some late, some in two parts, a few
        // lines of older times without any (their own random numbers: the rest stays as it was)
        // a line of a material bought in lots has lots making its quantity, as the item window
        // requires before the line is saved again
        Bulk lots(db, "korva_mat.lote_validade",
                  "id_lote_validade, id_item_compra, sequencial_produto, quantidade");
        // Lot ids, counted across all orders.
        int lotId = 0;
        Bulk receipts(db, "korva_mat.item_compra_recebimento",
                      "id_item_compra_recebimento, id_item_compra, data, quantidade");
        // A separate stream for receipts, catch-up deliveries and promise-change times. Draws from
        // it never shift the main rng sequence.
        Rng receiptRng(7261215);
        int receiptId = 0;
        // a promise that moved was moved by a buyer, on a day between the order and today
        Bulk moves(db, "korva_mat.ordem_compra_previsao_hist",
                   "id_previsao_hist, ano_ordem_compra, numero_ordem_compra, previsao_anterior, "
                   "previsao_nova, usuario, data_alteracao, codigo_empresa_ordem");
        int moveId = 0;
        int itemId = 0, futureId = 0, noteId = 0, divergenceId = 0, costId = 0;
        // The last order number used per year. Each year's numbering starts at 1.
        QHash<int, int> lastNumber;
        static const QStringList notesText{"Fornecedor confirmou entrega para a próxima semana.",
                                           "Aguardando liberação do setor de qualidade.",
                                           "Cobrado por telefone; promessa de envio parcial.",
                                           "Material em produção no fornecedor.",
                                           "Entrega reagendada a pedido da expedição."};
        bool recentDrawn = false;
        for (int k = 0; k < orderCount; ++k) {
            // Reports progress every twentieth of the orders, as percentages 0, 5, 10 and so on up
            // to 95.
            if (k % qMax(1, orderCount / 20) == 0)
                tell(QStringLiteral("ordens de compra"), 100 * k / orderCount);
            // the orders of the last months are drawn from numbers of their own, so that those
            // still owed are the same whatever the years of history behind them
            if (historyYears > 0 && k >= 12 && !recentDrawn &&
                365LL * historyYears - 365LL * historyYears * k / orderCount <= 90) {
                // Assigns through the reference into the context's generator, so every later rng
                // draw in this function comes from the new seed.
                rng = Rng(20261216);
                receiptRng = Rng(7261216);
                recentDrawn = true;
            }
            // the first orders cover every situation the follow-up tells apart for supplier 100
            const int kind = k < 12 ? k : rng.range(0, 11);
            const Supplier &supplier =
                k < 12 ? suppliers.at(0) : suppliers.at(rng.range(0, int(suppliers.size()) - 1));
            // years of history are laid in time order, as a company's tables grow: the orders
            // still owed are the last ones written, and the numbers of a year rise with the days
            const int daysBack = rng.range(5, historyYears > 0 ? 365 * historyYears : 700);
            // The fixed orders are 40 to 51 days old. Without history, orders are 5 to 700 days
            // old at random. With history, the age falls steadily with k, from 365 * years days
            // down to at least 5.
            const QDate issued =
                k < 12 ? today.addDays(-40 - k)
                : historyYears == 0
                    ? today.addDays(-daysBack)
                    : today.addDays(-qMax<qint64>(5, 365LL * historyYears -
                                                         365LL * historyYears * k / orderCount));
            // an order of years past has arrived in full, or was written off
            const bool settled = historyYears > 0 && issued < today.addDays(-90);
            const int year = issued.year();
            // Because ages fall with k under history, each year's numbers rise with the issue
            // dates.
            const int number = ++lastNumber[year];
            // The fixed orders alternate between companies 1 and 2. The others use companies 1 to
            // 4.
            const int company = k < 12 ? 1 + k % 2 : rng.range(1, 4);
            // Index 1 (the currency) for about 80% of orders, otherwise one of 2 to 5.
            const int index = rng.chance(0.8) ? 1 : rng.range(2, 5);
            // Kind 11 is never sent. About 5% of other orders are unsent too.
            const bool sent = kind == 11 ? false : !rng.chance(0.05);
            // The default promise is 10 to 60 days after issue. Kinds 0 to 4 replace it with a
            // date relative to today.
            QDate forecast = issued.addDays(rng.range(10, 60));
            switch (kind) {
            case 0:
                forecast = today;
                break; // due today: open
            case 1:
                forecast = today.addDays(-1);
                break; // due yesterday: overdue
            case 2:
                forecast = today.addDays(15);
                break; // open and on time
            case 3:
                forecast = today.addDays(-20);
                break; // overdue
            case 4:
                forecast = QDate();
                break; // no forecast: open
            default:
                break;
            }
            // About 30% of orders with a valid promise had an earlier original promise, 5 to 20
            // days before. Such orders get a promise-change history row below.
            const QDate original = forecast.isValid() && rng.chance(0.3)
                                       ? forecast.addDays(-rng.range(5, 20))
                                       : forecast;
            // receipts: 5 written off, 6 fully received, 7 one item over and one short,
            // 8 partial, 9 and 10 redelivery, others nothing or partial at random
            const bool writtenOff = kind == 5 || (k >= 12 && rng.chance(0.03));
            // The fixed orders have 3 to 6 lines (3 + k mod 4). The others have 1 to 19.
            const int itemCount = k < 12 ? 3 + k % 4 : rng.range(1, 19);
            double total = 0, ipiTotal = 0;
            QList<int> orderItems;
            bool anyReceived = false;
            for (int n = 0; n < itemCount; ++n) {
                // Lines take the supplier's materials in turn, wrapping with the modulo. A
                // supplier without materials would draw any material instead.
                const int materialCode =
                    supplier.materials.isEmpty()
                        ? materials.at(rng.range(0, int(materials.size()) - 1)).code
                        : supplier.materials.at(n % supplier.materials.size());
                const Material *mat = &materials.at(materialIndex.value(materialCode));
                // 1 to 50, multiplied by 10 for UN materials, so a zipper line asks for 10 to 500
                // units.
                const double quantity =
                    rng.range(1, 50) * (mat->unit == QStringLiteral("UN") ? 10 : 1);
                // Unit price between 0.50 and 500.00, in whole cents.
                const double price = rng.range(50, 50000) / 100.0;
                // IPI rate of 0, 5, 10 or 15 percent.
                const double ipi = QList<double>{0, 5, 10, 15}.at(rng.range(0, 3));
                const double discount =
                    rng.chance(0.2) ? QList<double>{2, 5, 10}.at(rng.range(0, 2)) : 0;
                const double discountValue = rng.chance(0.05) ? rng.range(1, 20) : 0;
                double received = 0;
                if (kind == 6 || (k >= 12 && rng.chance(0.3)))
                    received = quantity;
                else if (kind == 7)
                    received = n == 0 ? quantity + 5 : (n == 1 ? quantity / 2 : quantity);
                else if (kind == 8 || writtenOff || rng.chance(0.2))
                    received = std::floor(quantity * rng.range(0, 90) / 100.0);
                if (kind >= 2 && kind <= 4)
                    received = n == 0 ? std::floor(quantity / 3) : 0;
                if (kind == 0 || kind == 1)
                    received = 0;
                // Taken before the catch-up below, so the entry note depends only on the first
                // draw.
                anyReceived = anyReceived || received > 0;
                // most of what was promised over a week ago has arrived since (with numbers of
                // its own, so that the rest of the demo stays as it was)
                const double drawn = received;
                // For later orders that were not written off, a promise over a week old arrives in
                // full 85% of the time, drawn from the receipt stream.
                if (k >= 12 && !writtenOff && forecast.isValid() && forecast < today.addDays(-7) &&
                    received < quantity && receiptRng.chance(0.85))
                    received = quantity;
                // std::max keeps an over-delivery from kind 7, or any random one, rather than
                // cutting it back to the ordered quantity.
                if (settled && !writtenOff)
                    received = std::max(received, quantity);
                // Discount first, then IPI, rounded to cents, then the fixed discount. Quantity 10
                // at 12.50 with 5% off and 10% IPI gives 125 * 0.95 * 1.1 = 130.625, rounded to
                // 130.63.
                const double lineTotal =
                    std::round(quantity * price * (1 - discount / 100) * (1 + ipi / 100) * 100) /
                        100 -
                    discountValue;
                total += lineTotal;
                // The IPI total is taken on the gross value before discounts: 10 * 12.50 * 10% =
                // 12.50. It is not rounded.
                ipiTotal += quantity * price * ipi / 100;
                const bool approved = !rng.chance(0.03);
                const bool direct = mat->familia == 5 || mat->familia == 6;
                ++itemId;
                orderItems << itemId;
                // About 80% of lines leave the unit NULL. Line freight is always 0, and about 3%
                // of lines are unapproved (NULL). The order's company is repeated on each line.
                items.add(
                    {lit(itemId), lit(year), lit(number), lit(materialCode),
                     rng.chance(0.8) ? null : lit(mat->unit), num(quantity), num(received),
                     num(price, 6), num(lineTotal), num(ipi), discount > 0 ? num(discount) : null,
                     discountValue > 0 ? num(discountValue) : null, "0", approved ? "1" : null,
                     lit(QStringLiteral("COMPRADOR")), direct ? "1" : "0",
                     lit(direct ? QStringLiteral("A") : QStringLiteral("E")), lit(company)});
                // A line of a lot material gets one lot on the material's loose-unit product,
                // covering the full ordered quantity.
                if (const auto unit = looseUnit.constFind(materialCode); unit != looseUnit.cend())
                    lots.add({lit(++lotId), lit(itemId), lit(*unit), num(quantity)});
                // About 3% of lines that received something get no receipt rows.
                if (received > 0 && !receiptRng.chance(0.03)) {
                    // Receipts are timed against the original promise, or 30 days after issue when
                    // there is none.
                    const QDate promise = original.isValid() ? original : issued.addDays(30);
                    // never before the order, never in the future
                    auto on = [&](int offset) {
                        // Every receipt date is clamped between the issue date and today. issued
                        // is always at least 5 days back, so the bounds are in order.
                        return std::clamp(promise.addDays(offset), issued, today);
                    };
                    auto receipt = [&](double quantity, const QDate &day) {
                        receipts.add({lit(++receiptId), lit(itemId), lit(day), num(quantity)});
                    };
                    // About 15% of receipts come in two parts: half, rounded down, 0 to 7 days
                    // early, then the rest either 1 to 20 days late or up to 3 days early.
                    // Received 7 gives 3 and then 4. A received quantity below 2 makes first 0 and
                    // skips this path.
                    const double first = std::floor(received / 2);
                    if (first > 0 && receiptRng.chance(0.15)) {
                        receipt(first, on(-receiptRng.range(0, 7)));
                        receipt(received - first,
                                on(receiptRng.chance(0.5) ? receiptRng.range(1, 20)
                                                          : -receiptRng.range(0, 3)));
                    } else if (receiptRng.chance(0.25)) {
                        // A single late receipt, 1 to 25 days after the promise.
                        receipt(received, on(receiptRng.range(1, 25)));
                    } else {
                        // A single receipt on time, 0 to 10 days before the promise.
                        receipt(received, on(-receiptRng.range(0, 10)));
                    }
                }
                // Direct-application lines are split 60/40 between cost objects 7 and 8. A line of
                // 130.63 gives round(7837.8) / 100 = 78.38 and 52.25, so the two parts always add
                // up to the line total.
                if (direct) {
                    const double first = std::round(lineTotal * 60) / 100;
                    costs.add({lit(++costId), lit(itemId), "7", lit(QStringLiteral("3.2.01.002")),
                               num(first)});
                    costs.add({lit(++costId), lit(itemId), "8", lit(QStringLiteral("3.2.01.001")),
                               num(lineTotal - first)});
                }
                // Planned deliveries are drawn for kind 2, and for about 10% of other lines still
                // short before the catch-up. Written-off orders get none.
                if (drawn < quantity && !writtenOff && (kind == 2 || rng.chance(0.1))) {
                    const double pending = quantity - drawn;
                    // Half of what is pending, rounded down, goes to a date 3 to 30 days ahead.
                    // With 9 pending that is 4, and an optional second part of floor(5 / 2) = 2
                    // follows 31 to 60 days ahead. Neither part reaches the full pending amount.
                    const double part = std::floor(pending / 2);
                    if (part > 0) {
                        const QDate first = today.addDays(rng.range(3, 30));
                        const bool second = rng.chance(0.5) && pending - part > 1;
                        const QDate secondDay = second ? today.addDays(rng.range(31, 60)) : QDate();
                        // planned deliveries only for what is still owed
                        if (received < quantity) {
                            futures.add({lit(++futureId), lit(itemId), num(part), lit(first)});
                            if (second)
                                futures.add({lit(++futureId), lit(itemId),
                                             num(std::floor((pending - part) / 2)),
                                             lit(secondDay)});
                        }
                    }
                }
            }
            // About 30% of orders carry freight of 50 to 800. It is added to the order total.
            const double freight = rng.chance(0.3) ? rng.range(50, 800) : 0;
            const QStringList freightTypes{"C", "F", "A", "I"};
            const QString freightType = freightTypes.at(rng.range(0, 3));
            // Kind 9 is a refused redelivery and kind 10 an accepted one. Otherwise about 5% of
            // later orders get one, in a random situation.
            const bool redelivery = kind == 9 || kind == 10 || (k >= 12 && rng.chance(0.05));
            QString situation;
            QDate accepted, refused, closed;
            if (redelivery) {
                situation = kind == 9    ? QStringLiteral("R")
                            : kind == 10 ? QStringLiteral("A")
                                         : QStringList{"P", "F", "A", "R"}.at(rng.range(0, 3));
                // Each situation sets only its own date: accepted 3 days ago, refused 2 days ago,
                // closed yesterday. Pending leaves all three NULL.
                if (situation == QStringLiteral("A"))
                    accepted = today.addDays(-3);
                else if (situation == QStringLiteral("R"))
                    refused = today.addDays(-2);
                else if (situation == QStringLiteral("F"))
                    closed = today.addDays(-1);
            }
            // A written-off order with a redelivery is marked C, while keeping any date set above.
            if (writtenOff && redelivery)
                situation = QStringLiteral("C");
            // The displayed order number is the number padded to 6 digits, a slash, then the
            // year's last two digits: number 42 in a year ending in 07 gives "000042/07". direta
            // is always 1, the discount is always 0, and the confidential note is always NULL.
            orders.add(
                {lit(year),
                 lit(number),
                 lit(QStringLiteral("%1/%2")
                         .arg(number, 6, 10, QChar(u'0'))
                         .arg(year % 100, 2, 10, QChar(u'0'))),
                 lit(company),
                 lit(supplier.code),
                 lit(index),
                 rng.chance(0.4) ? lit(year) : null,
                 rng.chance(0.4) ? lit(rng.range(1, 20 * ctx.scale)) : null,
                 sent ? "1" : "0",
                 "1",
                 lit(issued),
                 rng.chance(0.5) ? lit(issued.addDays(2)) : null,
                 lit(forecast),
                 lit(original),
                 writtenOff ? lit(issued.addDays(rng.range(30, 60))) : null,
                 writtenOff ? lit(QStringLiteral("COMPRADOR")) : null,
                 writtenOff ? lit(QStringLiteral("SALDO CANCELADO PELO FORNEC.")) : null,
                 rng.chance(0.25) ? lit(rng.pick(notesText)) : null,
                 rng.chance(0.15) ? lit(QStringLiteral("INT-%1").arg(k + 1, 6, 10, QChar(u'0')))
                                  : null,
                 redelivery ? "1" : "0",
                 situation.isEmpty() ? null : lit(situation),
                 lit(accepted),
                 lit(refused),
                 lit(closed),
                 num(total + freight),
                 num(ipiTotal),
                 num(freight),
                 "0",
                 lit(freightType),
                 freightType == QStringLiteral("F") || freightType == QStringLiteral("I")
                     ? lit(rng.range(1, 7))
                     : null,
                 lit(rng.range(1, 5)),
                 rng.chance(0.2) ? lit(QStringLiteral("Entregar em horário comercial.")) : null,
                 null});
            // Only when the original promise differs from the current one. The change is dated 0
            // to 5 days before the original promise, kept between the issue date and today, at
            // 10:MM with a random minute.
            if (original.isValid() && original != forecast) {
                const QDate on = std::clamp(original.addDays(-receiptRng.range(0, 5)), issued,
                                            std::max(issued, today));
                moves.add({lit(++moveId), lit(year), lit(number), lit(original), lit(forecast),
                           lit(QStringLiteral("COMPRADOR")),
                           db::quoteLiteral(on.toString(QStringLiteral("yyyy-MM-dd")) +
                                            QStringLiteral(" 10:%1:00")
                                                .arg(receiptRng.range(0, 59), 2, 10, QChar(u'0'))),
                           lit(company)});
            }
            // payment lines summing to 100%
            const int lines = rng.range(1, 3);
            double left = 100;
            QList<int> forms;
            for (int p = 0; p < lines; ++p) {
                // Every line but the last takes floor(100 / lines), and the last takes what is
                // left: 3 lines give 33, 33 and 34, and 2 lines give 50 and 50.
                const double share = p == lines - 1 ? left : std::floor(100.0 / lines);
                left -= share;
                int form = rng.range(1, 5);
                // a line is told by its form and date: one form at most once an order
                while (forms.contains(form))
                    form = form % 5 + 1;
                forms << form;
                // Only the fixed-date form 5 gets a date: 30 days after issue for the first line,
                // 60 for the second, 90 for the third.
                payments.add({lit(year), lit(number), lit(form),
                              form == 5 ? lit(issued.addDays(30 * (p + 1))) : null, num(share),
                              lit(company)});
            }
            // entry notes for what was received, some with divergences
            if (anyReceived) {
                // One entry note per order that had a receipt in the first draw, numbered 50000
                // plus the note id. It is dated 5 to 30 days after issue.
                ++noteId;
                // Cancelled (C) for about 1% of later orders. Otherwise D for about 20% and A for
                // the rest.
                const bool cancelled = k >= 12 && rng.chance(0.01);
                notes.add({lit(noteId), lit(QString::number(50000 + noteId)), lit(company),
                           lit(supplier.code), lit(issued.addDays(rng.range(5, 30))),
                           lit(cancelled         ? QStringLiteral("C")
                               : rng.chance(0.2) ? QStringLiteral("D")
                                                 : QStringLiteral("A"))});
                delivered.add({lit(year), lit(number), lit(noteId)});
                // Kind 7 always has two divergences and kind 8 three. Other orders get two or
                // three about 10% of the time each, and none otherwise.
                const int shape = kind == 7 ? 2 : (kind == 8 ? 3 : rng.range(0, 9));
                if (shape == 2 || shape == 3) {
                    divergences.add(
                        {lit(++divergenceId), lit(noteId), lit(QStringLiteral("OC")),
                         lit(QStringLiteral("Quantidade diferente da ordem de compra"))});
                    divergences.add({lit(++divergenceId), lit(noteId), lit(QStringLiteral("OC")),
                                     lit(QStringLiteral("Preço diferente da ordem de compra"))});
                    if (shape == 3)
                        divergences.add({lit(++divergenceId), lit(noteId),
                                         lit(QStringLiteral("FI")),
                                         lit(QStringLiteral("Vencimento divergente"))});
                }
            }
        }
        // Sends whatever each order table still holds. The deferred key checks allow any order
        // among these tables.
        orders.flush();
        items.flush();
        futures.flush();
        payments.flush();
        notes.flush();
        divergences.flush();
        delivered.flush();
        costs.flush();
        receipts.flush();
        lots.flush();
        moves.flush();
        // Counts include rows already flushed during the loop, not just the last batch.
        summary.orders = orders.count();
        summary.items = items.count();
        // the sequences continue after the demo's keys
        const QList<QPair<QString, int>> sequences{
            {"korva_mat.sq_item_compra", itemId},
            {"korva_mat.sq_item_compra_entrega_futura", futureId},
            {"korva_mat.sq_item_compra_custo", costId},
            {"korva_mat.sq_item_compra_recebimento", receiptId},
            {"korva_mat.sq_lote_validade", lotId},
            {"korva_mat.sq_previsao_hist", moveId}};
        // Each sequence is set from its last demo id, but never to less than 999999, even when the
        // demo used far fewer ids.
        for (const auto &[name, last] : sequences)
            engines::setSequence(db, name, qMax(last, 999999));
        tell(QStringLiteral("pontualidade das entregas"), 100);
        // Builds the delivery-score summary once from every loaded row, before its triggers exist
        // again.
        rebuildDeliveryScores(db);
        tell(QStringLiteral("ordens pendentes e totais dos fornecedores"), 100);
        rebuildPendingTotals(db);
        // Recreates the triggers dropped at the start, in the same transaction, so they are in
        // place for any later change.
        for (const QString &statement : deliveryScoreTriggers(kind) + orderCompanyTriggers(kind) +
                                            pendingTotalsTriggers(kind) + orderRuleTriggers(kind))
            engines::exec(db, statement);
        // Only a transaction opened here is committed. A caller's transaction stays open for the
        // caller to end.
        if (own)
            engines::exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        // The rollback runs through a plain query whose result is ignored, so the exception
        // rethrown is always the original one. A caller's transaction is left for the caller to
        // roll back.
        if (own)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    // the planners choose their joins from the tables' statistics: gather them after the load
    engines::updateStatistics(db);
    return summary;
}

} // namespace korva::erpdb
