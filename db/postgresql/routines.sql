-- The ERP's server routines on PostgreSQL. The same names and results as the SQLite versions
-- in SqliteRoutines.cpp; package and routine are joined by an underscore. Errors the routines
-- raise read "KORVA-2nnnn: message" so that pkg_erro_mensagem_erro can show the message alone.

-- ---- korva: session, rights, companies --------------------------------------------------
-- The current company and program are package variables: a rollback does not undo them.
CREATE OR REPLACE FUNCTION korva.pkg_korva_get_empresa() RETURNS integer
LANGUAGE sql STABLE AS $$ SELECT korva_kit.session_number('empresa')::integer $$;

CREATE OR REPLACE FUNCTION korva.pkg_korva_set_empresa(p_empresa numeric) RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM korva_kit.session_number_set('empresa', trunc(p_empresa)::bigint);
  RETURN 0;
END
$$;

CREATE OR REPLACE FUNCTION korva.pkg_korva_get_programa() RETURNS integer
LANGUAGE sql STABLE AS $$ SELECT korva_kit.session_number('programa')::integer $$;

CREATE OR REPLACE FUNCTION korva.pkg_korva_set_programa(p_programa numeric) RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM korva_kit.session_number_set('programa', trunc(p_programa)::bigint);
  RETURN 0;
END
$$;

-- The name of one of this database's roles (korva-admin makes them with the database's prefix).
CREATE OR REPLACE FUNCTION korva.papel(p_papel text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT i.prefixo_papeis || '_' || p_papel FROM korva.instalacao i
$$;

-- 1 when the session's user may only read (a member of the read-only role and not a buyer)
CREATE OR REPLACE FUNCTION korva.somente_leitura() RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.rolname = korva.papel('readonly')
                              AND pg_catalog.pg_has_role(session_user, r.oid, 'MEMBER'))
               AND NOT EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE r.rolname = korva.papel('user')
                                  AND pg_catalog.pg_has_role(session_user, r.oid, 'MEMBER'))
              THEN 1 ELSE 0 END
$$;

-- 1 when the session's user may write a table so (INSERT, UPDATE, DELETE): what the server
-- allows it, for the windows to offer no change it would refuse.
CREATE OR REPLACE FUNCTION korva.pode_gravar(p_tabela text, p_operacao text) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN pg_catalog.has_table_privilege(pg_catalog.lower(p_tabela), p_operacao)
              THEN 1 ELSE 0 END
$$;

-- The program's rights of the session's user; a read-only user has none.
CREATE OR REPLACE FUNCTION korva.pkg_korva_get_no_insert() RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN korva.somente_leitura() = 1 THEN 1 ELSE
    (SELECT up.no_insert FROM korva.usuario_programa up
      WHERE up.username = korva_kit.db_user() AND up.programa = korva.pkg_korva_get_programa())
  END
$$;

CREATE OR REPLACE FUNCTION korva.pkg_korva_get_no_update() RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN korva.somente_leitura() = 1 THEN 1 ELSE
    (SELECT up.no_update FROM korva.usuario_programa up
      WHERE up.username = korva_kit.db_user() AND up.programa = korva.pkg_korva_get_programa())
  END
$$;

CREATE OR REPLACE FUNCTION korva.pkg_korva_get_no_delete() RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN korva.somente_leitura() = 1 THEN 1 ELSE
    (SELECT up.no_delete FROM korva.usuario_programa up
      WHERE up.username = korva_kit.db_user() AND up.programa = korva.pkg_korva_get_programa())
  END
$$;

CREATE OR REPLACE FUNCTION korva.permissao_empresa(p_empresa integer) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN EXISTS (SELECT 1 FROM korva.usuario_empresa ue
                            WHERE ue.username = korva_kit.db_user()
                              AND ue.codigo_empresa = p_empresa) THEN 1 ELSE 0 END
$$;

-- The session's own rows of shared work tables (the value lists) carry its key: made at random
-- when the session opens (the process id, then random digits another session cannot guess), so
-- that no session takes another's rows, nor a later one with the same process id a dead one's.
-- Written out in full, so that policies may inline it and no name of the caller's takes part.
CREATE OR REPLACE FUNCTION korva.sessao_id() RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT NULLIF(pg_catalog.current_setting('korva.sessao', true), '')
$$;

