-- Views and triggers on SQLite: each lives in its schema's file and names tables of that file
-- only. Each is dropped before it is made, so that an upgrade makes them as they are now.
DROP VIEW IF EXISTS korva_mat.v_item_compra;
CREATE VIEW korva_mat.v_item_compra AS
  SELECT i.*, m.nome AS nome_material, ma.descricao AS marca, m.tipo_material
    FROM item_compra i
    JOIN material m ON m.codigo_material = i.codigo_material
    LEFT JOIN marca ma ON ma.codigo_marca = m.codigo_marca;

DROP VIEW IF EXISTS korva_mat.v_pagamento_ordem;
CREATE VIEW korva_mat.v_pagamento_ordem AS
  SELECT p.*, f.descricao AS descricao_forma_pagamento
    FROM pagamento_ordem p
    JOIN forma_pagamento f ON f.codigo_forma_pagamento = p.codigo_forma_pagamento;

DROP VIEW IF EXISTS korva_mat.v_almoxarifado;
CREATE VIEW korva_mat.v_almoxarifado AS
  SELECT a.codigo_almoxarifado, a.codigo_empresa, a.descricao FROM almoxarifado a WHERE a.ativo = 1;

DROP VIEW IF EXISTS korva.empresas_permitidas;
CREATE VIEW korva.empresas_permitidas AS
  SELECT ue.codigo_empresa FROM usuario_empresa ue WHERE ue.username = db_user();

DROP VIEW IF EXISTS korva_ven.v_entidade;
CREATE VIEW korva_ven.v_entidade AS
  SELECT e.id_entidade, e.codigo_entidade, e.nome, e.tipo, e.ativa FROM entidade e;

-- every change of an order's promised date, whoever writes it (compared as calendar days), with
-- SQLite's own functions only, so that any program writing the table keeps the history: who, as
-- the module writes it along with the date (else DESCONHECIDO). Before the row is written, so
-- that the delivery summary's trigger finds the history it reads the first promise from.
DROP TRIGGER IF EXISTS korva_mat.tr_ordem_compra_previsao_hist;
CREATE TRIGGER korva_mat.tr_ordem_compra_previsao_hist
  BEFORE UPDATE OF previsao_entrega ON ordem_compra
  WHEN date(OLD.previsao_entrega) IS NOT date(NEW.previsao_entrega)
BEGIN
  INSERT INTO ordem_compra_previsao_hist (id_previsao_hist, ano_ordem_compra, numero_ordem_compra,
                                          previsao_anterior, previsao_nova, usuario, data_alteracao,
                                          codigo_empresa_ordem)
  VALUES ((SELECT COALESCE(MAX(id_previsao_hist), 0) + 1 FROM ordem_compra_previsao_hist),
          NEW.ano_ordem_compra, NEW.numero_ordem_compra, OLD.previsao_entrega,
          NEW.previsao_entrega, COALESCE(NEW.usuario_previsao, 'DESCONHECIDO'),
          datetime('now', 'localtime'), NEW.codigo_empresa);
END;

-- the note of who moves the promise serves the history alone: emptied once written
DROP TRIGGER IF EXISTS korva_mat.tr_ordem_compra_usuario_previsao;
CREATE TRIGGER korva_mat.tr_ordem_compra_usuario_previsao
  AFTER UPDATE OF usuario_previsao ON ordem_compra
  WHEN NEW.usuario_previsao IS NOT NULL
BEGIN
  UPDATE ordem_compra SET usuario_previsao = NULL
   WHERE ano_ordem_compra = NEW.ano_ordem_compra AND numero_ordem_compra = NEW.numero_ordem_compra;
END;
