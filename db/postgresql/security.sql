-- Who may see and change what, held by the server itself (PostgreSQL). Run by the database's
-- owner when a database is made, at every upgrade and by korva-admin setup; running it again
-- changes nothing. The owner is not bound by any of it.
--
-- Roles (NOLOGIN groups; a person's login is a member, korva-admin add-user). They are this
-- database's own: each name begins with the prefix kept in korva.instalacao (the database's name
-- when the roles were first made), written {user}, {readonly}, ... below and put in place by
-- installSecurity, so that two databases on one server never share a role.
--   {user}              a buyer: reads the companies of its korva.usuario_empresa rows, writes
--                       what the module writes outside the orders (work rows, a supplier's
--                       e-mail address, the remembered mail password, notifications)
--   {order_insert}      with {user}: adds order lines, payments, grades, costs, lots and
--   {order_update}      planned deliveries; changes them (and an order's header, write-off,
--   {order_delete}      promised date, its supplier's seller); deletes them. korva-admin grants
--                       each one unless the user's rights forbid it on every program that
--                       writes an order.
--   {forma_pagamento_insert}, _update, _delete
--                       the payment forms, shared by every company: only where the user's rights
--                       on the payment forms' program (1508) give it, explicitly
--   {readonly}          reads its companies; writes only its own session's work rows
--   {remind}            the scheduled reminders: reads, records its sends, stores notifications
-- Company separation is row-level security keyed on the session user's korva.usuario_empresa
-- rows (every table that holds a company's data, and their children through their order or
-- item); users, rights and settings are read-only; the promised-date history, the delivery
-- summary, the pending orders and the suppliers' order totals are written only by their triggers.
-- Functions: nobody but the owner may run one unless granted here; those that run as the owner
-- (SECURITY DEFINER: the triggers and what they call) are granted to nobody but where named.

-- nothing of the owner's is ever looked up in a schema another role can write
DO $$
BEGIN
  IF pg_catalog.has_schema_privilege('public', 'public', 'CREATE') THEN
    BEGIN
      REVOKE CREATE ON SCHEMA public FROM PUBLIC;
    EXCEPTION WHEN insufficient_privilege THEN
      NULL; -- a schema of another owner: korva-admin setup says so; no path names it
    END;
  END IF;
END
$$;

DO $$
DECLARE
  r text;
  v_login boolean;
BEGIN
  FOREACH r IN ARRAY ARRAY[{papeis}] LOOP
    SELECT rolcanlogin INTO v_login FROM pg_catalog.pg_roles WHERE rolname = r;
    IF v_login THEN
      RAISE EXCEPTION 'KORVA-20090: Já existe um login chamado %, o nome de um papel deste banco.', r;
    ELSIF v_login IS NULL THEN
      -- roles belong to the whole server: another database set up at the same moment may make
      -- the same one between the look and the make
      BEGIN
        EXECUTE pg_catalog.format('CREATE ROLE %I NOLOGIN', r);
      EXCEPTION WHEN duplicate_object OR unique_violation THEN
        NULL;
      END;
    END IF;
    EXECUTE pg_catalog.format('COMMENT ON ROLE %I IS %L', r,
                              'korva: papel do banco ' || pg_catalog.current_database());
  END LOOP;
END
$$;

-- everything the roles had goes first (an earlier installation granted every table, and one
-- before roles were the database's own granted to roles every database shared), then reading:
-- every table (the policies below choose the rows)
DO $$
DECLARE
  s text;
  r text;
  everyone text := 'PUBLIC';
BEGIN
  FOREACH r IN ARRAY ARRAY[{papeis}, {legados}] LOOP
    IF EXISTS (SELECT 1 FROM pg_catalog.pg_roles WHERE rolname = r) THEN
      everyone := everyone || ', ' || pg_catalog.quote_ident(r);
    END IF;
  END LOOP;
  FOREACH s IN ARRAY ARRAY['korva', 'korva_mat', 'korva_fis', 'korva_fin', 'korva_ger', 'korva_ven',
                           'korva_rh', 'korva_kit'] LOOP
    EXECUTE pg_catalog.format('REVOKE ALL ON ALL TABLES IN SCHEMA %I FROM %s', s, everyone);
    EXECUTE pg_catalog.format('REVOKE ALL ON ALL SEQUENCES IN SCHEMA %I FROM %s', s, everyone);
    EXECUTE pg_catalog.format('REVOKE ALL ON ALL ROUTINES IN SCHEMA %I FROM %s', s, everyone);
    EXECUTE pg_catalog.format('REVOKE ALL ON SCHEMA %I FROM %s', s, everyone);
    -- a function made later is nobody's to run until granted
    EXECUTE pg_catalog.format('ALTER DEFAULT PRIVILEGES IN SCHEMA %I REVOKE EXECUTE ON ROUTINES '
                              'FROM PUBLIC', s);
    EXECUTE pg_catalog.format('GRANT USAGE ON SCHEMA %I TO {user}, {readonly}, {remind}', s);
    EXECUTE pg_catalog.format('GRANT SELECT ON ALL TABLES IN SCHEMA %I TO {user}, {readonly}, '
                              '{remind}', s);
  END LOOP;
END
$$;

-- what only the owner and its triggers work with
REVOKE ALL ON korva.usuario_login, korva.execucao, korva_mat.fornecedor_ordem_trava
  FROM {user}, {readonly}, {remind};

-- the routines and the kit: every role of the module may run those that run as the caller;
-- the owner's own (SECURITY DEFINER) and the triggers' functions are granted below, or never
DO $$
DECLARE
  f record;
BEGIN
  FOR f IN SELECT p.oid::pg_catalog.regprocedure AS signature
             FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
            WHERE n.nspname IN ('korva', 'korva_mat', 'korva_fis', 'korva_fin', 'korva_ger',
                                'korva_ven', 'korva_rh', 'korva_kit')
              AND NOT p.prosecdef AND p.prokind = 'f'
              AND p.prorettype <> 'pg_catalog.trigger'::pg_catalog.regtype LOOP
    EXECUTE pg_catalog.format('GRANT EXECUTE ON FUNCTION %s TO {user}, {readonly}, {remind}',
                              f.signature);
  END LOOP;
END
$$;
-- the owner's functions a session calls: its own dead predecessors' work rows removed; the
-- seller's name of a supplier of its companies, as the order window writes it; the reminders'
-- turn to run
GRANT EXECUTE ON FUNCTION korva.sessoes_encerradas_apagar() TO {user}, {readonly}, {remind};
GRANT EXECUTE ON FUNCTION korva_mat.fornecedor_vendedor_gravar(integer, text, text)
  TO {order_update};
GRANT EXECUTE ON FUNCTION korva.execucao_iniciar(text), korva.execucao_encerrar(text)
  TO {remind};

-- ---- a session's own work rows: every role ------------------------------------------------
GRANT INSERT, DELETE ON korva.korva_session, korva.clausula_in
  TO {user}, {readonly}, {remind};

-- ---- a buyer, outside the orders --------------------------------------------------------------
GRANT UPDATE (senha_autenticacao, gravar_senha_autenticacao) ON korva_fis.empresa
  TO {user}, {remind};
-- an address the module learns for a supplier of the buyer's companies (the policies below)
GRANT INSERT (id_entidade_email, id_entidade, tipo_mail, email) ON korva_ven.entidade_email
  TO {user};
GRANT INSERT ON korva.notificacao, korva.notificacao_anexo TO {user}, {remind};
GRANT INSERT, DELETE ON korva_fis.inconsistencia_contabilizacao TO {user};
GRANT USAGE ON SEQUENCE korva_ven.sq_entidade_email, korva.sq_notificacao,
  korva.sq_notificacao_anexo, korva_fis.sq_inconsistencia_contabil TO {user};

-- ---- the payment forms, shared by every company: the administrator's choice -------------------
GRANT USAGE ON SCHEMA korva_mat
  TO {forma_pagamento_insert}, {forma_pagamento_update}, {forma_pagamento_delete};
GRANT SELECT, INSERT ON korva_mat.forma_pagamento TO {forma_pagamento_insert};
GRANT SELECT, UPDATE ON korva_mat.forma_pagamento TO {forma_pagamento_update};
GRANT SELECT, DELETE ON korva_mat.forma_pagamento TO {forma_pagamento_delete};

-- ---- the scheduled reminders ------------------------------------------------------------------
GRANT INSERT, UPDATE (situacao, motivo, data_envio, data_referencia, canal, destinatario,
                      tentativas) ON korva_mat.lembrete_envio TO {remind};
GRANT USAGE ON SEQUENCE korva_mat.sq_lembrete_envio, korva.sq_notificacao,
  korva.sq_notificacao_anexo TO {remind};

-- ---- orders -----------------------------------------------------------------------------------
GRANT UPDATE (data_emissao, previsao_entrega, data_faturamento, valor_total, frete, ipi, desconto,
              desconto2, desconto3, desconto4, desconto5, desconto6, tipo_frete,
              sequencial_transportadora, sequencial_local_entrega, limite_frete_cif, observacao,
              observacao_sigilosa, codigo_empresa, codigo_indice, codigo_empenho,
              observacao_followup, data_baixa, justificativa_baixa, usuario_baixa,
              situacao_redespacho, usuario_previsao) ON korva_mat.ordem_compra
  TO {order_update};
GRANT UPDATE (quantidade, valor_unitario, valor_total, quantidade_recebida, aprovado, usuario,
              frete, percentual_ipi, aplicacao_direta, codigo_objeto_custo, desconto_percentual,
              desconto_promocional, desconto_outros, acrescimo_percentual, codigo_unidade_medida,
              tipo_aplicacao) ON korva_mat.item_compra TO {order_update};
GRANT UPDATE (ano_ordem_compra, numero_ordem_compra, codigo_forma_pagamento, data,
              percentual_pagamento) ON korva_mat.pagamento_ordem TO {order_update};
GRANT UPDATE (t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, t15, destino, tipo,
              complemento, valor_unitario) ON korva_mat.item_compra_grade TO {order_update};
GRANT UPDATE (id_item_compra_custo, id_item_compra, codigo_objeto_custo, codigo_empenho, valor)
  ON korva_mat.item_compra_custo TO {order_update};
GRANT UPDATE (sequencial_produto, quantidade, documento, referencia) ON korva_mat.lote_validade
  TO {order_update};
GRANT UPDATE (quantidade, data_entrega) ON korva_mat.item_compra_entrega_futura
  TO {order_update};
-- an order written off closes the divergences of its entry notes
GRANT UPDATE (usuario_baixa_divergencia, data_baixa_divergencia, justificativa_baixa_divergen,
              situacao) ON korva_mat.nota_entrada TO {order_update};

GRANT INSERT (ano_ordem_compra, numero_ordem_compra, codigo_material, id_item_compra, quantidade,
              valor_unitario, valor_total, quantidade_recebida, aprovado, usuario, frete,
              percentual_ipi, aplicacao_direta, codigo_objeto_custo, desconto_percentual,
              desconto_valor, desconto_promocional, desconto_outros, acrescimo_percentual,
              codigo_unidade_medida, tipo_aplicacao) ON korva_mat.item_compra
  TO {order_insert};
GRANT INSERT (ano_ordem_compra, numero_ordem_compra, codigo_forma_pagamento, data,
              percentual_pagamento) ON korva_mat.pagamento_ordem TO {order_insert};
GRANT INSERT ON korva_mat.item_compra_grade, korva_mat.item_compra_custo, korva_mat.lote_validade,
  korva_mat.item_compra_entrega_futura TO {order_insert};
GRANT USAGE ON SEQUENCE korva_mat.sq_item_compra, korva_mat.sq_item_compra_grade,
  korva_mat.sq_item_compra_custo, korva_mat.sq_lote_validade,
  korva_mat.sq_item_compra_entrega_futura TO {order_insert};

GRANT DELETE ON korva_mat.ordem_compra, korva_mat.item_compra, korva_mat.pagamento_ordem,
  korva_mat.item_compra_grade, korva_mat.item_compra_custo, korva_mat.lote_validade,
  korva_mat.item_compra_entrega_futura TO {order_delete};

-- ---- the rows each session sees and changes -------------------------------------------------
-- policy "empresas": the rows of the session user's companies, for every command (a row written
-- must stay in them); a child without a company column is seen when its parent is (the parent
-- named by its table, never unqualified: inside the subquery a bare column is the parent's)
DO $$
DECLARE
  t record;
  mine text := 'IN (SELECT ue.codigo_empresa FROM korva.usuario_empresa ue '
               || 'WHERE ue.username = korva_kit.db_user())';
BEGIN
  FOR t IN SELECT * FROM (VALUES
      ('korva_fis.empresa', 'codigo_empresa ' || mine),
      ('korva_fis.filial', 'codigo_empresa ' || mine),
      ('korva_fis.conta_contabil', 'codigo_empresa ' || mine),
      ('korva_ger.empenho_conta', 'codigo_empresa ' || mine),
      ('korva_mat.almoxarifado', 'codigo_empresa ' || mine),
      ('korva_mat.parametro_materiais', 'codigo_empresa ' || mine),
      ('korva_mat.ordem_compra', 'codigo_empresa ' || mine),
      ('korva_mat.nota_entrada', 'codigo_empresa ' || mine),
      ('korva_mat.lembrete_nivel', 'codigo_empresa ' || mine),
      ('korva_mat.lembrete_parametro', 'codigo_empresa ' || mine),
      ('korva_mat.lembrete_envio', 'codigo_empresa ' || mine),
      ('korva_mat.ordem_compra_entrega_resumo', 'codigo_empresa ' || mine),
      ('korva_mat.ordem_compra_pendente', 'codigo_empresa ' || mine),
      ('korva_mat.fornecedor_ordem_total', 'codigo_empresa ' || mine),
      ('korva_mat.item_compra', 'codigo_empresa_ordem ' || mine),
      ('korva_mat.pagamento_ordem', 'codigo_empresa_ordem ' || mine),
      ('korva_mat.ordem_compra_previsao_hist', 'codigo_empresa_ordem ' || mine),
      ('korva.notificacao', '(codigo_empresa ' || mine
                            || ' OR (codigo_empresa IS NULL AND usuario_criacao = '
                            || 'korva_kit.db_user()))'),
      ('korva.notificacao_anexo',
       'EXISTS (SELECT 1 FROM korva.notificacao n WHERE n.id_notificacao = '
       || 'notificacao_anexo.id_notificacao)'),
      ('korva_mat.item_compra_entrega_futura',
       'EXISTS (SELECT 1 FROM korva_mat.item_compra i WHERE i.id_item_compra = '
       || 'item_compra_entrega_futura.id_item_compra)'),
      ('korva_mat.item_compra_grade',
       'EXISTS (SELECT 1 FROM korva_mat.item_compra i WHERE i.id_item_compra = '
       || 'item_compra_grade.id_item_compra)'),
      ('korva_mat.item_compra_custo',
       'EXISTS (SELECT 1 FROM korva_mat.item_compra i WHERE i.id_item_compra = '
       || 'item_compra_custo.id_item_compra)'),
      ('korva_mat.lote_validade',
       'EXISTS (SELECT 1 FROM korva_mat.item_compra i WHERE i.id_item_compra = '
       || 'lote_validade.id_item_compra)'),
      ('korva_mat.item_compra_recebimento',
       'EXISTS (SELECT 1 FROM korva_mat.item_compra i WHERE i.id_item_compra = '
       || 'item_compra_recebimento.id_item_compra)'),
      ('korva_mat.ordem_compra_entregue',
       'EXISTS (SELECT 1 FROM korva_mat.ordem_compra o WHERE o.ano_ordem_compra = '
       || 'ordem_compra_entregue.ano_ordem_compra AND o.numero_ordem_compra = '
       || 'ordem_compra_entregue.numero_ordem_compra)'),
      ('korva_mat.nota_entrada_divergencia',
       'EXISTS (SELECT 1 FROM korva_mat.nota_entrada n WHERE n.sequencial_nota_entrada = '
       || 'nota_entrada_divergencia.sequencial_nota_entrada)'),
      ('korva_fis.conta_contabil_objeto_custo',
       'EXISTS (SELECT 1 FROM korva_fis.conta_contabil c WHERE c.codigo_conta_contabil = '
       || 'conta_contabil_objeto_custo.codigo_conta_contabil)'),
      ('korva_ven.conta_corrente_produto',
       'EXISTS (SELECT 1 FROM korva_mat.almoxarifado a WHERE a.codigo_almoxarifado = '
       || 'conta_corrente_produto.codigo_almoxarifado)'),
      -- a user's own rows; a session's own work rows (its key is random, never another's)
      ('korva.usuario_empresa', 'username = korva_kit.db_user()'),
      ('korva.usuario_programa', 'username = korva_kit.db_user()'),
      ('korva_fis.inconsistencia_contabilizacao', 'usuario = korva_kit.db_user()'),
      ('korva.clausula_in', 'sessao = korva.sessao_id()'),
      ('korva.korva_session', 'sessao = korva.sessao_id()')
    ) v(tab, rule) LOOP
    EXECUTE pg_catalog.format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', t.tab);
    EXECUTE pg_catalog.format('DROP POLICY IF EXISTS empresas ON %s', t.tab);
    EXECUTE pg_catalog.format('CREATE POLICY empresas ON %s USING (%s)', t.tab, t.rule);
  END LOOP;
END
$$;

-- the e-mail addresses of entities: everyone reads them; a buyer adds one only to a supplier of
-- its companies, of the kinds the notifications learn
ALTER TABLE korva_ven.entidade_email ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS leitura ON korva_ven.entidade_email;
CREATE POLICY leitura ON korva_ven.entidade_email FOR SELECT USING (true);
DROP POLICY IF EXISTS fornecedor_das_empresas ON korva_ven.entidade_email;
CREATE POLICY fornecedor_das_empresas ON korva_ven.entidade_email FOR INSERT
  WITH CHECK (tipo_mail IN ('FI', 'CP', 'PE')
              AND EXISTS (SELECT 1 FROM korva_mat.fornecedor f
                            JOIN korva_mat.ordem_compra o ON o.codigo_fornecedor = f.codigo_fornecedor
                           WHERE f.id_entidade = entidade_email.id_entidade));

-- Bounds on what one session can make others wait for, set for every login of this database
-- (a session may still lower them): a transaction left idle (a desktop stopped mid-save, its
-- network gone) is ended within half a minute, and with it the rows it held; the server probes
-- a silent client after 20 s and gives it up after three unanswered probes 10 s apart, or when
-- what it sent goes unacknowledged for 50 s. Only the database's owner may set them: another
-- installer is warned and the administrator sets them by hand (README).
DO $$
DECLARE
  s record;
BEGIN
  IF NOT pg_catalog.pg_has_role((SELECT datdba FROM pg_catalog.pg_database
                                  WHERE datname = pg_catalog.current_database()), 'MEMBER') THEN
    RAISE WARNING 'only the database''s owner sets its session time-outs: see the README';
    RETURN;
  END IF;
  FOR s IN SELECT * FROM (VALUES
      ('idle_in_transaction_session_timeout', '30s'),
      ('tcp_keepalives_idle', '20'),
      ('tcp_keepalives_interval', '10'),
      ('tcp_keepalives_count', '3'),
      ('tcp_user_timeout', '50000')) v(name, value) LOOP
    EXECUTE pg_catalog.format('ALTER DATABASE %I SET %s = %L', pg_catalog.current_database(),
                              s.name, s.value);
  END LOOP;
END
$$;