-- A session of this key still open (its process is alive; a reused process id keeps the rows of
-- the one before until it ends too, and they stay another's: the random part differs).
CREATE OR REPLACE FUNCTION korva.sessao_viva(p_sessao text) RETURNS boolean
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN p_sessao OPERATOR(pg_catalog.~) '^[0-9]{1,9}[.]'
              THEN EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a
                            WHERE a.pid = pg_catalog.split_part(p_sessao, '.', 1)::pg_catalog.int4)
              ELSE false END
$$;

-- The work rows of sessions that ended (a desktop that crashed or lost its connection never
-- removes its own), removed by whichever session opens next; as the owner, who sees them all.
CREATE OR REPLACE FUNCTION korva.sessoes_encerradas_apagar() RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v_linhas integer;
  v_total integer := 0;
BEGIN
  DELETE FROM korva.clausula_in c
   WHERE c.sessao IS NULL OR NOT korva.sessao_viva(c.sessao);
  GET DIAGNOSTICS v_linhas = ROW_COUNT;
  v_total := v_total + v_linhas;
  DELETE FROM korva.korva_session k
   WHERE k.sessao IS NULL OR NOT korva.sessao_viva(k.sessao);
  GET DIAGNOSTICS v_linhas = ROW_COUNT;
  v_total := v_total + v_linhas;
  DELETE FROM korva_fis.inconsistencia_contabilizacao i
   WHERE i.sessao IS NULL OR NOT korva.sessao_viva(i.sessao);
  GET DIAGNOSTICS v_linhas = ROW_COUNT;
  RETURN v_total + v_linhas;
END
$$;

-- A job that runs once at a time (the reminders): the session that runs it holds its row, and a
-- session that ended gives its turn back by itself. Only the roles that run the job may call
-- these (korva.execucao is the owner's alone), so nobody else can keep the job from running.
-- Null when the turn is this session's; else who holds it and since when.
CREATE OR REPLACE FUNCTION korva.execucao_iniciar(p_tarefa text) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v_sessao pg_catalog.text;
  v_usuario pg_catalog.text;
  v_desde timestamp(0);
BEGIN
  IF korva.sessao_id() IS NULL THEN
    RAISE EXCEPTION 'KORVA-20093: A sessão não tem chave (korva.sessao).';
  END IF;
  INSERT INTO korva.execucao (tarefa) VALUES (p_tarefa) ON CONFLICT DO NOTHING;
  SELECT e.sessao, e.usuario, e.desde INTO v_sessao, v_usuario, v_desde
    FROM korva.execucao e WHERE e.tarefa = p_tarefa FOR UPDATE;
  IF v_sessao IS NOT NULL AND v_sessao <> korva.sessao_id() AND korva.sessao_viva(v_sessao)
     AND EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a
                  WHERE a.pid = pg_catalog.split_part(v_sessao, '.', 1)::pg_catalog.int4
                    AND pg_catalog.upper(a.usename::pg_catalog.text) = v_usuario) THEN
    RETURN v_usuario || ' (processo ' || pg_catalog.split_part(v_sessao, '.', 1) || ') desde '
           || pg_catalog.to_char(v_desde, 'DD/MM/YYYY HH24:MI');
  END IF;
  UPDATE korva.execucao
     SET sessao = korva.sessao_id(), usuario = korva_kit.db_user(),
         desde = korva_kit.server_now()
   WHERE tarefa = p_tarefa;
  RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION korva.execucao_encerrar(p_tarefa text) RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  UPDATE korva.execucao SET sessao = NULL, usuario = NULL, desde = NULL
   WHERE tarefa = p_tarefa AND sessao = korva.sessao_id();
  RETURN FOUND;
END
$$;

CREATE OR REPLACE FUNCTION korva.set_nls_parameters() RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
  PERFORM korva_kit.kit_set('nls_numeric_characters', ',.');
  PERFORM korva_kit.kit_set('nls_date_format', 'DD/MM/YYYY');
  RETURN 0;
END
$$;

CREATE OR REPLACE FUNCTION korva.conta_caracter(p_texto text, p_separador text) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_texto IS NULL OR p_texto = '' THEN 0
              ELSE (length(p_texto) - length(replace(p_texto, p_separador, '')))
                   / greatest(length(p_separador), 1) + 1 END
$$;

-- ---- korva: error wording -------------------------------------------------------------------
CREATE OR REPLACE FUNCTION korva.nome_tabela_restricao(p_restricao text) RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT upper(c.conrelid::regclass::text) FROM pg_catalog.pg_constraint c
   WHERE c.conname = p_restricao LIMIT 1
$$;

-- The wording of a raw error text, the same on both engines: the routines' own messages; a
-- custom message for a named unique or check constraint; else a sentence per kind of violation.
-- Foreign keys are worded alike whatever their name (SQLite does not name them).
CREATE OR REPLACE FUNCTION korva.pkg_erro_mensagem_erro(p_texto text) RETURNS text
LANGUAGE plpgsql STABLE AS $$
DECLARE
  m text[];
  v_custom text;
  v_tabela text;
BEGIN
  IF p_texto IS NULL THEN
    RETURN NULL;
  END IF;
  m := regexp_match(p_texto, 'KORVA-[0-9]+:\s*(.*)$');
  IF m IS NOT NULL THEN
    RETURN m[1];
  END IF;
  m := regexp_match(p_texto, 'duplicate key value violates unique constraint "([^"]+)"');
  IF m IS NOT NULL THEN
    SELECT me.mensagem INTO v_custom FROM korva.mensagem_erro me WHERE me.restricao = lower(m[1]);
    IF v_custom IS NOT NULL THEN
      RETURN v_custom;
    END IF;
    v_tabela := regexp_replace(coalesce(korva.nome_tabela_restricao(m[1]), m[1]), '^.*\.', '');
    RETURN 'Registro duplicado em ' || v_tabela || ': já existe um registro com esta chave.';
  END IF;
  m := regexp_match(p_texto, 'null value in column "([^"]+)" of relation "([^"]+)"');
  IF m IS NOT NULL THEN
    RETURN 'O campo ' || upper(m[1]) || ' de ' || upper(m[2]) || ' é obrigatório.';
  END IF;
  IF p_texto ~ 'violates foreign key constraint' THEN
    RETURN 'O registro não pode ser gravado nem excluído: ele faz referência a um cadastro que '
           || 'não existe ou está em uso em outro cadastro.';
  END IF;
  m := regexp_match(p_texto, 'violates check constraint "([^"]+)"');
  IF m IS NOT NULL THEN
    SELECT me.mensagem INTO v_custom FROM korva.mensagem_erro me WHERE me.restricao = lower(m[1]);
    RETURN coalesce(v_custom, 'Valor inválido (' || upper(m[1]) || ').');
  END IF;
  m := regexp_match(p_texto, 'value too long for type character varying\(([0-9]+)\)');
  IF m IS NOT NULL THEN
    RETURN 'Texto maior que o permitido (' || m[1] || ' caracteres).';
  END IF;
  RETURN p_texto;
END
$$;

-- ---- korva_fis: accounting inconsistencies ----------------------------------------------------
-- The posting process notes its inconsistencies in the session (registrar); grava writes them
-- to the table, zera forgets them.
CREATE OR REPLACE FUNCTION korva_fis.pkg_inconsistencia_contabil_pendentes() RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  CREATE TEMP TABLE IF NOT EXISTS korva_inconsistencia_pendente (
    codigo_empresa integer, data timestamp(0), chave varchar(60), especie varchar(20),
    documento varchar(30), descricao_erro varchar(4000));
END
$$;

CREATE OR REPLACE FUNCTION korva_fis.pkg_inconsistencia_contabil_registrar(
    p_empresa numeric, p_chave text, p_especie text, p_documento text, p_descricao text)
RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  PERFORM korva_fis.pkg_inconsistencia_contabil_pendentes();
  INSERT INTO pg_temp.korva_inconsistencia_pendente
  VALUES (p_empresa, korva_kit.sysdate(), p_chave, p_especie, p_documento, p_descricao);
  RETURN 0;
END
$$;

CREATE OR REPLACE FUNCTION korva_fis.pkg_inconsistencia_contabil_grava_inconsistencia()
RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  PERFORM korva_fis.pkg_inconsistencia_contabil_pendentes();
  INSERT INTO korva_fis.inconsistencia_contabilizacao
    (id_inconsistencia, codigo_empresa, data, chave, especie, documento, descricao_erro, usuario,
     sessao)
  SELECT nextval('korva_fis.sq_inconsistencia_contabil'), p.codigo_empresa, p.data, p.chave,
         p.especie, p.documento, p.descricao_erro, korva_kit.db_user(), korva.sessao_id()
    FROM pg_temp.korva_inconsistencia_pendente p;
  DELETE FROM pg_temp.korva_inconsistencia_pendente;
  RETURN 0;
END
$$;

CREATE OR REPLACE FUNCTION korva_fis.pkg_inconsistencia_contabil_zera_inconsistencia()
RETURNS integer LANGUAGE plpgsql AS $$
BEGIN
  PERFORM korva_fis.pkg_inconsistencia_contabil_pendentes();
  DELETE FROM pg_temp.korva_inconsistencia_pendente;
  RETURN 0;
END
$$;

CREATE OR REPLACE FUNCTION korva_fis.pkg_conta_contabil_possui_filhos(p_conta integer)
RETURNS integer LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN EXISTS (SELECT 1 FROM korva_fis.conta_contabil c
                            WHERE c.codigo_conta_pai = p_conta) THEN 1 ELSE 0 END
$$;

-- ---- korva_fin: index factor --------------------------------------------------------------------
-- The factor that turns an amount in the index into money at a date (the issue date when no
-- date is given): 1 for a currency index, else the index's latest value on or before the date;
-- null when the index has no value by then.
CREATE OR REPLACE FUNCTION korva_fin.valor_indice_futuro(p_indice integer, p_data timestamp,
                                                         p_data_emissao timestamp)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT CASE
           WHEN i.moeda = 1 THEN 1::numeric
           ELSE (SELECT v.valor FROM korva_fin.indice_valor v
                  WHERE v.codigo_indice = i.codigo_indice
                    AND v.data <= coalesce(p_data, p_data_emissao)
                  ORDER BY v.data DESC LIMIT 1)
         END
    FROM korva_fin.indice i WHERE i.codigo_indice = p_indice
$$;

-- ---- korva_mat: orders and entry notes -------------------------------------------------------------
-- The order's latest payment date: a line's own date, or the issue date plus the days of its
-- payment form; null for an order without payment lines.
CREATE OR REPLACE FUNCTION korva_mat.pkg_ordem_compra_maior_data_pagamento(p_numero integer,
                                                                            p_ano integer)
RETURNS timestamp(0) LANGUAGE sql STABLE AS $$
  SELECT max(coalesce(p.data, o.data_emissao + make_interval(days => coalesce(f.dias, 0))))::timestamp(0)
    FROM korva_mat.pagamento_ordem p
    JOIN korva_mat.ordem_compra o ON o.ano_ordem_compra = p.ano_ordem_compra
                                 AND o.numero_ordem_compra = p.numero_ordem_compra
    JOIN korva_mat.forma_pagamento f ON f.codigo_forma_pagamento = p.codigo_forma_pagamento
   WHERE p.numero_ordem_compra = p_numero AND p.ano_ordem_compra = p_ano
$$;

-- Accepts a note or raises why not: unknown, or cancelled.
CREATE OR REPLACE FUNCTION korva_mat.pkg_nota_entrada_validar_nota(p_sequencial integer)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  v_situacao varchar(1);
  v_numero varchar(20);
BEGIN
  SELECT n.situacao, n.numero_nota INTO v_situacao, v_numero
    FROM korva_mat.nota_entrada n WHERE n.sequencial_nota_entrada = p_sequencial;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'KORVA-20011: Nota de entrada % não encontrada.', p_sequencial;
  END IF;
  IF v_situacao = 'C' THEN
    RAISE EXCEPTION 'KORVA-20010: A nota de entrada % está cancelada e não pode ser validada.', v_numero;
  END IF;
  RETURN 0;
END
$$;

DROP VIEW IF EXISTS korva_mat.v_item_compra;
CREATE VIEW korva_mat.v_item_compra WITH (security_invoker = true) AS
  SELECT i.*, m.nome AS nome_material, ma.descricao AS marca, m.tipo_material
    FROM korva_mat.item_compra i
    JOIN korva_mat.material m ON m.codigo_material = i.codigo_material
    LEFT JOIN korva_mat.marca ma ON ma.codigo_marca = m.codigo_marca;

DROP VIEW IF EXISTS korva_mat.v_pagamento_ordem;
CREATE VIEW korva_mat.v_pagamento_ordem WITH (security_invoker = true) AS
  SELECT p.*, f.descricao AS descricao_forma_pagamento
    FROM korva_mat.pagamento_ordem p
    JOIN korva_mat.forma_pagamento f ON f.codigo_forma_pagamento = p.codigo_forma_pagamento;

DROP VIEW IF EXISTS korva_mat.v_almoxarifado;
CREATE VIEW korva_mat.v_almoxarifado WITH (security_invoker = true) AS
  SELECT a.codigo_almoxarifado, a.codigo_empresa, a.descricao
    FROM korva_mat.almoxarifado a WHERE a.ativo = 1;

DROP VIEW IF EXISTS korva.empresas_permitidas;
CREATE VIEW korva.empresas_permitidas WITH (security_invoker = true) AS
  SELECT ue.codigo_empresa FROM korva.usuario_empresa ue WHERE ue.username = korva_kit.db_user();

-- Views read as the caller: the row-level security of their tables holds through them. Each is
-- dropped and made again, so that a column its tables gained takes its place.

-- ---- korva_ven: entities, stock -----------------------------------------------------------------
DROP VIEW IF EXISTS korva_ven.v_entidade;
CREATE VIEW korva_ven.v_entidade WITH (security_invoker = true) AS
  SELECT e.id_entidade, e.codigo_entidade, e.nome, e.tipo, e.ativa FROM korva_ven.entidade e;

CREATE OR REPLACE FUNCTION korva_ven.estoque_atual(p_produto integer, p_almoxarifado integer,
                                                   p_data timestamp)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT coalesce(sum(CASE WHEN c.operacao = 'E' THEN c.quantidade ELSE -c.quantidade END), 0)
    FROM korva_ven.conta_corrente_produto c
   WHERE c.sequencial_produto = p_produto AND c.codigo_almoxarifado = p_almoxarifado
     AND c.data_saldo <= p_data
$$;

CREATE OR REPLACE FUNCTION korva_ven.pkg_conta_corrente_produto_quantidade_convertida(
    p_produto integer, p_quantidade numeric)
RETURNS numeric LANGUAGE sql STABLE AS $$
  SELECT p_quantidade * coalesce((SELECT p.fator_conversao FROM korva_ven.produto p
                                   WHERE p.sequencial_produto = p_produto), 1)
$$;

-- ---- korva_ger: apportionment ------------------------------------------------------------------
-- Creates an item's distribution rows from an apportionment table: each row takes its
-- percentage of the line total rounded to cents, and the last row takes what is left, so the
-- rows add up exactly to the total.
CREATE OR REPLACE FUNCTION korva_ger.pkg_tabela_rateio_item_incluir_distribuicao_compra(
    p_tabela integer, p_item integer)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  v_total numeric;
  v_soma numeric := 0;
  v_valor numeric;
  v_percentuais numeric;
  v_linhas integer;
  v_n integer := 0;
  r record;
BEGIN
  SELECT i.valor_total INTO v_total FROM korva_mat.item_compra i WHERE i.id_item_compra = p_item;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'KORVA-20022: Item de compra % não encontrado.', p_item;
  END IF;
  SELECT count(*), coalesce(sum(t.percentual), 0) INTO v_linhas, v_percentuais
    FROM korva_ger.tabela_rateio_item t WHERE t.id_tabela_rateio = p_tabela;
  IF v_linhas = 0 THEN
    RAISE EXCEPTION 'KORVA-20020: A tabela de rateio % não tem itens.', p_tabela;
  END IF;
  IF v_percentuais <> 100 THEN
    RAISE EXCEPTION 'KORVA-20021: Os percentuais da tabela de rateio % somam % e não 100.', p_tabela, v_percentuais;
  END IF;
  FOR r IN SELECT t.* FROM korva_ger.tabela_rateio_item t
            WHERE t.id_tabela_rateio = p_tabela ORDER BY t.sequencia LOOP
    v_n := v_n + 1;
    IF v_n = v_linhas THEN
      v_valor := v_total - v_soma;
    ELSE
      v_valor := round(v_total * r.percentual / 100, 2);
    END IF;
    v_soma := v_soma + v_valor;
    INSERT INTO korva_mat.item_compra_custo
      (id_item_compra_custo, id_item_compra, codigo_objeto_custo, codigo_empenho, valor)
    VALUES (nextval('korva_mat.sq_item_compra_custo'), p_item, r.codigo_objeto_custo,
            r.codigo_empenho, v_valor);
  END LOOP;
  RETURN v_linhas;
END
$$;

-- every change of an order's promised date, whoever writes it (compared as calendar days), by
-- the session's user at the server's own time (a session may move its own "today", never what the
-- server records); as the owner, so that nobody else may write the history. Before the row is
-- written, so that the delivery summary's trigger finds the history it reads the first promise
-- from. The module's note of who moves the promise (usuario_previsao, for SQLite) is not kept.
CREATE OR REPLACE FUNCTION korva_mat.tr_ordem_compra_previsao_hist() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_TABLE_SCHEMA <> 'korva_mat' OR TG_TABLE_NAME <> 'ordem_compra' THEN
    RAISE EXCEPTION 'KORVA-20092: tr_ordem_compra_previsao_hist serve só a korva_mat.ordem_compra';
  END IF;
  IF NEW.previsao_entrega::pg_catalog.date IS DISTINCT FROM OLD.previsao_entrega::pg_catalog.date THEN
    INSERT INTO korva_mat.ordem_compra_previsao_hist
      (id_previsao_hist, ano_ordem_compra, numero_ordem_compra, previsao_anterior, previsao_nova,
       usuario, data_alteracao, codigo_empresa_ordem)
    VALUES (pg_catalog.nextval('korva_mat.sq_previsao_hist'::pg_catalog.regclass),
            NEW.ano_ordem_compra, NEW.numero_ordem_compra, OLD.previsao_entrega,
            NEW.previsao_entrega, korva_kit.db_user(), korva_kit.server_now(), NEW.codigo_empresa);
  END IF;
  NEW.usuario_previsao := NULL;
  RETURN NEW;
END
$$;

DROP TRIGGER IF EXISTS tr_ordem_compra_previsao_hist ON korva_mat.ordem_compra;
CREATE TRIGGER tr_ordem_compra_previsao_hist
  BEFORE UPDATE OF previsao_entrega, usuario_previsao ON korva_mat.ordem_compra
  FOR EACH ROW EXECUTE FUNCTION korva_mat.tr_ordem_compra_previsao_hist();

-- The seller's name of a supplier, as the order window writes it: only of a supplier with orders
-- of the session user's companies (a supplier is shared by every company), and only over the
-- name the window read (0 rows: another user changed it since). As the owner, so that nobody may
-- change or lock a supplier's row otherwise.
CREATE OR REPLACE FUNCTION korva_mat.fornecedor_vendedor_gravar(p_fornecedor integer,
                                                               p_nome text, p_lido text)
RETURNS integer LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
  v_linhas integer;
BEGIN
  IF NOT EXISTS (SELECT 1 FROM korva_mat.ordem_compra o
                  WHERE o.codigo_fornecedor = p_fornecedor
                    AND o.codigo_empresa IN (SELECT ue.codigo_empresa FROM korva.usuario_empresa ue
                                              WHERE ue.username = korva_kit.db_user())) THEN
    RAISE EXCEPTION 'KORVA-20094: O fornecedor % não tem ordens das empresas do usuário.', p_fornecedor
      USING ERRCODE = '42501';
  END IF;
  UPDATE korva_mat.fornecedor f SET nome_vendedor = p_nome
   WHERE f.codigo_fornecedor = p_fornecedor
     AND COALESCE(f.nome_vendedor, ' ') = COALESCE(p_lido, ' ');
  GET DIAGNOSTICS v_linhas = ROW_COUNT;
  RETURN v_linhas;
END
$$;
